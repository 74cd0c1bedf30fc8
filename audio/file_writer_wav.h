// The WAV writers: FileWriterPCM, FileWriterADPCM and FileWriterGSM, and the status faces of a sink.
#pragma once

#include "audio/port.h"
#include "audio/wave_header.h"
#include "foundation/file.h"

#include <memory>
#include <string>

// Whether a sink's writer still works, and how much it wrote in the units of the matching reader.
class WriterStatus {
public:
    virtual ~WriterStatus() = default;
    virtual bool is_ok() = 0;
    virtual int32_t bytes_written() = 0;
};

// Bits per second of what a sink stores.
class BitRateInfo {
public:
    virtual ~BitRateInfo() = default;
    virtual int32_t bit_rate() = 0;
};

// A Filter that passes every buffer on and writes it to its file: a new file is created by the
// first buffer whose format it takes; an appended file is opened, cut after its data and
// continued. The sizes in the file follow every second of audio written; the whole header is
// brought up to date when the writer is destroyed.
template <class Payload, class Header> class FileWriterWAV : public Filter<Payload>, public WriterStatus {
public:
    // Largest data chunk a writer produces; it stops (not ok) before passing it.
    static constexpr uint32_t max_data_size = 0x7FFFFFFF;

    FileWriterWAV(const std::u16string& path, bool append);
    ~FileWriterWAV() override;

    bool is_ok() override;

protected:
    Payload process(Payload& buffer) override;
    // Fills the header from the first buffer of a new file; false refuses it.
    virtual bool set_format(const Payload& buffer) = 0;
    // Writes the buffer at the file position and counts it; false stops the writer.
    virtual bool write(const Payload& buffer) = 0;
    // Sets the header of a new file (constructor of the concrete writer).
    virtual void init_header() = 0;
    // Bytes per unit the writer counts (frame or block).
    uint32_t unit_bytes() const { return m_header.block_align; }
    // Called once the concrete header is set: opens the file to append to.
    void open_for_append();
    // After a short write: cuts the file back to the counted data.
    void cut_to_counted();
    bool would_pass_limit(size_t length) const;
    // Writes bytes at the file position and counts the whole units of `unit` bytes written (in
    // m_written and the header's data size, and in `units`); false when the size limit refuses
    // them or the write falls short (the file is then cut back to what is counted).
    bool write_units(const uint8_t* data, size_t length, uint32_t unit, uint32_t& units);
    // Writes the RIFF, data and (ADPCM, GSM) fact sizes at their places in the file, then
    // returns to the end of the data.
    bool write_sizes();

    Header m_header;
    std::u16string m_path;
    std::unique_ptr<File> m_file;
    bool m_ok = true;
    bool m_append;
    bool m_write_header = false; // the file is ours to finish
    int32_t m_written = 0;
    // Data bytes written since the file's sizes were last brought up to date: once a second of
    // audio has been written they are, so that a recording killed at any moment stays readable.
    uint32_t m_unsized = 0;
};

class FileWriterPCM : public FileWriterWAV<AudioBuffer, WaveHeaderPCM>, public BitRateInfo {
public:
    FileWriterPCM(const std::u16string& path, bool append);
    int32_t bytes_written() override;
    int32_t bit_rate() override;

protected:
    bool set_format(const AudioBuffer& buffer) override;
    bool write(const AudioBuffer& buffer) override;
    void init_header() override;
};

class FileWriterADPCM : public FileWriterWAV<BlockBuffer, WaveHeaderADPCM> {
public:
    FileWriterADPCM(const std::u16string& path, bool append);
    int32_t bytes_written() override;

protected:
    bool set_format(const BlockBuffer& buffer) override;
    bool write(const BlockBuffer& buffer) override;
    void init_header() override;
};

class FileWriterGSM : public FileWriterWAV<ByteBuffer, WaveHeaderGSM> {
public:
    FileWriterGSM(const std::u16string& path, bool append);
    int32_t bytes_written() override;

protected:
    bool set_format(const ByteBuffer& buffer) override;
    bool write(const ByteBuffer& buffer) override;
    void init_header() override;
};
