// The speed filter's resampling table, and the pitch-keeping stretch: pass-through, hold-back and doubling.
#include "audio/speed_filter.h"
#include "audio/stretch_filter.h"

#include "codec_test_support.h"

#include <gtest/gtest.h>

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
    struct Case {
        double speed, position;
        int frames;
        std::vector<int> first; // input frames of the first outputs
        size_t count;
        double after;
    };
    const Case cases[] = {
        { 2.0, 0, 1000, { 0, 2, 4, 6 }, 500, 0.0 },
        { 0.5, 0, 1000, { 0, 0, 1, 1, 2 }, 1999, -0.5 },
        { 1.5, 0.75, 10, { 0, 2, 3, 5, 6, 8 }, 6, -0.25 },
    };
    for (const Case& c : cases) {
        SpeedFilter f;
        f.set_speed(c.speed);
        if (c.position != 0) {
            // Reach the phase by a first buffer: at 1.5 a buffer of 3 frames leaves 0.75 behind... so
            // step the phase explicitly through a buffer of the needed length.
            f.process(buffer_of(counting(2), { 1, 16, 8000 })); // 2 − 0 − 1 = 1 → z 0, phase 1.5 − 2 = −0.5
            f.process(buffer_of(counting(1), { 1, 16, 8000 })); // z 0 (1 + 0.5 − 1)/1.5 → 0, phase 0.5 + 0.5 ... 
        }
        if (c.position != 0)
            ASSERT_NEAR(f.position(), c.position, 1e-12);
        AudioBuffer out = f.process(buffer_of(counting(c.frames), { 1, 16, 8000 }));
        std::vector<int16_t> o = samples_of(bytes_of(out.bytes));
        ASSERT_EQ(o.size(), c.count);
        for (size_t i = 0; i < c.first.size(); ++i)
            EXPECT_EQ(o[i], c.first[i]) << c.speed << " " << i;
        EXPECT_NEAR(f.position(), c.after, 1e-12);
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

} // namespace
