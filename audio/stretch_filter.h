// LevelFilter (a pull filter that gathers input into blocks) and StretchFilter (slow-down that keeps the
// pitch).
#pragma once

#include "audio/port.h"

class LevelFilter : public Consumer<AudioBuffer>, public Source<AudioBuffer> {
public:
    static constexpr int32_t block_size = 10000;

    AudioBuffer get_data(int32_t frames) override;
    // Pull-only: a push is a broken invariant.
    void on_data(const AudioBuffer& buffer) override;

protected:
    virtual void reset() { }
    // Processes gathered input into output; answers the input bytes consumed.
    virtual size_t process_block(AudioBuffer& input, AudioBuffer& output, bool final) = 0;

    AudioBuffer m_output;
    AudioBuffer m_input;
};

// Repeats every pitch period factor times (2 or 3), joined by linear cross-fades; factor 1 passes
// the audio on once more than a block has gathered.
class StretchFilter : public LevelFilter {
public:
    // 1, 2 or 3; a change starts the period search afresh. Other values are ignored.
    void set_factor(int32_t factor);
    int32_t factor();

protected:
    void reset() override;
    size_t process_block(AudioBuffer& input, AudioBuffer& output, bool final) override;

private:
    struct Mark {
        int32_t start;
        int32_t peak;
    };
    // Stretches the block into out (frames of the whole output area); answers the frames consumed.
    int32_t stretch(const AudioBuffer& input, uint8_t* out, bool final);

    AudioBuffer m_carry;
    int32_t m_factor = 1;
    int32_t m_resume_frame[2] = {};
};
