// FileReaderMP3, which finds MPEG audio frames in a stream and hands them out one by one, and FileMP3.
#pragma once

#include "audio/file_reader.h"
#include "audio/mp3_frame.h"
#include "audio/port.h"
#include "foundation/critical_section.h"
#include "foundation/file.h"

#include <memory>
#include <string>

// Units are file bytes; length and position in seconds are estimated from an average bit rate
// measured over up to 20 places of the file.
class FileReaderMP3 : public Source<Mp3FrameBuffer>, public FileReader {
public:
    static constexpr int32_t window_size = 10000;
    // Bytes handed out from a frame's start (at least the frame and the decoder's guard bytes).
    static constexpr int32_t frame_bytes = 2000;

    explicit FileReaderMP3(ReadStream& file);

    // One frame, whatever the count; empty at the end.
    Mp3FrameBuffer get_data(int32_t count) override;

    bool is_open() override;
    bool is_eof() override;
    int32_t channels() override;
    int32_t bits() override { return 16; }
    int32_t rate() override;
    int32_t bit_rate() override;
    int32_t time_to_bytes(double seconds) override;
    double bytes_to_time(int32_t bytes) override;
    int32_t size() override;
    int32_t position() override;
    void seek(int32_t bytes) override;
    bool pump_seconds(double seconds) override;
    bool pump(int32_t bytes) override;

    // The reference header every frame matches (its bit rate is the file's average).
    Mp3Header reference();

protected:
    CriticalSection m_lock;

private:
    // Refills when fewer than `ahead` valid bytes lie ahead of the cursor and unread bytes remain.
    void read_more(int32_t ahead = frame_bytes);
    bool sync_search();
    bool find_frame();
    // Moves the cursor forward; a move past the valid bytes repositions the stream instead.
    void advance(int32_t bytes);
    void synchronise();
    void measure_bit_rate();
    // A tag frame first in the file gives the frame count, and so the length.
    void read_info_frame();
    double average_bits_per_second();

    ReadStream& m_file;
    int32_t m_size = 0;
    Mp3Header m_reference;
    int32_t m_read_position = 0;
    bool m_ok = true;
    std::unique_ptr<uint8_t[]> m_window;
    int32_t m_valid = 0;
    int32_t m_cursor = 0;
    // Where the tag frame starts (-1: none) and the bit rate its frame count gives (0: none).
    int32_t m_info_position = -1;
    double m_info_bits_per_second = 0;
};

// The stream a FileMP3 reads; a base so that it is opened before the reader and closed after it.
class Mp3FileHolder {
protected:
    explicit Mp3FileHolder(const std::u16string& path)
        : m_owned_file(path, File::mode_read)
    {
    }
    File m_owned_file;
};

// An MP3 file opened read-only together with its frame reader.
class FileMP3 : private Mp3FileHolder, public FileReaderMP3 {
public:
    explicit FileMP3(const std::u16string& path);
};
