// EqualizerFilter (one peaking band with a look-ahead soft limiter) and LevelHistoryFilter (the level meters'
// clock).
#pragma once

#include "audio/port.h"
#include "foundation/stopwatch.h"

#include <deque>
#include <vector>

// One peaking band computed as a fixed-point biquad (28 fractional bits), then a limiter that
// scales every half-wave whose peak passes 0.75 of full scale towards 0.75. An active band delays
// the sound by a tenth of a second.
class EqualizerFilter : public Filter<AudioBuffer> {
public:
    static constexpr int32_t full_scale = 1 << 27;
    static constexpr int32_t knee = 3 << 25;

    void set_frequency(double hz);
    void set_bandwidth(double octaves);
    void set_gain(double db);

protected:
    AudioBuffer process(AudioBuffer& input) override;

private:
    void compute_coefficients();
    // `final`: the end of the audio closes the last half-wave.
    void limit_channel(int channel, int32_t need, bool final = false);
    // The delayed audio the band still holds, at the end of the source; then the band is empty.
    AudioBuffer drain();
    // Forgets the delayed audio and the filter state.
    void clear();

    double m_frequency = 0;
    double m_bandwidth = 1.0;
    double m_gain_db = 0;
    int32_t m_coeff_rate = 0;
    bool m_coeffs_valid = false;
    int64_t m_a1 = 0, m_a2 = 0, m_b0 = 0, m_b1 = 0, m_b2 = 0;
    int32_t m_y[2][2] = {}; // y1, y2 per channel
    int32_t m_x[2][2] = {}; // x1, x2 per channel
    std::vector<int32_t> m_work; // interleaved 32-bit samples
    AudioFormat m_work_format;
    int32_t m_work_frames = 0; // frames of room
    int32_t m_scan_pos[2] = {};
    // The band holds audio that has not come out yet, and the bits it came in.
    bool m_holding = false;
    int32_t m_bits = 0;
};

// Records the peak of every 1/15 second that passes and answers the level of the moment being
// heard, against its own clock.
class LevelHistoryFilter : public Filter<AudioBuffer> {
public:
    LevelHistoryFilter();
    double get_level();
    void set_paused(bool paused);
    void reset();

protected:
    AudioBuffer process(AudioBuffer& input) override;

private:
    struct Entry {
        std::vector<double> levels;
        int32_t rate = 0;
        double duration = 0;
    };
    double now() const;
    bool drop_old(double now);

    Stopwatch m_clock;
    std::deque<Entry> m_history;
    double m_base = 0;
    double m_entries_per_second = 15.0;
    double m_paused_at = 0;
    bool m_paused = false;
};
