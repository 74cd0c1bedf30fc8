// FileReaderVorbis: Ogg Vorbis files decoded to 16-bit PCM through the integer Vorbis decoder.
#pragma once

#include "audio/file_reader.h"
#include "audio/port.h"
#include "foundation/critical_section.h"
#include "foundation/file.h"

#include <memory>
#include <string>

// Units are sample frames.
class FileReaderVorbis : public Source<AudioBuffer>, public FileReader {
public:
    static constexpr int32_t max_frames = 8192;

    explicit FileReaderVorbis(const std::u16string& path);
    ~FileReaderVorbis() override;

    // At most 8192 frames, from one decoder read.
    AudioBuffer get_data(int32_t frames) override;

    bool is_open() override;
    bool is_eof() override;
    int32_t channels() override;
    int32_t bits() override { return 16; }
    int32_t rate() override;
    int32_t bit_rate() override;
    int32_t time_to_bytes(double seconds) override;
    double bytes_to_time(int32_t frames) override;
    int32_t size() override;
    int32_t position() override;
    void seek(int32_t frames) override;
    bool pump_seconds(double seconds) override;
    bool pump(int32_t frames) override;

protected:
    CriticalSection m_lock;

private:
    struct State;
    File m_file;
    std::unique_ptr<State> m_state;
    bool m_open = false;
    int32_t m_channels = 0;
    int32_t m_rate = 0;
    int32_t m_bit_rate = 0;
};
