// MP3 frame headers, the frame reader, libmad decoding against mpg123, and LAME encoding with the MP3 writer.
#include "audio/decoder_mp3.h"
#include "audio/file_reader_mp3.h"
#include "audio/file_reader_wav.h"
#include "audio/file_writer_mp3.h"

#include "codec_test_support.h"

#include <gtest/gtest.h>

#include <set>

using namespace audio_test;
using namespace codec_test;

namespace {

struct HeaderCase {
    uint8_t bytes[4];
    bool valid;
    // Filled in the order version, layer, channels, rate, bitrate, frame_length,
    // samples_per_frame. Version 3 stands for MPEG-2.5 and bitrate is in kbit/s. Refused headers
    // leave it empty because it is not compared for them.
    Mp3Header expected;
};

TEST(Mp3Header, ParsesAndRefusesHeaders)
{
    const HeaderCase cases[] = {
        { { 0xFF, 0xFB, 0x90, 0x64 }, true, { 1, 3, 2, 44100, 128, 417, 1152 } },
        { { 0xFF, 0xFB, 0x92, 0x64 }, true, { 1, 3, 2, 44100, 128, 418, 1152 } },
        { { 0xFF, 0xFB, 0x90, 0xC4 }, true, { 1, 3, 1, 44100, 128, 417, 1152 } },
        { { 0xFF, 0xF3, 0x84, 0x64 }, true, { 2, 3, 2, 24000, 64, 192, 576 } },
        { { 0xFF, 0xF5, 0x84, 0x64 }, true, { 2, 2, 2, 24000, 64, 384, 1152 } },
        { { 0xFF, 0xE3, 0x88, 0xC4 }, true, { 3, 3, 1, 8000, 64, 576, 576 } },
        { { 0xFF, 0xFF, 0xE0, 0x00 }, true, { 1, 1, 2, 44100, 448, 484, 384 } },
        { { 0xFF, 0xFB, 0x00, 0x64 }, false, {} }, // free format
        { { 0xFF, 0xFB, 0xF0, 0x64 }, false, {} }, // bit-rate index 15
        { { 0xFF, 0xFB, 0x9C, 0x64 }, false, {} }, // rate index 3
        { { 0xFF, 0xF9, 0x90, 0x64 }, false, {} }, // layer bits 0
        { { 0xFF, 0xDB, 0x90, 0x64 }, false, {} }, // sync bits incomplete
    };
    for (const HeaderCase& c : cases) {
        // A fresh header for each case keeps values left by an earlier case from passing as this
        // one's result.
        Mp3Header h;
        ASSERT_EQ(parse_mp3_header(c.bytes, h), c.valid) << int(c.bytes[1]) << " " << int(c.bytes[2]);
        if (!c.valid)
            continue;
        EXPECT_EQ(h.version, c.expected.version);
        EXPECT_EQ(h.layer, c.expected.layer);
        EXPECT_EQ(h.channels, c.expected.channels);
        EXPECT_EQ(h.rate, c.expected.rate);
        EXPECT_EQ(h.bitrate, c.expected.bitrate);
        EXPECT_EQ(h.frame_length, c.expected.frame_length);
        EXPECT_EQ(h.samples_per_frame, c.expected.samples_per_frame);
    }
}

TEST(Mp3FrameDecoder, CarriesTheRoundingAndLimitErrorIntoTheNextSample)
{
    // Full scale is 1 << 28, which is 32768 of these steps and so one more than the largest 16-bit
    // value.
    const int32_t one = 1 << 13; // one 16-bit step in 28 fractional bits
    struct Case {
        std::vector<int32_t> in;
        std::vector<int16_t> out;
    };
    // Each output is the input plus the carried error, rounded down and limited; what was cut off
    // is carried on. In the first case 32771 steps give 32767 and leave 4 for the next sample. In
    // the last, -1 rounds down to a whole step of -1 and leaves 8191/8192 of a step, which is
    // still 0 after the next input; rounding toward zero would give 0 first.
    const Case cases[] = {
        { { (1 << 28) + 3 * one, 0 }, { 32767, 4 } }, // excess above full scale moves on
        { { -(1 << 28) - one, 0 }, { -32768, -1 } },
        { { one / 2, one / 2 }, { 0, 1 } }, // half steps add up
        { { -1, 0 }, { -1, 0 } },
    };
    for (const Case& c : cases) {
        std::vector<int16_t> out(c.in.size());
        Mp3FrameDecoder::convert(c.in.data(), int(c.in.size()), out.data(), 1);
        EXPECT_EQ(out, c.out);
    }
}

// Decodes a whole file by letting drain pull from the decoder, which pulls frames from the file.
// The checks here are EXPECT, since gtest's ASSERT macros cannot be used in a function that
// returns a value.
std::string decode_file(const std::string& name)
{
    FileMP3 file(device_path(name));
    EXPECT_TRUE(file.is_open()) << name;
    DecoderMP3 decoder;
    connect<Mp3FrameBuffer>(&file, &decoder);
    std::string pcm = drain(decoder);
    // The decoder is declared after the file and so destroyed before it; the link is undone while
    // both ends still exist.
    connect<Mp3FrameBuffer>(&file, nullptr);
    return pcm;
}

TEST(Mp3Decoding, MatchesMpg123OnEveryKindOfFile)
{
    struct Case {
        const char* file;
        int channels, rate;
    };
    const Case cases[] = { { "cbr44.mp3", 2, 44100 }, { "vbr44.mp3", 2, 44100 }, { "mpeg2_22.mp3", 1, 22050 },
        { "mpeg2_24.mp3", 2, 24000 }, { "mpeg25_11.mp3", 1, 11025 }, { "mpeg25_8.mp3", 1, 8000 },
        { "layer2_48.mp2", 2, 48000 } };
    for (const Case& c : cases) {
        std::string name = fixture(c.file);
        // This reader only serves the header checks; decode_file opens the file again and starts
        // from its beginning.
        FileMP3 file(device_path(name));
        ASSERT_TRUE(file.is_open()) << c.file;
        EXPECT_EQ(file.channels(), c.channels) << c.file;
        EXPECT_EQ(file.rate(), c.rate) << c.file;
        std::vector<int16_t> ours = samples_of(decode_file(name));
        // The reference shares the name up to the first dot: layer2_48.mp2 is compared with
        // layer2_48.ref.raw.
        std::string base = std::string(c.file).substr(0, std::string(c.file).find('.'));
        std::vector<int16_t> ref = samples_of(read_host(host_path(fixture(base + ".ref.raw"))));
        ASSERT_FALSE(ref.empty());
        Difference d = compare(ours, ref);
        // Sizes count interleaved samples, so the allowance is 1152 per channel, 2304 for stereo.
        // The subtraction is done in signed long because either side may be the longer one.
        EXPECT_LE(std::labs(long(ours.size()) - long(ref.size())), long(1152 * c.channels)) << c.file;
        EXPECT_LT(d.rms, 2.0) << c.file;
        EXPECT_LE(d.max, 64) << c.file;
    }
}

TEST(Mp3Reader, FindsTheFirstFrameBehindOtherData)
{
    std::string plain = decode_file(fixture("cbr44.mp3"));
    std::string behind = decode_file(fixture("junk_cbr44.mp3"));
    EXPECT_EQ(plain.size(), behind.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print both PCM strings; the size
    // check before it already shows a difference in length.
    EXPECT_TRUE(plain == behind);
}

TEST(Mp3Reader, MeasuresPositionsByTheAverageBitRate)
{
    FileMP3 file(device_path(fixture("cbr44.mp3")));
    ASSERT_TRUE(file.is_open());
    // 128000 bits per second are 16000 bytes per second, which makes half a second 8000 bytes and
    // 16000 bytes one second.
    EXPECT_EQ(file.bit_rate(), 128000);
    EXPECT_EQ(file.time_to_bytes(0.5), 8000);
    EXPECT_DOUBLE_EQ(file.bytes_to_time(16000), 1.0);
    EXPECT_EQ(file.size(), int32_t(read_host(host_path(fixture("cbr44.mp3"))).size()));
    // Seeks outside the file are limited to its two ends instead of being refused. At the end a
    // read yields an empty buffer, and the later seek to 1000 must make reading possible again.
    file.seek(-5);
    EXPECT_EQ(file.position(), 0);
    file.seek(file.size() + 100);
    EXPECT_EQ(file.position(), file.size());
    EXPECT_TRUE(file.is_eof());
    EXPECT_EQ(file.get_data(1).size(), 0u);
    // A seek lands on the first frame at or after the byte asked for.
    file.seek(1000);
    Mp3FrameBuffer frame = file.get_data(1);
    ASSERT_GT(frame.size(), 0u);
    // The position has already moved past the returned frame, so subtracting its length gives the
    // byte where the frame began.
    EXPECT_GE(file.position() - frame.count, 1000);
    Mp3Header h;
    EXPECT_TRUE(parse_mp3_header(frame.bytes.data(), h));
    // Asking for a single byte still returns one complete frame; count is the frame's length,
    // while the buffer behind it may be larger.
    EXPECT_EQ(frame.count, h.frame_length);
}

// Files with lame's tag frame (Xing for VBR, "Info" for CBR) and one whose tag is a VBRI header:
// the length comes from the frame count, and the tag frame is not decoded as silence.
TEST(Mp3Reader, TagFramesGiveTheLengthAndAreNotDecoded)
{
    std::string src = host_path("sweep12.wav");
    run("sox -n -r 44100 -c 2 '" + src + "' synth 12 sine 300-3000 vol 0.5 2>&1");
    run("lame --quiet -V 6 '" + src + "' '" + host_path("xing.mp3") + "' 2>&1");
    run("lame --quiet -b 128 '" + src + "' '" + host_path("info.mp3") + "' 2>&1");
    // The VBRI header sits 32 bytes after the frame header, where the Xing tag of MPEG-1 stereo is.
    std::string vbri = read_host(host_path("xing.mp3"));
    // The offset is 4 header bytes plus 32 bytes of side information. Everything patched below
    // relies on it, so the case stops here if the tag lies elsewhere.
    ASSERT_EQ(vbri.substr(36, 4), "Xing");
    // The frame count is stored with its highest byte first. Each char goes through uint8_t
    // because a negative char would otherwise be sign-extended and spoil the higher bits.
    uint32_t frames = uint32_t(uint8_t(vbri[44])) << 24 | uint32_t(uint8_t(vbri[45])) << 16
        | uint32_t(uint8_t(vbri[46])) << 8 | uint32_t(uint8_t(vbri[47]));
    // The explicit length of 6 is needed because the literal starts with a zero byte. With the 4
    // zero bytes after it, the frame count begins at byte 14 of the header.
    std::string header = "VBRI" + std::string("\0\1\0\0\0\x4b", 6) + std::string(4, '\0');
    for (int shift : { 24, 16, 8, 0 })
        header += char((frames >> shift) & 0xFF);
    header += std::string(8, '\0');
    // The header is 26 bytes and replaces exactly 26, so the file keeps its size and the audio
    // frames stay where they were. That is why this file must decode to the same length as
    // xing.mp3.
    vbri.replace(36, header.size(), header);
    write_host(host_path("vbri.mp3"), vbri);
    for (const char* name : { "xing.mp3", "info.mp3", "vbri.mp3" }) {
        // With gapless trimming off, mpg123 keeps the encoder's delay and padding, as the reader's
        // frame count does.
        std::string ref = run("mpg123 -q --no-gapless -e s16 -s '" + host_path(name) + "' | wc -c");
        // Four bytes make one stereo 16-bit frame, so 12 seconds are about 2116800 bytes.
        double ref_seconds = std::stod(ref) / 4 / 44100;
        ASSERT_NEAR(ref_seconds, 12.0, 0.1) << name;
        FileMP3 file(device_path(name));
        ASSERT_TRUE(file.is_open()) << name;
        // The tolerance is a little more than one frame, 1152 / 44100 = 0.026 seconds.
        EXPECT_NEAR(file.length_seconds(), ref_seconds, 0.03) << name;
        // The way back is not exact because a position is a whole number of bytes.
        EXPECT_NEAR(file.bytes_to_time(file.time_to_bytes(5.0)), 5.0, 0.001) << name;
        if (std::string(name) != "vbri.mp3") // mpg123 decodes a VBRI frame as silence
            EXPECT_EQ(decode_file(name).size(), size_t(std::stol(ref))) << name;
        else
            EXPECT_EQ(decode_file(name).size(), decode_file("xing.mp3").size());
    }
}

TEST(Mp3Reader, VariableBitRateAverageLiesBetweenItsFrames)
{
    FileMP3 file(device_path(fixture("vbr44.mp3")));
    ASSERT_TRUE(file.is_open());
    // These are the lowest and highest bit rates an MPEG-1 layer III frame can name, so an average
    // outside them cannot come from the frames.
    EXPECT_GE(file.bit_rate(), 32000);
    EXPECT_LE(file.bit_rate(), 320000);
}

TEST(Mp3Reader, EmptyFilesOpenAtTheirEndAndOtherBytesDoNotOpen)
{
    write_host(host_path("empty.mp3"), "");
    // An empty file counts as open but at its end, with no format known; a file that does not
    // exist fails to open instead.
    FileMP3 empty(device_path("empty.mp3"));
    EXPECT_TRUE(empty.is_open());
    EXPECT_TRUE(empty.is_eof());
    EXPECT_EQ(empty.channels(), 0);
    EXPECT_EQ(empty.rate(), 0);
    EXPECT_EQ(empty.get_data(1).size(), 0u);

    std::string noise;
    uint32_t x = 12345;
    for (int i = 0; i < 300000; ++i) {
        // Unsigned arithmetic wraps, so the sequence is the same in every run. Among 300000 such
        // bytes the eleven sync bits turn up by chance about 146 times, so sync bits alone must
        // not be enough to open a file.
        x = x * 1103515245u + 12345u;
        noise += char(x >> 24);
    }
    // In order: too short for a header, sync bits at every byte but bit-rate index 15, chance sync
    // patterns, and well-formed audio of another format.
    const std::string refused[]
        = { "abc", std::string(5000, '\xFF'), noise, pcm_wav(1, 16, 8000, ramp16(4000)) };
    for (const std::string& bytes : refused) {
        write_host(host_path("other.mp3"), bytes);
        FileMP3 other(device_path("other.mp3"));
        EXPECT_FALSE(other.is_open()) << bytes.size();
        EXPECT_EQ(other.get_data(1).size(), 0u);
    }
    FileMP3 missing(device_path("missing.mp3"));
    EXPECT_FALSE(missing.is_open());
}

TEST(Mp3Reader, LongFramesAreHandedOutWhole)
{
    // MPEG-2 layer II at 16000 samples per second and 160 kbit/s: 1440-byte frames; MPEG-2.5
    // layer II at 8000 and 160 kbit/s: 2880 bytes, longer than the usual hand-out.
    std::string frame(2880, '\0');
    frame[0] = char(0xFF), frame[1] = char(0xE5), frame[2] = char(0xE8), frame[3] = char(0xC4);
    Mp3Header h;
    ASSERT_TRUE(parse_mp3_header(reinterpret_cast<const uint8_t*>(frame.data()), h));
    ASSERT_EQ(h.frame_length, 2880);
    std::string file;
    for (int i = 0; i < 8; ++i) {
        // A byte well behind the header carries the frame's number, so a skipped, repeated or
        // shifted frame shows up when reading.
        frame[100] = char(i);
        file += frame;
    }
    write_host(host_path("long.mp3"), file);
    FileMP3 reader(device_path("long.mp3"));
    ASSERT_TRUE(reader.is_open());
    // Seven of the eight frames are read, so each one checked is followed by another header.
    for (int i = 0; i < 7; ++i) {
        Mp3FrameBuffer f = reader.get_data(1);
        ASSERT_EQ(f.count, 2880) << i;
        ASSERT_GE(f.size(), 2880u);
        EXPECT_EQ(f.bytes.data()[100], i);
    }
}

// MP3 written by the encoder and writer from a WAV file.
struct Encoded {
    std::string path;
    // What the encoder reports after the data has gone through, which may be lower than the rate
    // asked for.
    int32_t bit_rate = 0;
    int32_t output_rate = 0;
    // Counted at the source's rate; it has to be scaled before it is compared with decoded output
    // at output_rate.
    int32_t input_frames = 0;
};

// Pushes a WAV file through encoder and writer with a single pump of its whole size, and returns
// what the callers need to judge the result.
Encoded encode_wav(const std::string& wav, const std::string& out, int32_t bit_rate)
{
    Encoded e;
    e.path = out;
    FileReaderPCM reader(device_path(wav));
    EXPECT_TRUE(reader.is_open());
    e.input_frames = reader.size() / reader.wave_header().block_align;
    {
        // The inner block ends the writer's life before the function returns; bytes still in its
        // write-behind buffer reach the file only then.
        EncoderMP3 encoder(bit_rate);
        FileWriterMP3 writer(device_path(out), false);
        connect<AudioBuffer>(&reader, &encoder);
        connect<Mp3FrameBuffer>(&encoder, &writer);
        EXPECT_TRUE(reader.pump(reader.size()));
        // Read after the pump because the encoder learns the input format from the buffers it
        // receives.
        e.bit_rate = encoder.bit_rate();
        e.output_rate = encoder.output_rate();
        // Must come before the links are undone: the last frames come out here and still need the
        // writer as their sink.
        encoder.flush();
        connect<Mp3FrameBuffer>(&encoder, nullptr);
        connect<AudioBuffer>(&reader, nullptr);
        EXPECT_TRUE(writer.is_ok());
    }
    return e;
}

TEST(Mp3Encoding, FilesPassMp3valAndDecodeToTheInputLength)
{
    struct Case {
        const char* source;
        int32_t bit_rate;
        int channels;
    };
    const Case cases[] = { { "src44s.wav", 128000, 2 }, { "src22m.wav", 64000, 1 }, { "src8m.wav", 32000, 1 },
        { "src24s.wav", 96000, 2 } };
    for (const Case& c : cases) {
        std::string out = std::string("enc_") + c.source + ".mp3";
        Encoded e = encode_wav(fixture(c.source), out, c.bit_rate);
        std::string host = host_path(out);
        // mp3val warns about files without tags; every other warning counts.
        std::string check = run("mp3val '" + host + "' 2>&1 | grep -v 'No supported tags'");
        EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
        EXPECT_EQ(check.find("ERROR"), std::string::npos) << check;
        // Both decoders give the input length (resampled to LAME's rate) plus LAME's fixed delay
        // and padding, within one frame.
        std::string mpg = run("mpg123 -q --no-gapless -e s16 -s '" + host + "' 2>/dev/null");
        std::string ff = run("ffmpeg -loglevel error -i '" + host + "' -f s16le - 2>/dev/null");
        Mp3Header first;
        std::string bytes = read_host(host);
        // Parsing at byte 0 also shows that nothing is written in front of the first frame.
        ASSERT_TRUE(parse_mp3_header(reinterpret_cast<const uint8_t*>(bytes.data()), first)) << c.source;
        EXPECT_EQ(first.rate, e.output_rate);
        EXPECT_EQ(first.bitrate * 1000, e.bit_rate);
        // Input frames are scaled by output rate over source rate, which changes nothing when LAME
        // keeps the rate.
        double expected = double(e.input_frames) * double(e.output_rate)
            / double(FileReaderPCM(device_path(fixture(c.source))).rate());
        long frame = first.samples_per_frame;
        // For MPEG-1 this is 576 + 529 + 1152 = 2257 frames, for the lower-rate versions with
        // 576-sample frames 1681.
        long delay = 576 + 529 + frame; // encoder delay and the decoder's start-up, at most
        // Bytes divided by 2 per sample and by the channel count. The result is signed because the
        // difference of the two decoders below may be negative.
        long mpg_frames = long(mpg.size() / 2 / size_t(c.channels));
        long ff_frames = long(ff.size() / 2 / size_t(c.channels));
        EXPECT_GE(mpg_frames, long(expected)) << c.source;
        EXPECT_LE(mpg_frames, long(expected) + delay + frame) << c.source;
        EXPECT_LE(std::labs(ff_frames - mpg_frames), frame) << c.source;
    }
}

TEST(Mp3Encoding, ReportsTheBitRateLameWrites)
{
    struct Case {
        const char* source;
        int32_t asked;
        int32_t at_most;
    };
    // At the low sample rates the requests lie above what LAME can write there and must come back
    // reduced; the last case asks for a rate that is available.
    const Case cases[] = { { "src8m.wav", 128000, 64000 }, { "src11m.wav", 320000, 64000 },
        { "src22m.wav", 320000, 160000 }, { "src44s.wav", 128000, 128000 } };
    for (const Case& c : cases) {
        Encoded e = encode_wav(fixture(c.source), "clamp.mp3", c.asked);
        EXPECT_LE(e.bit_rate, c.at_most) << c.source;
        FileMP3 back(device_path("clamp.mp3"));
        ASSERT_TRUE(back.is_open());
        Mp3Header h = back.reference();
        Mp3FrameBuffer f = back.get_data(1);
        // Fills h from the bytes of the first frame, so the reported rate is compared with what
        // was written and not merely with the upper limit.
        ASSERT_TRUE(parse_mp3_header(f.bytes.data(), h));
        EXPECT_EQ(h.bitrate * 1000, e.bit_rate) << c.source;
    }
}

TEST(Mp3Encoding, GathersWholeFramesBeforeEncoding)
{
    EncoderMP3 encoder(64000);
    Collector<Mp3FrameBuffer> out;
    connect<Mp3FrameBuffer>(&encoder, &out);
    std::string block = ramp16(500); // 1000 bytes of 16-bit mono
    encoder.on_data(buffer_of(block, { 1, 16, 44100 }));
    encoder.on_data(buffer_of(block, { 1, 16, 44100 }));
    // Two blocks are 2000 bytes, 304 short of the 1152 * 2 = 2304 that one mono frame takes.
    EXPECT_TRUE(out.received.empty());
    encoder.on_data(buffer_of(block, { 1, 16, 44100 }));
    EXPECT_EQ(out.received.size(), 1u); // 2304 bytes encoded, 696 wait
    // A format without a usable sample layout is ignored.
    encoder.on_data(buffer_of(block, { 3, 16, 44100 }));
    encoder.on_data(buffer_of(block, { 1, 16, 0 }));
    EXPECT_EQ(out.received.size(), 1u);
    connect<Mp3FrameBuffer>(&encoder, nullptr);
}

// Returns the complete MP3 stream for one PCM buffer, flush included, so that two encodings can be
// compared byte for byte.
std::string encode_constant(const std::string& pcm, AudioFormat format)
{
    EncoderMP3 encoder(128000);
    Collector<Mp3FrameBuffer> out;
    connect<Mp3FrameBuffer>(&encoder, &out);
    encoder.on_data(buffer_of(pcm, format));
    encoder.flush();
    connect<Mp3FrameBuffer>(&encoder, nullptr);
    std::string all;
    // Only count bytes of each buffer belong to the stream; the buffer itself can be longer.
    for (const Mp3FrameBuffer& b : out.received)
        all += std::string(reinterpret_cast<const char*>(b.bytes.data()), size_t(b.count));
    return all;
}

TEST(Mp3Encoding, EightBitSamplesEncodeLikeTheirSixteenBitValues)
{
    struct Case {
        uint8_t in;
        int16_t as16;
    };
    // The 16-bit value is (in - 128) * 256: 200 gives 72 * 256 = 18432, and 255 gives 32512 rather
    // than full scale.
    for (Case c : { Case { 128, 0 }, Case { 255, 32512 }, Case { 0, -32768 }, Case { 200, 18432 } }) {
        std::string eight(4000, char(c.in));
        std::string sixteen;
        for (int i = 0; i < 4000; ++i)
            sixteen += le16(uint16_t(c.as16));
        EXPECT_EQ(encode_constant(eight, { 1, 8, 22050 }), encode_constant(sixteen, { 1, 16, 22050 }))
            << int(c.in);
    }
}

TEST(Mp3Encoding, ARateChangeStartsANewEncoder)
{
    std::string path = "change.mp3";
    {
        EncoderMP3 encoder(64000);
        FileWriterMP3 writer(device_path(path), false);
        connect<Mp3FrameBuffer>(&encoder, &writer);
        encoder.on_data(buffer_of(ramp16(22050), { 1, 16, 22050 }));
        // The format changes between two buffers without a flush by the caller, so the encoder has
        // to notice it by itself.
        encoder.on_data(buffer_of(ramp16(44100), { 1, 16, 44100 }));
        encoder.flush();
        connect<Mp3FrameBuffer>(&encoder, nullptr);
    }
    std::string bytes = read_host(host_path(path));
    std::set<int> rates;
    // Walks from header to header by frame length, so a stray byte or a cut frame at the change of
    // rate makes the next parse fail. The assertion also ends the loop when there is no length to
    // advance by.
    for (size_t at = 0; at + 4 <= bytes.size();) {
        Mp3Header h;
        ASSERT_TRUE(parse_mp3_header(reinterpret_cast<const uint8_t*>(bytes.data() + at), h)) << at;
        rates.insert(h.rate);
        at += size_t(h.frame_length);
    }
    EXPECT_EQ(rates.size(), 2u);
}

TEST(Mp3Writer, BuffersAppendsAndDeletesWhatStayedEmpty)
{
    // The buffer holds 50 bytes more than the count says; the sizes below only come out right if
    // the writer goes by the count.
    auto payload = [](size_t n, char c) {
        std::string s(n + 50, c);
        return Mp3FrameBuffer(ByteBuffer::with_copy(s.size(), s.data()), int32_t(n));
    };
    {
        // Nothing is written, so the newly created file is removed again when the writer is
        // destroyed.
        FileWriterMP3 writer(device_path("w.mp3"), false);
        EXPECT_TRUE(writer.is_ok());
    }
    EXPECT_FALSE(file_exists(host_path("w.mp3")));
    {
        FileWriterMP3 writer(device_path("w.mp3"), false);
        writer.on_data(payload(100, 'a'));
        EXPECT_EQ(writer.bytes_written(), 100);
        EXPECT_EQ(read_host(host_path("w.mp3")).size(), 0u); // still in the write-behind buffer
        writer.on_data(payload(16385, 'b'));
        // the buffered bytes first, then the long piece directly
        EXPECT_EQ(read_host(host_path("w.mp3")), std::string(100, 'a') + std::string(16385, 'b'));
        // These bytes stay buffered until the block ends and bring the total to 100 + 16385 + 10 =
        // 16495.
        writer.on_data(payload(10, 'c'));
    }
    EXPECT_EQ(read_host(host_path("w.mp3")).size(), 16495u);
    {
        // When appending, bytes_written starts at the existing size, not at zero.
        FileWriterMP3 writer(device_path("w.mp3"), true);
        EXPECT_EQ(writer.bytes_written(), 16495);
        writer.on_data(payload(5, 'd'));
        EXPECT_EQ(writer.bytes_written(), 16500);
    }
    EXPECT_EQ(read_host(host_path("w.mp3")).substr(16495), "ddddd");
    write_host(host_path("e.mp3"), "");
    {
        // A file opened for appending is kept even when it is empty and nothing was added, unlike
        // the new file above.
        FileWriterMP3 writer(device_path("e.mp3"), true);
    }
    EXPECT_TRUE(file_exists(host_path("e.mp3")));
    FileWriterMP3 nowhere(device_path("no_such_folder\\x.mp3"), false);
    EXPECT_FALSE(nowhere.is_ok());
}

} // namespace
