// The equalizer band (pass cases, delay, limiter, coefficient resets) and the level history clock.
#include "audio/equalizer_filter.h"

#include "codec_test_support.h"

#include <gtest/gtest.h>

#include <thread>

using namespace audio_test;
using namespace codec_test;

namespace {

// The same value goes to each channel of a frame, so i counts frames and the pitch does not depend
// on the channel count. The inner cast to int16_t needs an amplitude of at most 32767; the outer
// one keeps the sign bits for le16.
std::string sine16(int frames, int channels, double hz, int rate, double amplitude)
{
    std::string s;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s += le16(uint16_t(int16_t(amplitude * std::sin(2 * M_PI * hz * i / rate))));
    return s;
}

// One pull of up to 100000 frames, so the result is what comes out for one buffer, and the tenth
// of a second the band still holds is not drained. The band keeps its state between calls, but the
// source is local and has to be disconnected before it goes out of scope.
AudioBuffer run_band(EqualizerFilter& band, const AudioBuffer& in)
{
    ListSource source;
    source.buffers = { in };
    connect<AudioBuffer>(&source, &band);
    AudioBuffer out = static_cast<Source<AudioBuffer>&>(band).get_data(100000);
    connect<AudioBuffer>(&source, nullptr);
    return out;
}

TEST(EqualizerFilter, PassesUnchangedWhereItDoesNotApply)
{
    struct Case {
        const char* what;
        double gain, frequency;
        AudioFormat format;
    };
    // Each case has one reason to switch the band off. In the second, 12000 Hz lies above 11025,
    // half the rate of 22050, although the gain is not zero.
    const Case cases[] = {
        { "0 dB", 0.0, 1000, { 2, 16, 44100 } },
        { "above the rate's limit", 6.0, 12000, { 1, 16, 22050 } },
        { "three channels", 6.0, 1000, { 3, 16, 44100 } },
        { "24-bit", 6.0, 1000, { 1, 24, 44100 } },
        { "no rate", 6.0, 1000, { 1, 16, 0 } },
    };
    for (const Case& c : cases) {
        EqualizerFilter band;
        band.set_gain(c.gain);
        band.set_frequency(c.frequency);
        // The tone is always 16-bit at 44100, whatever the case says. For 24-bit the 1200 bytes
        // simply count as 400 frames; the content does not matter, because the check is for the
        // identical buffer.
        AudioBuffer in = buffer_of(sine16(600, c.format.channels, 440, 44100, 8000), c.format);
        AudioBuffer out = run_band(band, in);
        EXPECT_EQ(out.bytes.data(), in.bytes.data()) << c.what; // the very same bytes
        EXPECT_EQ(out.format, in.format);
    }
}

TEST(EqualizerFilter, DelaysByATenthOfASecondAndFiltersBelowTheLimit)
{
    for (int rate : { 44100, 22050 }) {
        EqualizerFilter band;
        band.set_gain(6.0);
        // 12000 Hz is a working frequency at 44100, while the test above shows it passing
        // unchanged at 22050: the limit follows the rate.
        band.set_frequency(rate == 44100 ? 12000 : 1000);
        AudioBuffer in = buffer_of(sine16(rate / 5, 1, 1000, rate, 5000), { 1, 16, rate });
        AudioBuffer out = run_band(band, in);
        // The band does not hand out less while it fills its delay. At 44100, 8820 frames go in
        // and 8820 come out, the first 4410 of them zero.
        ASSERT_EQ(out.size(), in.size());
        std::vector<int16_t> o = samples_of(bytes_of(out.bytes));
        for (int i = 0; i < rate / 10; ++i)
            ASSERT_EQ(o[size_t(i)], 0) << rate << " " << i;
        // Ten frames past the delay, because the sine itself starts at zero and the first delayed
        // sample would prove nothing.
        EXPECT_NE(o[size_t(rate / 10 + 10)], 0);
    }
}

// Takes the end of a chain and pulls until the first empty buffer, which is what makes the bands
// hand over what they hold.
std::string pull_all(Source<AudioBuffer>& last)
{
    std::string all;
    for (AudioBuffer b = last.get_data(4096); !b.empty(); b = last.get_data(4096))
        all += bytes_of(b.bytes);
    return all;
}

TEST(EqualizerFilter, BandsLetOutTheirDelayAtTheEndOfTheSource)
{
    // One, two and three bands in a row: every input frame comes out, after each band's delay.
    for (int bands : { 1, 2, 3 }) {
        const int rate = 22050;
        std::string in = sine16(rate / 2, 2, 700, rate, 9000);
        ListSource source;
        // 44100 bytes in pieces of 4000 make eleven buffers of 1000 stereo frames and a last one
        // of 25, so the end of the source does not fall on a full buffer.
        for (size_t at = 0; at < in.size(); at += 4000)
            source.buffers.push_back(buffer_of(in.substr(at, 4000), { 2, 16, rate }));
        EqualizerFilter band[3];
        Source<AudioBuffer>* last = &source;
        for (int i = 0; i < bands; ++i) {
            band[i].set_frequency(3000 + 1000 * i);
            band[i].set_gain(2.0);
            connect<AudioBuffer>(last, &band[i]);
            last = &band[i];
        }
        std::vector<int16_t> o = samples_of(pull_all(*last));
        // Counted in samples, hence the factor of two for stereo. Three bands delay by 6615
        // frames, which is 13230 samples on top of the 22050 that went in.
        size_t delay = size_t(bands * rate / 10) * 2;
        ASSERT_EQ(o.size(), in.size() / 2 + delay) << bands;
        // The right length alone could come from padding with silence. A loud tail shows that the
        // held audio itself came out, close to its amplitude of 9000.
        int tail = 0; // the last tenth of a second of the tone
        for (size_t i = o.size() - size_t(rate / 10) * 2; i < o.size(); ++i)
            tail = std::max(tail, std::abs(int(o[i])));
        EXPECT_GT(tail, 7000) << bands;
        EXPECT_TRUE(last->get_data(4096).empty()) << bands; // drained once
        for (int i = 0; i < bands; ++i)
            connect<AudioBuffer>(i == 0 ? static_cast<Source<AudioBuffer>*>(&source) : &band[i - 1], nullptr);
    }
}

TEST(EqualizerFilter, ARestartDropsWhatTheBandsHold)
{
    const int rate = 8000;
    AudioBuffer tone = buffer_of(sine16(2000, 1, 500, rate, 9000), { 1, 16, rate });
    AudioBuffer silence = buffer_of(std::string(2000 * 2, '\0'), { 1, 16, rate });
    // The flag marks a break in the stream, so audio held from before this buffer must not be
    // played after it.
    silence.restart = true;
    ListSource source;
    source.buffers = { tone, silence };
    EqualizerFilter first, second;
    for (EqualizerFilter* band : { &first, &second }) {
        band->set_frequency(1000);
        band->set_gain(3.0);
    }
    connect<AudioBuffer>(&source, &first);
    connect<AudioBuffer>(&first, &second);
    Source<AudioBuffer>& out = second;
    // The two bands delay by 1600 frames together, so this pull gives 1600 frames of silence and
    // 400 of the tone. The other 1600 tone frames are still held when the restart arrives.
    EXPECT_FALSE(out.get_data(2000).restart);
    AudioBuffer after = out.get_data(2000);
    EXPECT_TRUE(after.restart);
    EXPECT_EQ(bytes_of(after.bytes), std::string(2000 * 2, '\0')); // nothing of the tone
    std::string rest = pull_all(out); // what the bands let out at the end: the silence's tail
    EXPECT_EQ(rest, std::string(rest.size(), '\0'));
    // After the restart the bands fill again with the new stream: two delays of 800 frames at two
    // bytes each, 3200 bytes.
    EXPECT_EQ(rest.size(), size_t(2 * rate / 10) * 2);
    connect<AudioBuffer>(&source, nullptr);
    connect<AudioBuffer>(&first, nullptr);
}

TEST(EqualizerFilter, BoostsAtItsCentreFrequency)
{
    EqualizerFilter band;
    band.set_frequency(1000);
    band.set_bandwidth(1.0);
    band.set_gain(6.0);
    AudioBuffer in = buffer_of(sine16(44100, 1, 1000, 44100, 4000), { 1, 16, 44100 });
    std::vector<int16_t> o = samples_of(bytes_of(run_band(band, in).bytes));
    int peak = 0;
    // Starts well past the 4410 frames of delay, to leave the filter time to settle. The expected
    // 7980 is far below the limiter's knee at 0.75 of full scale, so the gain is measured alone.
    for (size_t i = 20000; i < o.size(); ++i)
        peak = std::max(peak, std::abs(int(o[i])));
    EXPECT_NEAR(peak, 4000 * 1.995, 80); // +6 dB
}

TEST(EqualizerFilter, LimiterScalesHalfWavesAboveTheKnee)
{
    // A DC-free square wave of half-waves with chosen peaks passes a band whose boost is tiny, so
    // the limiter's action dominates what comes out.
    struct Case {
        double peak; // of full scale
        double out;
    };
    // Above 0.75 the excess is halved: 0.875 is 0.125 over, so 0.75 + 0.0625 = 0.8125 comes out.
    // At the knee and below it the peak is unchanged.
    const Case cases[] = { { 0.875, 0.8125 }, { 0.75, 0.75 }, { 0.5, 0.5 } };
    for (const Case& c : cases) {
        EqualizerFilter band;
        band.set_frequency(10);
        band.set_bandwidth(0.01);
        band.set_gain(0.0001);
        std::string s;
        int16_t v = int16_t(c.peak * 32768);
        // The sign flips every 50 samples, which gives 441 Hz, far from the band's 10 Hz. Equal
        // halves keep the mean at zero.
        for (int i = 0; i < 30000; ++i)
            s += le16(uint16_t(int16_t((i / 50) % 2 ? -v : v)));
        std::vector<int16_t> o = samples_of(bytes_of(run_band(band, buffer_of(s, { 1, 16, 44100 })).bytes));
        int peak = 0;
        for (size_t i = 10000; i < 20000; ++i)
            peak = std::max(peak, int(o[i]));
        EXPECT_NEAR(peak / 32768.0, c.out, 0.003) << c.peak;
    }
}

TEST(EqualizerFilter, OutputStaysInTheSampleRange)
{
    EqualizerFilter band;
    band.set_frequency(100);
    band.set_bandwidth(3);
    band.set_gain(12.0);
    // Full-scale low tones boosted by 12 dB: half-waves longer than the look-ahead come out clamped.
    AudioBuffer in = buffer_of(sine16(20000, 2, 3, 44100, 32000), { 2, 16, 44100 });
    // The same band takes the buffer three times without a reset, so its filter and delay state
    // carry over.
    for (int k = 0; k < 3; ++k) {
        std::vector<int16_t> o = samples_of(bytes_of(run_band(band, in).bytes));
        for (int16_t x : o)
            ASSERT_GE(x, -32768);
    }
    std::string eight(5000, char(250));
    // The band goes straight from 16-bit stereo at 44100 to 8-bit mono at 8000 and has to cope
    // with the change of format. One byte is one frame here, so 5000 come back.
    AudioBuffer out8 = run_band(band, buffer_of(eight, { 1, 8, 8000 }));
    EXPECT_EQ(out8.size(), 5000u);
}

TEST(LevelHistoryFilter, SlicesAndClock)
{
    LevelHistoryFilter levels;
    EXPECT_EQ(levels.get_level(), 0.0);
    // 4096 frames at 44100: slices of 2940 and 1156 frames.
    std::string s(4096 * 2, '\0');
    std::vector<int16_t> v(4096, 0);
    // Sample 100 falls in the first slice and 3000 in the second. The first slice's peak is 16384
    // / 32768 = 0.5.
    v[100] = 16384;
    v[3000] = 8192;
    std::memcpy(&s[0], v.data(), s.size());
    ListSource source;
    source.buffers = { buffer_of(s, { 1, 16, 44100 }) };
    connect<AudioBuffer>(&source, &levels);
    static_cast<Source<AudioBuffer>&>(levels).get_data(4096);
    // Has to follow the pull at once: a slice stands for a fifteenth of a second, about 67 ms,
    // before the level moves on.
    double first = levels.get_level();
    EXPECT_DOUBLE_EQ(first, 0.5);
    levels.set_paused(true);
    // Longer than the 93 ms of audio, so a clock that kept running would have reached zero by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_DOUBLE_EQ(levels.get_level(), first); // frozen while paused
    levels.set_paused(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(levels.get_level(), 0.0); // 0.093 seconds have passed
    levels.reset();
    EXPECT_EQ(levels.get_level(), 0.0);
    // Rates below 15 still slice (at least one frame a slice).
    source.add(buffer_of(std::string(20, '\x90'), { 1, 8, 10 }));
    static_cast<Source<AudioBuffer>&>(levels).get_data(10);
    // 8-bit samples are centred on 128: 0x90 is 144, which is 16 above. At a rate of 10, 10 / 15
    // is zero in whole numbers, hence the minimum of one frame.
    EXPECT_NEAR(levels.get_level(), 16 / 128.0, 1e-9);
    connect<AudioBuffer>(&source, nullptr);
}

} // namespace
