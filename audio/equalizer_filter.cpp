// The equalizer band's coefficients, biquad and half-wave limiter, and the level history.
#include "audio/equalizer_filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Applies one equalizer band to the audio, and separately records levels for a display that
// follows playback. The band is a fixed-point biquad whose coefficients are recomputed in process
// after a setter or a rate change invalidates them. Its output passes through a delay of a tenth
// of a second, so that the limiter can look ahead and scale half-waves as a whole; drain lets out
// the remainder at the end. The level history hands audio on unchanged and keeps one entry of
// levels per buffer, which get_level looks up by the clock.
void EqualizerFilter::set_frequency(double hz)
{
    ScopedLock guard(lock());
    m_frequency = hz;
    m_coeffs_valid = false;
}

void EqualizerFilter::set_bandwidth(double octaves)
{
    ScopedLock guard(lock());
    m_bandwidth = octaves;
    m_coeffs_valid = false;
}

void EqualizerFilter::set_gain(double db)
{
    ScopedLock guard(lock());
    m_gain_db = db;
    m_coeffs_valid = false;
}

void EqualizerFilter::compute_coefficients()
{
    // Close to half the sample rate the band cannot be formed. The coefficients stay invalid and
    // process then returns its input; at 44100 Hz the limit is about 21940 Hz.
    if (m_frequency >= m_coeff_rate * 0.49751243781094534)
        return;
    // The peaking biquad uses the square root of the linear gain, hence dB / 40: +6 dB gives about
    // 1.41. The other constants are 2 * pi and half the natural logarithm of 2, which turns
    // octaves into the filter's width.
    double a = std::pow(10.0, m_gain_db * 0.025);
    double w0 = m_frequency * 6.283185307179586 / m_coeff_rate;
    double alpha = std::sin(w0) * std::sinh(m_bandwidth * 0.34657359027997264);
    double a0 = 1 + alpha / a;
    double b0 = 1 + alpha * a;
    double b1 = -2 * std::cos(w0);
    double b2 = 1 - alpha * a;
    double a2 = 1 - alpha / a;
    // Divides by a0 and scales by 2^28, so 1.0 becomes 268435456. The clamp keeps the conversion
    // to 64 bits defined.
    auto fixed = [a0](double v) { return int64_t(std::clamp(v / a0 * 268435456.0, -9.0e18, 9.0e18)); };
    m_b0 = fixed(b0);
    m_b1 = fixed(b1);
    m_b2 = fixed(b2);
    // In a peaking filter the first feedback coefficient equals b1.
    m_a1 = fixed(b1);
    m_a2 = fixed(a2);
    // Past samples belong to the old coefficients, so the recursion starts again from silence.
    std::memset(m_y, 0, sizeof m_y);
    std::memset(m_x, 0, sizeof m_x);
    m_coeffs_valid = true;
}

void EqualizerFilter::clear()
{
    // Zeroes the delayed audio but keeps the buffer's size and the coefficients.
    std::fill(m_work.begin(), m_work.end(), 0);
    std::memset(m_y, 0, sizeof m_y);
    std::memset(m_x, 0, sizeof m_x);
    m_scan_pos[0] = m_scan_pos[1] = 0;
    m_holding = false;
}

AudioBuffer EqualizerFilter::drain()
{
    int channels = m_work_format.channels;
    int32_t delay = m_work_format.rate / 10;
    int bytes = m_bits / 8;
    // With nothing held there is nothing to let out, but the state is still reset.
    if (!m_holding || channels <= 0 || delay <= 0 || (bytes != 1 && bytes != 2)) {
        clear();
        return AudioBuffer();
    }
    // No more samples will come, so a half-wave still open at the end is limited as it stands.
    for (int c = 0; c < channels; ++c)
        limit_channel(c, delay, true);
    size_t samples = size_t(delay) * size_t(channels);
    ByteBuffer out = ByteBuffer::with_size(samples * size_t(bytes));
    uint8_t* o = out.writable_data();
    for (size_t i = 0; i < samples; ++i) {
        int32_t s = std::clamp(m_work[i], -full_scale, full_scale - 1);
        if (bytes == 1) {
            o[i] = uint8_t((s >> 20) + 128);
        } else {
            int16_t v = int16_t(s >> 12);
            std::memcpy(o + i * 2, &v, 2);
        }
    }
    // The sample size comes from m_bits, because the work format says 32.
    AudioFormat format { channels, m_bits, m_work_format.rate };
    clear();
    return AudioBuffer(out, format);
}

