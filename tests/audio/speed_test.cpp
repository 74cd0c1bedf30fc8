// The speed filter's resampling table, and the pitch-keeping stretch: pass-through, hold-back and doubling.
#include "audio/equalizer_filter.h"
#include "audio/speed_filter.h"
#include "audio/stretch_filter.h"

#include "codec_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace audio_test;
using namespace codec_test;

namespace {

std::string counting(int frames)
{
    std::string s;
    for (int i = 0; i < frames; ++i)
        s += le16(uint16_t(i));
    return s;
}

TEST(SpeedFilter, PicksTheNearestInputFrames)
{
    struct Step {
        int frames;
        std::vector<int> picked; // input frames of the outputs
        double after;
    };
    struct Case {
        double speed;
        std::vector<Step> steps;
    };
    std::vector<int> every_second, doubled;
    for (int i = 0; i < 1000; i += 2)
        every_second.push_back(i);
    for (int i = 0; i < 1999; ++i)
        doubled.push_back(i / 2);
    const Case cases[] = {
        { 2.0, { { 1000, every_second, 0.0 } } },
        { 0.5, { { 1000, doubled, -0.5 } } },
        // The phase carries over: a second buffer starts half a frame in.
        { 1.5, { { 10, { 0, 1, 3, 4, 6, 7, 9 }, 0.5 }, { 10, { 0, 2, 3, 5, 6, 8 }, -0.5 } } },
        // A buffer that lies wholly before the next output frame gives nothing and moves the phase.
        { 4.0, { { 2, { 0 }, 2.0 }, { 1, {}, 1.0 }, { 3, { 1 }, 2.0 } } },
    };
    for (const Case& c : cases) {
        SpeedFilter f;
        f.set_speed(c.speed);
        for (const Step& step : c.steps) {
            AudioBuffer out = f.process(buffer_of(counting(step.frames), { 1, 16, 8000 }));
            std::vector<int16_t> o = samples_of(bytes_of(out.bytes));
            EXPECT_EQ(std::vector<int>(o.begin(), o.end()), step.picked) << c.speed;
            EXPECT_NEAR(f.position(), step.after, 1e-12) << c.speed;
        }
    }
}

TEST(SpeedFilter, SettersAndPassCases)
{
    SpeedFilter f;
    EXPECT_FALSE(f.set_speed(1.0));
    AudioBuffer in = buffer_of(counting(100), { 1, 16, 8000 });
    EXPECT_EQ(f.process(in).bytes.data(), in.bytes.data());
    EXPECT_TRUE(f.set_speed(2.0));
    f.process(buffer_of(counting(3), { 1, 16, 8000 }));
    EXPECT_NE(f.position(), 0.0);
    EXPECT_FALSE(f.set_speed(2.0));
    EXPECT_NE(f.position(), 0.0);
    EXPECT_TRUE(f.set_speed(0.0));
    EXPECT_TRUE(f.process(in).empty());
    EXPECT_EQ(f.position(), 0.0);
    // A pull asks upstream for the frames the speed needs and returns what they give.
    f.set_speed(1.25);
    ListSource source;
    source.buffers = { buffer_of(counting(5000), { 1, 16, 8000 }) };
    connect<AudioBuffer>(&source, &f);
    AudioBuffer out = f.get_data(4000);
    EXPECT_EQ(out.frames(), 4000);
    EXPECT_TRUE(f.get_data(4000).empty());
    connect<AudioBuffer>(&source, nullptr);
}

std::string stretch_all(StretchFilter& f, const std::string& in, AudioFormat format, int piece = 1000)
{
    ListSource source;
    int bytes = piece * format.frame_bytes();
    for (size_t at = 0; at < in.size(); at += size_t(bytes))
        source.buffers.push_back(buffer_of(in.substr(at, size_t(bytes)), format));
    connect<AudioBuffer>(&source, &f);
    std::string all;
    for (;;) {
        AudioBuffer b = f.get_data(512);
        if (b.empty())
            break;
        all += bytes_of(b.bytes);
    }
    connect<AudioBuffer>(&source, nullptr);
    return all;
}

std::string sine(int frames, double hz, int rate, int channels = 1)
{
    std::string s;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s += le16(uint16_t(int16_t(10000 * std::sin(2 * M_PI * hz * i / rate))));
    return s;
}

TEST(StretchFilter, FactorOnePassesAfterABlockHasGathered)
{
    StretchFilter f;
    ListSource source;
    for (int i = 0; i < 8; ++i)
        source.buffers.push_back(buffer_of(counting(1000), { 1, 16, 8000 })); // 2000 bytes each
    connect<AudioBuffer>(&source, &f);
    AudioBuffer first = f.get_data(100000);
    EXPECT_EQ(source.pulls(), 6); // more than 10000 bytes gathered
    EXPECT_EQ(first.size(), 12000u);
    connect<AudioBuffer>(&source, nullptr);
}

TEST(StretchFilter, DoublesA200HzSineKeepingItsPeriod)
{
    for (int factor : { 2, 3 }) {
        StretchFilter f;
        f.set_factor(factor);
        std::string in = sine(8000, 200, 8000);
        std::string out = stretch_all(f, in, { 1, 16, 8000 });
        EXPECT_EQ(out.size(), in.size() * size_t(factor));
        std::vector<int16_t> o = samples_of(out);
        // Mostly the same period: count rising zero crossings in the steady middle.
        int crossings = 0;
        size_t from = o.size() / 4, to = o.size() * 3 / 4;
        for (size_t i = from + 1; i < to; ++i)
            if (o[i - 1] < 0 && o[i] >= 0)
                ++crossings;
        double period = double(to - from) / crossings;
        EXPECT_NEAR(period, 40.0, 2.0) << factor;
    }
}

TEST(StretchFilter, EightBitAndStereoAreStretchedToo)
{
    StretchFilter f;
    f.set_factor(2);
    std::string stereo = sine(4000, 300, 8000, 2);
    EXPECT_EQ(stretch_all(f, stereo, { 2, 16, 8000 }).size(), stereo.size() * 2);
    StretchFilter g;
    g.set_factor(2);
    std::string eight;
    for (int i = 0; i < 6000; ++i)
        eight += char(128 + int(100 * std::sin(2 * M_PI * 250 * i / 8000)));
    EXPECT_EQ(stretch_all(g, eight, { 1, 8, 8000 }).size(), eight.size() * 2);
}

// Channels that differ only by dither must be spliced at the same places: the difference
// between them stays at the dither's size.
TEST(StretchFilter, StereoChannelsAreSplicedAlike)
{
    for (int factor : { 2, 3 }) {
        StretchFilter f;
        f.set_factor(factor);
        std::string in;
        uint32_t noise = 12345;
        for (int i = 0; i < 16000; ++i) {
            int16_t left = int16_t(3277 * std::sin(2 * M_PI * 220 * i / 8000));
            noise = noise * 1103515245u + 12345u;
            int16_t right = int16_t(left + int((noise >> 16) % 3) - 1);
            in += le16(uint16_t(left)) + le16(uint16_t(right));
        }
        std::vector<int16_t> o = samples_of(stretch_all(f, in, { 2, 16, 8000 }));
        ASSERT_EQ(o.size(), in.size() / 2 * size_t(factor));
        int worst = 0;
        for (size_t i = 0; i + 1 < o.size(); i += 2)
            worst = std::max(worst, std::abs(o[i] - o[i + 1]));
        EXPECT_LE(worst, 2) << factor;
    }
}

// The user-interface thread changes settings while the player thread pulls the chain.
TEST(PlaybackChain, SettersRaceWithThePullingThread)
{
    class Endless : public Source<AudioBuffer> {
    public:
        AudioBuffer get_data(int32_t) override
        {
            return buffer_of(sine(2000, 440, 22050, 2), { 2, 16, 22050 });
        }
    } source;
    EqualizerFilter band;
    band.set_frequency(1000);
    band.set_gain(3);
    SpeedFilter speed;
    StretchFilter stretch;
    LevelHistoryFilter levels;
    connect<AudioBuffer>(&source, &band);
    connect<AudioBuffer>(&band, &speed);
    connect<AudioBuffer>(&speed, &stretch);
    connect<AudioBuffer>(&stretch, &levels);
    std::atomic<bool> stop { false };
    std::thread player([&] {
        // A player waits for its device between pulls; without a pause the setters could starve
        // on the filter locks (they are not fair), most of all under a sanitizer.
        while (!stop) {
            static_cast<Source<AudioBuffer>&>(levels).get_data(4096);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    for (int i = 0; i < 300; ++i) {
        speed.set_speed(i % 2 ? 1.25 : 0.75);
        band.set_gain(i % 3);
        band.set_frequency(500 + i);
        stretch.set_factor(1 + i % 2);
        levels.set_paused(i % 2 == 0);
        levels.get_level();
    }
    stop = true;
    player.join();
    connect<AudioBuffer>(&source, nullptr);
    connect<AudioBuffer>(&band, nullptr);
    connect<AudioBuffer>(&speed, nullptr);
    connect<AudioBuffer>(&stretch, nullptr);
    EXPECT_GE(levels.get_level(), 0.0);
}

} // namespace
