// FileReaderVorbis: Ogg Vorbis files decoded to 16-bit PCM through the integer Vorbis decoder.
#pragma once

#include "audio/file_reader_frames.h"
#include "foundation/file.h"

#include <memory>
#include <string>

// Units are sample frames.
class FileReaderVorbis : public FileReaderFrames {
public:
    static constexpr int32_t max_frames = 8192;

    explicit FileReaderVorbis(const std::u16string& path);
    ~FileReaderVorbis() override;

    // At most 8192 frames, from one decoder read.
    AudioBuffer get_data(int32_t frames) override;

    bool is_open() override;
    bool is_eof() override;
    int32_t size() override;
    int32_t position() override;
    void seek(int32_t frames) override;

private:
    struct State;
    File m_file;
    std::unique_ptr<State> m_state;
    bool m_open = false;
};