void EqualizerFilter::limit_channel(int channel, int32_t need, bool final)
{
    int channels = m_work_format.channels;
    auto at = [&](int32_t frame) -> int32_t& {
        return m_work[size_t(frame) * size_t(channels) + size_t(channel)];
    };
    // A reference, so the position survives the call: frames before it are already limited and
    // must not be scaled twice.
    int32_t& pos = m_scan_pos[channel];
    while (pos < need) {
        int32_t start = pos;
        int32_t f = start;
        int64_t peak = 0;
        bool ended = false;
        while (f < need) {
            int32_t s = at(f);
            peak = std::max<int64_t>(peak, std::llabs(int64_t(s)));
            ++f;
            if (f < need) {
                int32_t next = at(f);
                // Zeros stay with the half-wave before them: 5, 0, 0, -3 is split just before the
                // -3.
                if ((next < 0 && s >= 0) || (next > 0 && s <= 0)) {
                    ended = true;
                    break;
                }
            }
        }
        // pos still points at the start of this half-wave, so it is measured again in full next
        // time.
        if (!ended && !final && at(need - 1) != 0)
            return; // the half-wave goes on in the next buffer
        if (peak > knee) {
            // Half of what exceeds the knee is kept, so a peak 10 above it ends 5 above it; peaks
            // beyond full scale are brought down to it. One factor for the whole half-wave leaves
            // no step inside it.
            int64_t target = peak <= full_scale ? (peak + knee) / 2 : full_scale;
            for (int32_t i = start; i < f; ++i) {
                int64_t v = int64_t(at(i)) * target / peak;
                at(i) = int32_t(std::clamp<int64_t>(v, -full_scale, full_scale - 1));
            }
        }
        pos = f;
    }
}

AudioBuffer EqualizerFilter::process(AudioBuffer& input)
{
    // The end of the source lets out what the delay holds; a new item or a seek drops it.
    if (input.empty())
        return m_holding ? drain() : input;
    if (input.restart)
        clear();
    const AudioFormat f = input.format;
    int bytes = f.bits / 8;
    // At 0 dB, or in a format the filter does not handle, the buffer passes without the delay.
    if (m_gain_db == 0.0 || (f.channels != 1 && f.channels != 2) || (bytes != 1 && bytes != 2) || f.rate <= 0
        || input.frames() == 0)
        return input;
    if (f.rate != m_coeff_rate) {
        m_coeffs_valid = false;
        m_coeff_rate = f.rate;
    }
    if (!m_coeffs_valid)
        compute_coefficients();
    if (!m_coeffs_valid)
        return input;
    int32_t g = input.frames();
    int32_t delay = f.rate / 10;
    int32_t need = g + delay;
    int channels = f.channels;
    bool same = m_work_format.channels == channels && m_work_format.rate == f.rate;
    // Room for twice the need avoids allocating again for slightly longer buffers. If only the
    // length grew, the delayed tail is carried over; with another rate or channel count it is
    // dropped and scanning starts at 0.
    if (!same || m_work_frames < need) {
        std::vector<int32_t> work(size_t(need) * 2 * size_t(channels), 0);
        if (same)
            std::copy(m_work.begin(), m_work.begin() + std::min(m_work.size(), work.size()), work.begin());
        else
            m_scan_pos[0] = m_scan_pos[1] = 0;
        m_work.swap(work);
        m_work_format = AudioFormat { channels, 32, f.rate };
        m_work_frames = need * 2;
    }
    const uint8_t* in = input.bytes.data();
    // New samples go behind the delay frames still held from the last call, or behind silence on
    // the first.
    int32_t* w = m_work.data() + size_t(delay) * size_t(channels);
    size_t samples = size_t(g) * size_t(channels);
    const uint64_t b0 = uint64_t(m_b0), b1 = uint64_t(m_b1), b2 = uint64_t(m_b2), a1 = uint64_t(m_a1),
                   a2 = uint64_t(m_a2);
    for (int c = 0; c < channels; ++c) {
        // The channel's state in locals; a 64-bit two's-complement sum of the products (wrapping,
        // as the fixed-point form has it).
        int32_t x1 = m_x[c][0], x2 = m_x[c][1], y1 = m_y[c][0], y2 = m_y[c][1];
        for (size_t i = size_t(c); i < samples; i += size_t(channels)) {
            int32_t x;
            if (bytes == 1) {
                x = (int32_t(in[i]) - 128) * (1 << 20);
            } else {
                int16_t v;
                std::memcpy(&v, in + i * 2, 2);
                // Both sample sizes end up with full scale at 2^27, which leaves a factor of 16
                // for the filter's boost within 32 bits.
                x = int32_t(v) * (1 << 12);
            }
            // Unsigned arithmetic makes the wrapping defined; signed overflow would not be. The
            // shift by 28 then removes the coefficients' scale.
            uint64_t sum = b0 * uint64_t(int64_t(x)) + b1 * uint64_t(int64_t(x1)) + b2 * uint64_t(int64_t(x2))
                - a1 * uint64_t(int64_t(y1)) - a2 * uint64_t(int64_t(y2));
            int32_t y = int32_t(int64_t(sum) >> 28);
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            w[i] = y;
        }
        m_x[c][0] = x1;
        m_x[c][1] = x2;
        m_y[c][0] = y1;
        m_y[c][1] = y2;
    }
    // Limits up to the newest frame, although only the oldest g frames leave below.
    for (int c = 0; c < channels; ++c)
        limit_channel(c, need);
    ByteBuffer out = ByteBuffer::with_size(input.size());
    uint8_t* o = out.writable_data();
    for (size_t i = 0; i < samples; ++i) {
        int32_t s = std::clamp(m_work[i], -full_scale, full_scale - 1);
        if (bytes == 1) {
            o[i] = uint8_t((s >> 20) + 128);
        } else {
            int16_t v = int16_t(s >> 12);
            std::memcpy(o + i * 2, &v, 2);
        }
    }
    size_t keep = size_t(need - g) * size_t(channels);
    // Moves the last delay frames to the front for the next call; the ranges can overlap, so
    // memmove is needed.
    std::memmove(m_work.data(), m_work.data() + samples, keep * sizeof(int32_t));
    std::fill(m_work.begin() + long(keep), m_work.begin() + long(keep + samples), 0);
    for (int c = 0; c < 2; ++c)
        m_scan_pos[c] = std::max(m_scan_pos[c] - g, 0);
    m_holding = true;
    m_bits = f.bits;
    AudioBuffer result(out, f);
    result.restart = input.restart;
    return result;
}

