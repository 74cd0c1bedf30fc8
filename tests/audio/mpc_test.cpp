// The Musepack reader against ffmpeg's decoder, its sample conversion, pending frame and refusals.
#include "audio/file_reader_mpc.h"

#include "codec_test_support.h"

#include <gtest/gtest.h>

#include <limits>

using namespace audio_test;
using namespace codec_test;

namespace {

TEST(MpcReader, ConvertsFloatSamplesWithRoundingAndLimits)
{
    struct Case {
        float in;
        int16_t out;
    };
    // Samples are scaled by 32768, so 1.0 would become 32768 and has to be limited. Limits and the
    // NaN case must be settled before the conversion to an integer, because C++ leaves converting
    // NaN or an out-of-range float undefined.
    const Case cases[] = {
        { 0.0f, 0 },
        { 1.0f, 32767 }, // full scale is limited to the largest value
        { 1.5f, 32767 },
        { -1.0f, -32768 },
        { -1.0001f, -32768 },
        { -3.0f, -32768 },
        { 1.0f / 32768.0f, 1 },
        { 0.4f / 32768.0f, 0 }, // rounded, not truncated
        { 0.6f / 32768.0f, 1 },
        { -0.6f / 32768.0f, -1 },
        { std::numeric_limits<float>::quiet_NaN(), 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileReaderMPC::to_int16(c.in), c.out) << c.in;
}

TEST(MpcReader, DecodesLikeFfmpeg)
{
    FileReaderMPC reader(device_path(fixture("mpc44.mpc")));
    ASSERT_TRUE(reader.is_open());
    EXPECT_EQ(reader.channels(), 2);
    EXPECT_EQ(reader.rate(), 44100);
    EXPECT_GT(reader.bit_rate(), 0);
    std::vector<int16_t> ref = samples_of(read_host(host_path(fixture("mpc44.ref.raw"))));
    std::vector<int16_t> ours = samples_of(drain(reader));
    // 4608 interleaved samples, two stereo frames of 1152.
    EXPECT_LE(std::labs(long(ours.size()) - long(ref.size())), 1152L * 2 * 2);
    // Align by the best offset of up to two frames (the decoders trim the start differently).
    Difference best;
    // Larger than real differences between 16-bit samples, so the first offset tried replaces it.
    best.rms = 1e9;
    // Steps of 2 keep left against left; an odd offset would compare opposite channels.
    for (long offset = -2 * 1152 * 2; offset <= 2 * 1152 * 2; offset += 2) {
        Difference d = compare(ours, ref, offset);
        if (d.rms < best.rms)
            best = d;
        // Close enough to be the right alignment, which saves trying the rest of up to 4609
        // offsets.
        if (d.rms < 1.0)
            break;
    }
    EXPECT_LT(best.rms, 2.0);
    EXPECT_LE(best.max, 16);
    EXPECT_TRUE(reader.is_eof());
}

TEST(MpcReader, KeepsTheRestOfADecodedFrameForTheNextCalls)
{
    FileReaderMPC reader(device_path(fixture("mpc44.mpc")));
    ASSERT_TRUE(reader.is_open());
    AudioBuffer first = reader.get_data(100);
    EXPECT_EQ(first.frames(), 100);
    // The position counts decoded sample frames, including those not yet handed out.
    int32_t counted = reader.position();
    EXPECT_GT(counted, 100); // the whole frame is counted
    int32_t handed = 100;
    while (handed < counted) {
        // The last call may return fewer than 100: with 1152 counted, eleven calls give 1100 and
        // the twelfth gives 52 rather than decoding on.
        AudioBuffer next = reader.get_data(100);
        ASSERT_FALSE(next.empty());
        handed += next.frames();
        EXPECT_EQ(reader.position(), counted); // no decoding while the frame lasts
    }
    EXPECT_EQ(handed, counted);
    // Despite the name, the result is in sample frames: 0.5 * 44100.
    EXPECT_EQ(reader.time_to_bytes(0.5), 22050);
    reader.seek(44100);
    EXPECT_EQ(reader.position(), 44100);
    EXPECT_FALSE(reader.get_data(10).empty());
}

TEST(MpcReader, OtherFilesDoNotOpen)
{
    // The signature is right but no valid stream follows, so matching the first four bytes must
    // not be enough. The next file carries the older signature, which is refused too.
    write_host(host_path("junk.mpc"), "MPCKjunkjunkjunk" + std::string(3000, '\x55'));
    write_host(host_path("sv7.mpc"), "MP+\x07" + std::string(3000, '\0'));
    write_host(host_path("empty.mpc"), "");
    for (std::string name : { fixture("vorbis44.ogg"), fixture("cbr44.mp3"), std::string("junk.mpc"),
             std::string("sv7.mpc"), std::string("empty.mpc"), std::string("missing.mpc") }) {
        // A refused reader stays usable: it reports its end, returns empty buffers and declines to
        // pump.
        FileReaderMPC reader(device_path(name));
        EXPECT_FALSE(reader.is_open()) << name;
        EXPECT_TRUE(reader.is_eof());
        EXPECT_TRUE(reader.get_data(100).empty());
        EXPECT_FALSE(reader.pump(100));
    }
}

} // namespace
