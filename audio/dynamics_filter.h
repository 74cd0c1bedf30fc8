// DynamicsFilter: de-clipping of 16-bit audio and level shaping by dominant peaks through a transfer table.
#pragma once

#include "audio/port.h"

#include <vector>

class DynamicsFilter : public Consumer<AudioBuffer>, public Source<AudioBuffer> {
public:
    DynamicsFilter();

    // Builds the table from a curve (-256..256), a noise gate and a limiter (0..256 each); a value
    // out of range makes the call do nothing; all three 0 pass the audio through.
    void set_params(int curve, int noise, int limiter);
    // Takes 256 entries as the table, or with none the identity table (the audio then passes
    // through). The gathered audio and the shaping state are kept.
    void set_table(const int32_t* entries);
    // Forgets the last peaks and the positions where shaping resumes.
    void clear_state();

    AudioBuffer get_data(int32_t frames) override;
    void on_data(const AudioBuffer& buffer) override;

    // The table entry i: output level in 1/256 of full scale for the input level (i + 1) / 256.
    int32_t table(int i);
    // The output magnitude × 2^14 for a sample in 16-bit scale, and the gain of a peak (16384 = 1).
    int64_t lookup(int32_t sample) const;
    int64_t gain(int32_t peak) const;
    // Processes a block in place; answers the bytes that are finished.
    size_t process_block(AudioBuffer& block, bool final);

    // De-clips one half-wave of one channel in place (16-bit scale values).
    static void declip(int32_t* samples, int32_t count);

private:
    void shape_channel(std::vector<int32_t>& s, int c, int32_t rate, int32_t e, bool final, int32_t& best_pos,
        int32_t& best_peak);
    void release(AudioBuffer& block, size_t bytes, AudioBuffer& into);

    bool m_identity = true;
    AudioBuffer m_pending;
    AudioBuffer m_ready;
    int32_t m_table[256];
    int32_t m_prev_peak[2] = {};
    int32_t m_resume_frame[2] = {};
    // Scratch of the peak search, kept from block to block.
    std::vector<int32_t> m_magnitude;
    std::vector<int32_t> m_run_max;
};
