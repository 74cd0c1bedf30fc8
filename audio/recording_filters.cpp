// Mute, gain, level and silence measurement, and duration of the recording chain.
#include "audio/recording_filters.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Each filter here takes one buffer and hands one on. Mute and gain build a new buffer of the same
// size and format, or return the input itself when nothing has to change. Silence and duration
// measurement return the input untouched and only update running values, which their getters read
// under lock().
AudioBuffer MuteFilter::process(AudioBuffer& input)
{
    if (!m_muted.load())
        return input;
    ByteBuffer out = ByteBuffer::with_size(input.size());
    out.fill(input.format.bits == 8 ? 128 : 0);
    return AudioBuffer(out, input.format);
}

// The two lines meet at gain 1.0 when level is 0.5. For example, 0.25 gives 0.05 + 0.25 * 0.95 /
// 0.5 = 0.525, and 0.75 gives 1 + 0.25 * 9 / 0.5 = 5.5.
double GainProcessor::gain_for(double level)
{
    if (level < 0.5)
        return 0.05 + (level - 0.0) * (1.0 - 0.05) / (0.5 - 0.0);
    return 1.0 + (level - 0.5) * (10.0 - 1.0) / (1.0 - 0.5);
}

AudioBuffer GainProcessor::process(AudioBuffer& input)
{
    if (m_level == 0.5)
        return input;
    double g = gain_for(m_level);
    ByteBuffer out = ByteBuffer::with_size(input.size());
    const uint8_t* src = input.bytes.data();
    uint8_t* dst = out.writable_data();
    size_t n = input.size();
    if (input.format.bits == 8) {
        for (size_t i = 0; i < n; ++i) {
            // Eight-bit samples are unsigned around 128, so the gain must act on the distance from
            // 128, not on the raw byte.
            double y = std::clamp((src[i] - 128.0) * g, -128.0, 127.0);
            dst[i] = uint8_t(unsigned(y + 128.0));
        }
    } else {
        for (size_t i = 0; i + 1 < n; i += 2) {
            int16_t s = int16_t(src[i] | src[i + 1] << 8);
            // Clamping comes before the conversion to int, so loud input saturates instead of
            // wrapping: 10000 at gain 5.5 is 55000 and becomes 32767.
            double y = std::clamp(s * g, -32768.0, 32767.0);
            int v = int(y);
            dst[i] = uint8_t(v & 0xFF);
            dst[i + 1] = uint8_t((v >> 8) & 0xFF);
        }
        // A lone last byte is half a sample, so it is copied unscaled and the length stays the
        // same.
        if (n % 2)
            dst[n - 1] = src[n - 1];
    }
    return AudioBuffer(out, input.format);
}

VolumeFilter::VolumeFilter()
    : m_gain(new GainProcessor(0.5))
{
}

VolumeFilter::~VolumeFilter()
{
    // Passing through the lock once lets a thread already inside get_level or set_level finish
    // before the processor is deleted.
    lock().enter();
    lock().leave();
    delete m_gain;
}

double VolumeFilter::get_level()
{
    ScopedLock guard(lock());
    return m_gain->get_level();
}

void VolumeFilter::set_level(double level)
{
    ScopedLock guard(lock());
    m_gain->set_level(level);
}

AudioBuffer VolumeFilter::process(AudioBuffer& input)
{
    return m_gain->process(input);
}

// The silent time starts equal to the required time and the test is a strict "greater than", so
// the first silent frames already count as long enough, while nothing does before them.
SilenceFilter::SilenceFilter(double required_seconds)
    : m_silent_time(required_seconds)
    , m_required_time(required_seconds)
{
}

void SilenceFilter::set_threshold(double threshold)
{
    ScopedLock guard(lock());
    m_threshold = threshold;
}

double SilenceFilter::get_level()
{
    ScopedLock guard(lock());
    return m_peak;
}

bool SilenceFilter::is_silent_long_enough()
{
    ScopedLock guard(lock());
    return m_silent_time > m_required_time;
}

AudioBuffer SilenceFilter::process(AudioBuffer& input)
{
    int32_t n = input.frames();
    if (n == 0)
        return input;
    const uint8_t* data = input.bytes.data();
    int32_t channels = input.format.channels;
    int32_t largest = 0;
    int32_t last_sound = -1;
    if (input.format.bits == 16) {
        int32_t t = int32_t(m_threshold * 32768.0);
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t* p = data + size_t(i) * size_t(channels) * 2;
            // Only the first channel is measured. Widening to 32 bits first lets -32768 become
            // 32768, a peak of exactly 1.0.
            int32_t v = std::abs(int32_t(int16_t(p[0] | p[1] << 8)));
            largest = std::max(largest, v);
            if (v >= t)
                last_sound = i;
        }
        m_peak = largest * (1.0 / 32768.0);
    } else {
        int32_t t = int32_t(m_threshold * 128.0);
        int32_t step = std::max(1, input.format.frame_bytes());
        for (int32_t i = 0; i < n; ++i) {
            int32_t v = std::abs(int32_t(data[size_t(i) * size_t(step)]) - 128);
            largest = std::max(largest, v);
            if (v >= t)
                last_sound = i;
        }
        m_peak = largest * (1.0 / 128.0);
    }
    if (input.format.rate != 0) {
        // A threshold of zero or less holds the silent time at 0. Otherwise a wholly silent buffer
        // adds its length, and a sound restarts the count behind it: 1600 frames at 8000 Hz with
        // the last sound at frame 1199 leave 400 / 8000 = 0.05 s.
        if (m_threshold <= 0)
            m_silent_time = 0;
        else if (last_sound < 0)
            m_silent_time += double(n) / input.format.rate;
        else
            m_silent_time = double(n - last_sound - 1) / input.format.rate;
    }
    return input;
}

void DurationFilter::reset()
{
    ScopedLock guard(lock());
    m_seconds = 0;
}

double DurationFilter::seconds()
{
    ScopedLock guard(lock());
    return m_seconds;
}

AudioBuffer DurationFilter::process(AudioBuffer& input)
{
    if (input.format.rate != 0)
        m_seconds += double(input.frames()) / input.format.rate;
    return input;
}