LevelHistoryFilter::LevelHistoryFilter() = default;

double LevelHistoryFilter::now() const
{
    // While paused, time stands still at the moment of the pause.
    return m_paused ? m_paused_at : m_clock.elapsed();
}

bool LevelHistoryFilter::drop_old(double time)
{
    // m_base is the time at which the front entry starts. With base 2.0 and a duration of 0.5, the
    // entry goes at 2.5 and the base becomes 2.5.
    while (!m_history.empty() && time >= m_base + m_history.front().duration) {
        m_base += m_history.front().duration;
        m_history.pop_front();
    }
    return m_history.empty();
}

AudioBuffer LevelHistoryFilter::process(AudioBuffer& input)
{
    // With no entry left, the incoming buffer starts a new time line at 0.
    if (drop_old(now())) {
        m_base = 0;
        m_paused_at = 0;
        m_clock.restart();
    }
    int32_t frames = input.frames();
    const AudioFormat& f = input.format;
    if (frames == 0 || f.rate <= 0 || f.channels <= 0)
        return input;
    Entry entry;
    entry.rate = f.rate;
    entry.duration = double(frames) / f.rate;
    // Frames per level. At least 1, or the loop over the slices would not advance.
    int32_t slice = std::max(1, int32_t(f.rate / m_entries_per_second));
    int32_t step = f.frame_bytes();
    const uint8_t* data = input.bytes.data();
    for (int32_t start = 0; start < frames; start += slice) {
        int32_t end = std::min(frames, start + slice);
        // Takes the highest positive sample of the first channel; a slice without one gives 0.
        int32_t largest = 0;
        if (f.bits == 16) {
            for (int32_t i = start; i < end; ++i) {
                int16_t s;
                std::memcpy(&s, data + size_t(i) * size_t(step), 2);
                largest = std::max(largest, int32_t(s));
            }
        } else {
            for (int32_t i = start; i < end; ++i)
                largest = std::max(largest, int32_t(data[size_t(i) * size_t(step)]) - 128);
        }
        entry.levels.push_back(f.bits == 16 ? largest / 32768.0 : largest / 128.0);
    }
    m_history.push_back(std::move(entry));
    return input;
}

double LevelHistoryFilter::get_level()
{
    ScopedLock guard(lock());
    double time = now();
    // The emptiness test comes first because front() needs an entry.
    if (drop_old(time) || m_history.front().levels.empty())
        return 0.0;
    const std::vector<double>& levels = m_history.front().levels;
    int64_t index = int64_t((time - m_base) * m_entries_per_second);
    // Rounding of the slice length can put the index past the last level, which is then repeated.
    index = std::clamp<int64_t>(index, 0, int64_t(levels.size()) - 1);
    return levels[size_t(index)];
}

void LevelHistoryFilter::set_paused(bool paused)
{
    ScopedLock guard(lock());
    // A second pause would otherwise overwrite the time of the first.
    if (paused == m_paused)
        return;
    if (paused) {
        m_paused_at = m_clock.elapsed();
    } else {
        // Shifts the entries by the length of the pause: paused at 5 and resumed at 8, the base
        // moves by 3 and the same level is current as before.
        m_base += m_clock.elapsed() - m_paused_at;
    }
    m_paused = paused;
}

void LevelHistoryFilter::reset()
{
    ScopedLock guard(lock());
    // The time base needs no reset here, since process restarts it on finding the history empty.
    m_history.clear();
}
