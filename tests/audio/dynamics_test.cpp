// The dynamics filter: transfer tables, level lookup, de-clipping cases and the pull and push paths.
#include "audio/dynamics_filter.h"

#include "codec_test_support.h"

#include <gtest/gtest.h>

using namespace audio_test;
using namespace codec_test;

namespace {

// Drives the filter with computed tones and compares its table, gains and output with worked
// numbers. pull_through() is the shared pull path: it puts a list of buffers in front of the
// filter, reads until nothing more comes and unhooks the list, while tone() makes the input. The
// last test pushes through on_data() instead and collects what the filter releases.
std::string pull_through(DynamicsFilter& f, const std::vector<AudioBuffer>& in, int32_t n = 4096);
std::string tone(int frames, int channels, int rate, double amplitude, double hz = 300);

TEST(DynamicsFilter, BuildsTheTransferTable)
{
    struct Case {
        int curve, noise, limiter;
        std::vector<std::pair<int, int>> entries; // index, value
    };
    // With all parameters at 0, entry i holds i + 1. A limiter L leaves 257 - L in the top entry,
    // such as 249 for 8 and 129 for 128. Noise 8 forces entries 7 and 8 to 0, and entry 46 is back
    // at the identity.
    const Case cases[] = {
        { 0, 0, 0, { { 0, 1 }, { 127, 128 }, { 255, 256 } } },
        { 32, 0, 0, { { 0, 0 }, { 127, 221 } } },
        { 0, 0, 128, { { 254, 128 }, { 255, 129 } } },
        { 0, 0, 8, { { 255, 249 } } },
        { 0, 0, 32, { { 255, 225 } } },
        { 0, 8, 0, { { 7, 0 }, { 8, 0 }, { 46, 47 } } },
        { 300, 0, 0, { { 0, 1 }, { 255, 256 } } }, // out of range: nothing changes
        { 0, 257, 0, { { 0, 1 } } },
    };
    for (const Case& c : cases) {
        DynamicsFilter f;
        f.set_params(c.curve, c.noise, c.limiter);
        for (auto [i, v] : c.entries)
            EXPECT_EQ(f.table(i), v) << c.curve << "/" << c.noise << "/" << c.limiter << " entry " << i;
    }
}

TEST(DynamicsFilter, TakesAGivenTableOrTheIdentity)
{
    // Half level everywhere: a loud tone comes out at about half its peak; with no table the
    // audio passes bit for bit again.
    int32_t half[256];
    // Half of the identity's i + 1, rounded down: entry 0 becomes 0 and entry 255 becomes 128.
    for (int i = 0; i < 256; ++i)
        half[i] = (i + 1) / 2;
    std::string in = tone(22050, 1, 22050, 20000);
    DynamicsFilter f;
    f.set_table(half);
    EXPECT_EQ(f.table(0), 0);
    EXPECT_EQ(f.table(255), 128);
    std::vector<int16_t> o = samples_of(pull_through(f, { buffer_of(in, { 1, 16, 22050 }) }));
    ASSERT_EQ(o.size(), in.size() / 2);
    int peak = 0;
    for (size_t i = 2205; i < 20000; ++i)
        peak = std::max(peak, std::abs(int(o[i])));
    EXPECT_NEAR(peak, 10000, 200);
    f.set_table(nullptr);
    EXPECT_EQ(f.table(255), 256);
    EXPECT_EQ(pull_through(f, { buffer_of(in, { 1, 16, 22050 }) }), in);
}

TEST(DynamicsFilter, LooksUpLevelsAndGains)
{
    DynamicsFilter f;
    EXPECT_EQ(f.lookup(32767), int64_t(32767) * 16384);
    // A gain of 16384 means unchanged, since a sample is multiplied by the gain and divided by
    // 16384.
    EXPECT_EQ(f.gain(32767), 16384);
    EXPECT_EQ(f.lookup(-32768), int64_t(32768) * 16384);
    EXPECT_EQ(f.gain(0), 0);
    f.set_params(0, 0, 128);
    // The top entry 129 gives 129 × 128 - 1 = 16511. Divided by 32767, the scaled level is
    // 8255.75, cut to a gain of 8255, and applying that gain yields 16509 instead of 16511.
    EXPECT_EQ(f.lookup(32767), int64_t(16511) * 16384);
    EXPECT_EQ(f.gain(32767), 8255);
    EXPECT_EQ(int64_t(32767) * f.gain(32767) / 16384, 16509);
}

TEST(DynamicsFilter, RebuildsClippedRuns)
{
    struct Case {
        std::vector<int32_t> in, out;
    };
    // Five clipped samples are rebuilt into a crest of 32765, and the neighbours are lowered by a
    // common factor of about 0.906 to make room, such as 26000 to 23565. Runs of two and three
    // stay as they are. Negative peaks mirror the positive result to within 2.
    const Case cases[] = {
        { { 20000, 26000, 32767, 32767, 32767, 32767, 32767, 26000, 20000 },
            { 18127, 23565, 26631, 30721, 32765, 31743, 28676, 23565, 18127 } },
        { { 24000, 28000, 32767, 32767, 32767, 28000, 24000 },
            { 24000, 28000, 32767, 32767, 32767, 28000, 24000 } },
        { { 24000, 28000, 32767, 32767, 28000, 24000 }, { 24000, 28000, 32767, 32767, 28000, 24000 } },
        { { -20000, -26000, -32768, -32768, -32768, -32768, -32768, -26000, -20000 },
            { -18127, -23565, -26632, -30722, -32767, -31744, -28677, -23565, -18127 } },
        { { 32767, 32767, 32767 }, { 32767, 32767, 32767 } }, // nothing around to estimate from
    };
    for (const Case& c : cases) {
        std::vector<int32_t> s = c.in;
        DynamicsFilter::declip(s.data(), int32_t(s.size()));
        EXPECT_EQ(s, c.out);
    }
}

std::string pull_through(DynamicsFilter& f, const std::vector<AudioBuffer>& in, int32_t n)
{
    ListSource source;
    source.buffers = in;
    connect<AudioBuffer>(&source, &f);
    std::string all;
    for (;;) {
        AudioBuffer b = f.get_data(n);
        if (b.empty())
            break;
        all += bytes_of(b.bytes);
    }
    // The source is local, so the filter is unhooked before it goes out of scope; a test can then
    // run the same filter again.
    connect<AudioBuffer>(&source, nullptr);
    return all;
}

std::string tone(int frames, int channels, int rate, double amplitude, double hz)
{
    std::string s;
    // Frames are interleaved, and channel c is shifted by c radians so that the channels differ
    // and a swap would show. The amplitude has to stay within 16 bits.
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s += le16(uint16_t(int16_t(amplitude * std::sin(2 * M_PI * hz * i / rate + c))));
    return s;
}

TEST(DynamicsFilter, IdentityPassesBitForBitAndSilenceStaysSilent)
{
    std::string in = tone(20000, 2, 22050, 20000);
    DynamicsFilter f;
    f.set_params(0, 0, 0);
    EXPECT_EQ(pull_through(f, { buffer_of(in, { 2, 16, 22050 }) }), in);
    DynamicsFilter g;
    g.set_params(32, 0, 0);
    std::string silence(2 * 30000, '\0');
    EXPECT_EQ(pull_through(g, { buffer_of(silence, { 1, 16, 22050 }) }), silence);
}

TEST(DynamicsFilter, KeepsEverySampleAndShapesLevels)
{
    // Loud then quiet tone through the limiter: every sample comes out (the tail included), the
    // loud part lowered.
    struct Case {
        int channels, bits, rate;
    };
    for (Case c : { Case { 1, 16, 22050 }, Case { 2, 16, 44100 }, Case { 1, 8, 8000 } }) {
        std::string in;
        if (c.bits == 16) {
            in = tone(c.rate, c.channels, c.rate, 30000) + tone(c.rate / 2, c.channels, c.rate, 3000);
        } else {
            // 8-bit samples are unsigned around 128, so a swing of 120 stays between 8 and 248.
            for (int i = 0; i < c.rate; ++i)
                in += char(128 + int(120 * std::sin(2 * M_PI * 300 * i / c.rate)));
        }
        DynamicsFilter f;
        f.set_params(0, 0, 128);
        std::string out = pull_through(f, { buffer_of(in, { c.channels, c.bits, c.rate }) });
        ASSERT_EQ(out.size(), in.size()) << c.rate;
        if (c.bits == 16) {
            std::vector<int16_t> o = samples_of(out);
            int peak = 0;
            // The window from 0.2 to 0.5 seconds lies inside the loud first second, away from the
            // start and from the quiet part.
            for (size_t i = size_t(c.rate / 5 * c.channels); i < size_t(c.rate / 2 * c.channels); ++i)
                peak = std::max(peak, std::abs(int(o[i])));
            EXPECT_LT(peak, 20000) << c.rate;
            EXPECT_GT(peak, 10000) << c.rate;
        }
    }
}

TEST(DynamicsFilter, PushPathAndFormatChangeKeepTheAudio)
{
    DynamicsFilter f;
    f.set_params(8, 8, 8);
    Collector<AudioBuffer> out;
    // The filter is both a consumer and a source, and the cast names the side that connect() is to
    // use.
    connect<AudioBuffer>(static_cast<Source<AudioBuffer>*>(&f), &out);
    std::string a = tone(22050, 1, 22050, 20000);
    std::string b = tone(11025, 2, 11025, 20000);
    f.on_data(buffer_of(a, { 1, 16, 22050 }));
    f.on_data(buffer_of(b, { 2, 16, 11025 }));
    size_t first = 0;
    for (const AudioBuffer& x : out.received)
        if (x.format.rate == 22050)
            first += x.size();
    EXPECT_EQ(first, a.size()); // released whole at the format change
    // The collector is declared after the filter and destroyed first, so the link is cut while
    // both still exist.
    connect<AudioBuffer>(static_cast<Source<AudioBuffer>*>(&f), nullptr);
}

} // namespace
