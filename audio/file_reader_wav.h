// The WAV readers: FileReaderPCM (PCM), FileReaderADPCM (MS ADPCM blocks), FileReaderGSM (GSM 6.10 blocks).
#pragma once

#include "audio/file_reader.h"
#include "audio/port.h"
#include "audio/read_ahead.h"
#include "audio/wave_header.h"
#include "foundation/critical_section.h"
#include "foundation/file.h"

#include <string>

// The file, its open flag and its lock; the concrete reader holds the header.
class FileReaderWAV : public FileReader {
public:
    explicit FileReaderWAV(const std::u16string& path);

    bool is_open() override;
    bool is_eof() override;
    int32_t channels() override;
    int32_t rate() override;
    int32_t bit_rate() override;

protected:
    virtual WaveHeader& header() = 0;
    // Opens the header; called by each concrete constructor.
    void open_header();

    // The data bytes on disk after the header, from the file's size when it was last asked; a
    // data chunk that fits within it needs no new asking.
    int64_t data_on_disk(bool ask_again);

    File m_file;
    // Every read after the header goes through it, in large blocks.
    ReadAhead m_ahead { m_file };
    uint32_t m_disk_size = 0;
    bool m_open = false;
    CriticalSection m_lock;
};

class FileReaderPCM : public Source<AudioBuffer>, public FileReaderWAV {
public:
    explicit FileReaderPCM(const std::u16string& path);

    // n sample frames.
    AudioBuffer get_data(int32_t frames) override;
    int32_t bits() override;
    int32_t time_to_bytes(double seconds) override;
    double bytes_to_time(int32_t bytes) override;
    int32_t size() override;
    int32_t position() override;
    void seek(int32_t bytes) override;
    bool pump_seconds(double seconds) override;
    bool pump(int32_t bytes) override;

    const WaveHeaderPCM& wave_header() const { return m_header; }

protected:
    WaveHeader& header() override { return m_header; }

private:
    WaveHeaderPCM m_header;
};

// Shared by the two block readers: positions count whole blocks.
template <class Header, class Payload> class FileReaderBlocks : public Source<Payload>, public FileReaderWAV {
public:
    explicit FileReaderBlocks(const std::u16string& path, int32_t pump_chunk);

    // n blocks.
    Payload get_data(int32_t blocks) override;
    int32_t bits() override { return 16; }
    int32_t time_to_bytes(double seconds) override;
    double bytes_to_time(int32_t blocks) override;
    int32_t size() override;
    int32_t position() override;
    void seek(int32_t blocks) override;
    bool pump_seconds(double seconds) override;
    bool pump(int32_t blocks) override;

    const Header& wave_header() const { return m_header; }

protected:
    WaveHeader& header() override { return m_header; }
    virtual Payload make_payload(ByteBuffer bytes) = 0;

    Header m_header;
    int32_t m_block_counter = 0;
    int32_t m_pump_chunk;
};

class FileReaderADPCM : public FileReaderBlocks<WaveHeaderADPCM, BlockBuffer> {
public:
    explicit FileReaderADPCM(const std::u16string& path);

protected:
    BlockBuffer make_payload(ByteBuffer bytes) override;
};

class FileReaderGSM : public FileReaderBlocks<WaveHeaderGSM, ByteBuffer> {
public:
    explicit FileReaderGSM(const std::u16string& path);

protected:
    ByteBuffer make_payload(ByteBuffer bytes) override { return bytes; }
};
