// The recording filters: mute, gain, level and silence timing, duration.
#include "audio/recording_filters.h"

#include "audio_test_support.h"

#include <gtest/gtest.h>

using namespace audio_test;

namespace {

// Runs the recording filters on hand-made buffers, without a device or a file. Each buffer goes
// through one filter, and the test compares the samples that come out, the readings the filter
// keeps, or the data pointer where sound must pass uncopied. Filters keep their settings and
// counts between buffers, so the order of calls within a test matters.
std::string samples16(std::initializer_list<int16_t> values)
{
    std::string s;
    for (int16_t v : values)
        s += le16(uint16_t(v));
    return s;
}

std::vector<int16_t> as16(const AudioBuffer& b)
{
    std::vector<int16_t> v(b.size() / 2);
    std::memcpy(v.data(), b.bytes.data(), v.size() * 2);
    return v;
}

// Pushes a buffer through a filter and gives what came out.
template <class F> AudioBuffer through(F& filter, const AudioBuffer& in)
{
    // The collector and the source live only for this call while the filter lives on, so both
    // links are cut before returning. A filter that sends nothing on gives an empty buffer.
    Collector<AudioBuffer> out;
    connect<AudioBuffer>(&filter, &out);
    ListSource source;
    connect<AudioBuffer>(&source, &filter);
    source.feed_consumer(in);
    connect<AudioBuffer>(&source, nullptr);
    connect<AudioBuffer>(&filter, nullptr);
    return out.received.empty() ? AudioBuffer() : out.received[0];
}

TEST(GainProcessor, GainTable)
{
    struct Case {
        double level, gain;
    };
    // Two straight lines meet at level 0.5 with gain 1: 0.05 + 1.9 * level below it, and 1 + 18 *
    // (level - 0.5) above. Level 0 is therefore not quite silent, and 1.5 goes on to 19 without a
    // limit.
    for (Case c : { Case { 0.25, 0.525 }, Case { 0.75, 5.5 }, Case { 1.0, 10.0 }, Case { 0.0, 0.05 },
             Case { 0.5, 1.0 }, Case { 1.5, 19.0 } })
        EXPECT_NEAR(GainProcessor::gain_for(c.level), c.gain, 1e-12) << c.level;
}

TEST(VolumeFilter, ScalesClampsAndPassesAtUnity)
{
    VolumeFilter volume;
    EXPECT_EQ(volume.get_level(), 0.5);
    AudioBuffer in = buffer_of(samples16({ 10000, -10000, 100, -3 }), { 2, 16, 8000 });
    AudioBuffer same = through(volume, in);
    EXPECT_EQ(same.bytes.data(), in.bytes.data());
    volume.set_level(1.0);
    // At gain 10, 10000 would become 100000 and is held at 32767 instead of wrapping round.
    EXPECT_EQ(as16(through(volume, in)), (std::vector<int16_t> { 32767, -32768, 1000, -30 }));
    volume.set_level(0.25);
    // Fractions are cut toward zero at gain 0.525: 100 gives 52.5 and becomes 52, -3 gives -1.575
    // and becomes -1.
    EXPECT_EQ(as16(through(volume, in)), (std::vector<int16_t> { 5250, -5250, 52, -1 }));
    volume.set_level(1.0);
    // Eight-bit samples are unsigned around 128, so the gain applies to the distance from it: 129
    // becomes 128 + 10, while 200 and 50 run into the limits 255 and 0.
    std::string eight = { char(200), char(50), char(128), char(129) };
    AudioBuffer out8 = through(volume, buffer_of(eight, { 1, 8, 8000 }));
    EXPECT_EQ(bytes_of(out8.bytes), std::string({ char(255), char(0), char(128), char(138) }));
    EXPECT_EQ(out8.format, (AudioFormat { 1, 8, 8000 }));
    volume.set_level(3.0); // stored unclamped
    EXPECT_EQ(volume.get_level(), 3.0);
}

TEST(MuteFilter, MutedGivesSilenceOfTheSameShape)
{
    MuteFilter mute;
    AudioBuffer in16 = buffer_of(samples16({ 1, 2, 3 }), { 1, 16, 8000 });
    EXPECT_EQ(through(mute, in16).bytes.data(), in16.bytes.data());
    mute.set_muted(true);
    EXPECT_TRUE(mute.is_muted());
    AudioBuffer out16 = through(mute, in16);
    EXPECT_EQ(bytes_of(out16.bytes), std::string(6, '\0'));
    EXPECT_EQ(out16.format, in16.format);
    AudioBuffer out8 = through(mute, buffer_of("abcde", { 1, 8, 11025 }));
    // Silence in eight bits is the midpoint 128; zero bytes would be the lowest extreme.
    EXPECT_EQ(bytes_of(out8.bytes), std::string(5, char(128)));
}

TEST(SilenceFilter, ThresholdPeakAndSilentTime)
{
    struct Case {
        const char* what;
        double threshold;
        std::vector<int16_t> first_channel; // of a stereo buffer at 8000 Hz
        double peak;
        // Counted from the constructor's 2.0 if the buffer has no sound, otherwise from the last
        // sound in it: after frame 5999 of 8000, 2000 frames remain, or 0.25 seconds.
        double silent_time_after;
    };
    std::vector<int16_t> quiet(8000, 100);
    std::vector<int16_t> sound_at_5999 = quiet;
    sound_at_5999[5999] = 20000;
    // A threshold of 0.1 is 3276.8 in sample units, cut to 3276, and a sample equal to it already
    // counts as sound.
    std::vector<int16_t> exactly_t(8000, 3275);
    exactly_t[10] = 3276;
    const Case cases[] = {
        { "no sound adds the buffer", 0.1, quiet, 100 / 32768.0, 2.0 + 1.0 },
        { "last sound at 5999", 0.1, sound_at_5999, 20000 / 32768.0, 0.25 },
        { "3276 is sound, 3275 is not", 0.1, exactly_t, 3276 / 32768.0, (8000 - 11) / 8000.0 },
        { "threshold 0 is never silent", 0.0, quiet, 100 / 32768.0, 0.0 },
        { "-32768 peaks at 1", 0.5, std::vector<int16_t>(80, -32768), 1.0, 0.0 },
    };
    for (const Case& c : cases) {
        SilenceFilter silence(2.0);
        EXPECT_FALSE(silence.is_silent_long_enough());
        silence.set_threshold(c.threshold);
        std::string data;
        for (int16_t v : c.first_channel)
            data += le16(uint16_t(v)) + le16(uint16_t(30000)); // the second channel is never measured
        AudioBuffer in = buffer_of(data, { 2, 16, 8000 });
        EXPECT_EQ(through(silence, in).bytes.data(), in.bytes.data()) << c.what;
        EXPECT_DOUBLE_EQ(silence.get_level(), c.peak) << c.what;
        // Only the comparison can be seen from outside, and it is strict: exactly 2.0 is not yet
        // long enough.
        EXPECT_EQ(silence.is_silent_long_enough(), c.silent_time_after > 2.0) << c.what;
    }
}

TEST(SilenceFilter, EightBitAndEmptyAndRateless)
{
    SilenceFilter silence(0.5);
    silence.set_threshold(0.5);
    // 130 lies 2 above the midpoint, far below the threshold, and 4000 frames at 8000 Hz add half
    // a second.
    through(silence, buffer_of(std::string(4000, char(130)), { 1, 8, 8000 }));
    EXPECT_DOUBLE_EQ(silence.get_level(), 2 / 128.0);
    EXPECT_TRUE(silence.is_silent_long_enough()); // 0.5 + 0.5 > 0.5
    through(silence, buffer_of(std::string(), { 1, 8, 8000 }));
    EXPECT_DOUBLE_EQ(silence.get_level(), 2 / 128.0);
    // 255 is loud enough to end the silence at a normal rate.
    through(silence, buffer_of(std::string(100, char(255)), { 1, 8, 0 }));
    EXPECT_TRUE(silence.is_silent_long_enough()); // a zero rate leaves the time alone
}

TEST(DurationFilter, CountsSecondsUntilReset)
{
    DurationFilter duration;
    through(duration, buffer_of(std::string(16000, '\0'), { 1, 16, 8000 }));
    through(duration, buffer_of(std::string(4410 * 4, '\0'), { 2, 16, 44100 }));
    through(duration, buffer_of(std::string(100, '\0'), { 1, 16, 0 }));
    // 8000 frames at 8000 Hz make 1.0 and 4410 at 44100 Hz make 0.1; the buffer with rate 0 adds
    // nothing.
    EXPECT_DOUBLE_EQ(duration.seconds(), 1.1);
    duration.reset();
    EXPECT_EQ(duration.seconds(), 0.0);
}

} // namespace
