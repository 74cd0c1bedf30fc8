// The Ogg Vorbis reader against oggdec, its request limit, seeking and the files it refuses.
#include "audio/file_reader_vorbis.h"

#include "codec_test_support.h"

#include <gtest/gtest.h>

using namespace audio_test;
using namespace codec_test;

namespace {

TEST(VorbisReader, DecodesLikeOggdec)
{
    struct Case {
        const char* file;
        int channels, rate;
    };
    for (const Case& c : { Case { "vorbis44", 2, 44100 }, Case { "vorbis22", 1, 22050 } }) {
        FileReaderVorbis reader(device_path(fixture(std::string(c.file) + ".ogg")));
        ASSERT_TRUE(reader.is_open()) << c.file;
        EXPECT_EQ(reader.channels(), c.channels);
        EXPECT_EQ(reader.rate(), c.rate);
        EXPECT_EQ(reader.bits(), 16);
        // The average over the whole file: its bytes over its duration.
        std::string ogg = read_host(host_path(fixture(std::string(c.file) + ".ogg")));
        EXPECT_NEAR(reader.bit_rate(), ogg.size() * 8.0 / reader.length_seconds(), 0.05 * reader.bit_rate());
        std::vector<int16_t> ref
            = samples_of(read_host(host_path(fixture(std::string(c.file) + ".ref.raw"))));
        EXPECT_EQ(reader.size(), int32_t(ref.size()) / c.channels);
        std::vector<int16_t> ours = samples_of(drain(reader));
        EXPECT_EQ(ours.size(), ref.size()) << c.file;
        Difference d = compare(ours, ref);
        EXPECT_LT(d.rms, 2.0) << c.file; // the integer decoder rounds differently
        EXPECT_LE(d.max, 16) << c.file;
        EXPECT_TRUE(reader.is_eof());
    }
}

TEST(VorbisReader, HandsOutAtMost8192FramesAndSeeksBySample)
{
    FileReaderVorbis reader(device_path(fixture("vorbis44.ogg")));
    ASSERT_TRUE(reader.is_open());
    AudioBuffer b = reader.get_data(10000);
    EXPECT_LE(b.frames(), 8192);
    EXPECT_GT(b.frames(), 0);
    EXPECT_EQ(reader.time_to_bytes(0.5), 22050);
    EXPECT_DOUBLE_EQ(reader.bytes_to_time(22050), 0.5);
    reader.seek(30000);
    EXPECT_EQ(reader.position(), 30000);
    std::vector<int16_t> ref = samples_of(read_host(host_path(fixture("vorbis44.ref.raw"))));
    std::vector<int16_t> after = samples_of(bytes_of(reader.get_data(1000).bytes));
    std::vector<int16_t> expected(ref.begin() + 60000, ref.begin() + 60000 + long(after.size()));
    EXPECT_LT(compare(after, expected).rms, 2.0);
    reader.seek(reader.size());
    EXPECT_TRUE(reader.is_eof());
    EXPECT_FALSE(reader.pump(10));
    EXPECT_TRUE(reader.pump(0));
}

TEST(VorbisReader, OtherFilesDoNotOpen)
{
    write_host(host_path("junk.ogg"), std::string(3000, 'x'));
    write_host(host_path("empty.ogg"), "");
    for (std::string name : { fixture("notvorbis.ogg"), fixture("cbr44.mp3"), std::string("junk.ogg"),
             std::string("empty.ogg"), std::string("missing.ogg") }) {
        FileReaderVorbis reader(device_path(name));
        EXPECT_FALSE(reader.is_open()) << name;
        EXPECT_TRUE(reader.is_eof());
        EXPECT_TRUE(reader.get_data(100).empty());
        EXPECT_FALSE(reader.pump(100));
    }
}

} // namespace
