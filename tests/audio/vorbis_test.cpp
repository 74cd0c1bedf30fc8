// The Ogg Vorbis reader against oggdec, its request limit, seeking and the files it refuses.
#include "audio/dynamics_filter.h"
#include "audio/file_reader_vorbis.h"
#include "audio/file_reader_wav.h"

#include "codec_test_support.h"

#include <gtest/gtest.h>

using namespace audio_test;
using namespace codec_test;

namespace {

// Reads the format figures first and drains the reader last, because the end-of-file check at the
// bottom holds only once every sample has been taken.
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
        // Times 8 turns bytes into bits. The tolerance is 5 percent of the rate the reader itself
        // reports.
        EXPECT_NEAR(reader.bit_rate(), ogg.size() * 8.0 / reader.length_seconds(), 0.05 * reader.bit_rate());
        std::vector<int16_t> ref
            = samples_of(read_host(host_path(fixture(std::string(c.file) + ".ref.raw"))));
        // size() counts frames, while ref holds single 16-bit samples, so a stereo reference of
        // 88200 samples must give 44100.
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
    // The request is above the cap on purpose. The check for more than 0 keeps an empty buffer
    // from passing as "at most 8192".
    AudioBuffer b = reader.get_data(10000);
    EXPECT_LE(b.frames(), 8192);
    EXPECT_GT(b.frames(), 0);
    // Despite its name the result is a frame number: 0.5 s at 44100 Hz is 22050, whatever the
    // channel count.
    EXPECT_EQ(reader.time_to_bytes(0.5), 22050);
    EXPECT_DOUBLE_EQ(reader.bytes_to_time(22050), 0.5);
    reader.seek(30000);
    EXPECT_EQ(reader.position(), 30000);
    std::vector<int16_t> ref = samples_of(read_host(host_path(fixture("vorbis44.ref.raw"))));
    std::vector<int16_t> after = samples_of(bytes_of(reader.get_data(1000).bytes));
    // The reference is interleaved stereo, so frame 30000 starts at sample 60000. The length comes
    // from what the reader returned, which may be less than 1000 frames; the reference must reach
    // that far.
    std::vector<int16_t> expected(ref.begin() + 60000, ref.begin() + 60000 + long(after.size()));
    EXPECT_LT(compare(after, expected).rms, 2.0);
    // Seeking to the size counts as the end at once, with no read in between. From there a pump of
    // 10 fails, but a pump of nothing still succeeds.
    reader.seek(reader.size());
    EXPECT_TRUE(reader.is_eof());
    EXPECT_FALSE(reader.pump(10));
    EXPECT_TRUE(reader.pump(0));
}

// Six channels with a tone only in the centre (second in Vorbis order, third in WAV order):
// the readers hand out two equal channels that a filter with a table does not silence.
TEST(Readers, MoreThanTwoChannelsAreMixedDownToTwo)
{
    std::string ogg = host_path("six.ogg");
    // synth puts the tone in all six channels, then remix scales five of them to zero and the
    // second to half, so the file keeps six channels.
    run("sox -n -c 6 -r 22050 '" + ogg
        + "' synth 0.5 sine 440 sine 440 sine 440 sine 440 sine 440 sine 440 "
          "remix 1v0 2v0.5 3v0 4v0 5v0 6v0 2>&1");
    std::string wav_data;
    // 11025 frames at 22050 Hz are half a second, the same length as the Ogg file.
    for (int i = 0; i < 11025; ++i)
        for (int c = 0; c < 6; ++c)
            wav_data += le16(uint16_t(int16_t(c == 2 ? 20000 * std::sin(2 * M_PI * 440 * i / 22050) : 0)));
    write_host(host_path("six.wav"), pcm_wav(6, 16, 22050, wav_data));
    FileReaderVorbis vorbis(device_path("six.ogg"));
    FileReaderPCM pcm(device_path("six.wav"));
    struct Case {
        const char* what;
        FileReader& reader;
        // Both references name the same object: one is used for its state and seeking, the other
        // to pull buffers and to connect the filter.
        Source<AudioBuffer>& source;
    };
    for (const Case& c : { Case { "vorbis", vorbis, vorbis }, Case { "pcm", pcm, pcm } }) {
        ASSERT_TRUE(c.reader.is_open()) << c.what;
        EXPECT_EQ(c.reader.channels(), 2) << c.what;
        AudioBuffer first = c.source.get_data(4096);
        EXPECT_EQ(first.format.channels, 2) << c.what;
        std::vector<int16_t> s = samples_of(bytes_of(first.bytes));
        // level is the loudest first-channel sample and apart the largest gap between the two
        // samples of one frame. Silence would give equal channels too, so both are needed.
        int apart = 0, level = 0;
        for (size_t i = 0; i + 1 < s.size(); i += 2) {
            level = std::max(level, std::abs(int(s[i])));
            apart = std::max(apart, std::abs(s[i] - s[i + 1]));
        }
        EXPECT_GT(level, 3000) << c.what;
        EXPECT_LE(apart, 3) << c.what; // the Vorbis file's other channels hold dither
        // The first buffer has already moved the reader on, so it goes back for the filter to get
        // the whole file.
        c.reader.seek(0);
        DynamicsFilter dynamics;
        dynamics.set_params(8, 0, 0);
        connect<AudioBuffer>(&c.source, &dynamics);
        std::string all;
        for (AudioBuffer b = dynamics.get_data(4096); !b.empty(); b = dynamics.get_data(4096)) {
            EXPECT_EQ(b.format.channels, 2) << c.what;
            all += bytes_of(b.bytes);
        }
        // The filter is destroyed at the end of this pass while the reader lives on, so the link
        // between them is cut first.
        connect<AudioBuffer>(&c.source, nullptr);
        std::vector<int16_t> o = samples_of(all);
        // Each input has about 11025 frames, which leaves roughly 1000 frames of slack.
        EXPECT_GE(o.size(), size_t(2 * 10000)) << c.what;
        int peak = 0;
        for (int16_t v : o)
            peak = std::max(peak, std::abs(int(v)));
        EXPECT_GT(peak, 3000) << c.what;
    }
}

TEST(VorbisReader, OtherFilesDoNotOpen)
{
    write_host(host_path("junk.ogg"), std::string(3000, 'x'));
    write_host(host_path("empty.ogg"), "");
    for (std::string name : { fixture("notvorbis.ogg"), fixture("cbr44.mp3"), std::string("junk.ogg"),
             std::string("empty.ogg"), std::string("missing.ogg") }) {
        // A reader that failed to open must still answer calls: it is at its end, gives empty
        // buffers and refuses to pump.
        FileReaderVorbis reader(device_path(name));
        EXPECT_FALSE(reader.is_open()) << name;
        EXPECT_TRUE(reader.is_eof());
        EXPECT_TRUE(reader.get_data(100).empty());
        EXPECT_FALSE(reader.pump(100));
    }
}

} // namespace
