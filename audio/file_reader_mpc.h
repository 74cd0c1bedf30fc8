// FileReaderMPC: Musepack (SV7 and SV8) files decoded to 16-bit PCM through libmpcdec.
#pragma once

#include "audio/file_reader_frames.h"
#include "foundation/file.h"

#include <memory>
#include <string>

// Units are sample frames. One decoded frame is kept and handed out in pieces.
class FileReaderMPC : public FileReaderFrames {
public:
    explicit FileReaderMPC(const std::u16string& path);
    ~FileReaderMPC() override;

    AudioBuffer get_data(int32_t frames) override;

    bool is_open() override;
    bool is_eof() override;
    int32_t size() override;
    int32_t position() override;
    void seek(int32_t frames) override;

    // A decoded sample (full scale ±1.0) as a 16-bit value, rounded and limited.
    static int16_t to_int16(float sample);

private:
    struct State;
    File m_file;
    std::unique_ptr<State> m_state;
    int32_t m_length = 0;
    int32_t m_position = 0;
    AudioBuffer m_pending;
};
