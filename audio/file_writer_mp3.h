// EncoderMP3, which encodes 16-bit or 8-bit PCM to constant-bit-rate MP3 with libmp3lame, and FileWriterMP3.
#pragma once

#include "audio/file_writer_wav.h"
#include "audio/mp3_frame.h"
#include "audio/port.h"
#include "foundation/file.h"

#include <atomic>
#include <memory>
#include <string>

struct lame_global_struct;

// Gathers one MP3 frame's worth of samples at a time and pushes the encoded bytes on. The encoder
// is made for the first usable buffer and made anew when the channels or the rate change; what it
// holds is flushed at such a change and when the node is destroyed, so the end is kept.
class EncoderMP3 : public Consumer<AudioBuffer>, public Source<Mp3FrameBuffer>, public BitRateInfo {
public:
    static constexpr int32_t max_frame = 1152;
    // Room for LAME's worst case of one frame: 1.25 × samples + 7200.
    static constexpr int32_t output_size = max_frame * 5 / 4 + 7200;

    // Bits per second.
    explicit EncoderMP3(int32_t bit_rate);
    ~EncoderMP3() override;

    void on_data(const AudioBuffer& buffer) override;
    // Push-only: always empty.
    Mp3FrameBuffer get_data(int32_t) override { return Mp3FrameBuffer(); }
    // The bit rate LAME encodes at once it has been made (it may lower the one asked for at low
    // sample rates), the one asked for before.
    int32_t bit_rate() override;
    // The sample rate of the MP3 data (LAME may choose another than the input's); 0 before any.
    int32_t output_rate();
    // Encodes what waits in the accumulator and LAME's own buffers and pushes it on.
    void flush();

private:
    void release();
    void encode_frame(int32_t frames);
    void push(int32_t bytes);

    int32_t m_bit_rate;
    std::atomic<int32_t> m_actual_rate;
    std::atomic<int32_t> m_output_rate { 0 };
    lame_global_struct* m_lame = nullptr;
    AudioFormat m_format;
    int32_t m_frame_size = 0;
    uint8_t m_accumulator[max_frame * 4];
    int32_t m_fill = 0;
    int16_t m_left[max_frame];
    int16_t m_right[max_frame];
    uint8_t m_output[output_size];
};

// Appends the valid bytes of every MP3 payload to a file through a write-behind buffer.
class FileWriterMP3 : public Consumer<Mp3FrameBuffer>, public WriterStatus {
public:
    static constexpr int32_t buffer_size = 16384;

    FileWriterMP3(const std::u16string& path, bool append);
    ~FileWriterMP3() override;

    void on_data(const Mp3FrameBuffer& buffer) override;
    bool is_ok() override;
    int32_t bytes_written() override;
    // Writes what the buffer holds and closes the file, both checked: true only when every byte
    // reached the file. Later data is dropped; the destructor then does nothing more.
    bool close();

private:
    std::unique_ptr<File> m_file;
    bool m_ok = true;
    bool m_closed = false;
    int32_t m_total = 0;
    uint8_t m_buffer[buffer_size];
    int32_t m_count = 0;
    bool m_append;
    std::u16string m_path;
};
