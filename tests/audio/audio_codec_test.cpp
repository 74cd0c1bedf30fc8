// MS ADPCM and GSM 6.10: the block coder's rules, the nodes, and agreement with sox and ffmpeg.
#include "audio/adpcm_codec.h"
#include "audio/file_reader_wav.h"
#include "audio/file_writer_wav.h"
#include "audio/gsm_codec.h"

#include "audio_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

using namespace audio_test;

namespace {

// Decodes a whole ADPCM or GSM WAV file through its reader and our decoder.
template <class Reader, class Decoder> std::string decode_file(const std::string& name)
{
    Reader reader(device_path("fx/" + name));
    EXPECT_TRUE(reader.is_open()) << name;
    Decoder decoder;
    connect(static_cast<Source<typename std::remove_reference_t<decltype(reader.get_data(0))>>*>(&reader),
        static_cast<Consumer<typename std::remove_reference_t<decltype(reader.get_data(0))>>*>(&decoder));
    Collector<AudioBuffer> out;
    connect<AudioBuffer>(&decoder, &out);
    std::string pcm;
    while (true) {
        AudioBuffer b = decoder.get_data(4096);
        if (b.empty())
            break;
        pcm += bytes_of(b.bytes);
    }
    return pcm;
}

// Index of the first differing 16-bit sample, or -1.
long first_difference(const std::string& a, const std::string& b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i + 1 < n; i += 2)
        if (a[i] != b[i] || a[i + 1] != b[i + 1])
            return long(i / 2);
    return a.size() == b.size() ? -1 : long(n / 2);
}

TEST(AdpcmCodec, BlockSizesAndSamplesPerBlock)
{
    struct Case {
        int rate, channels, block, samples;
    };
    const Case cases[] = {
        { 8000, 1, 256, 500 },
        { 11025, 2, 512, 500 },
        { 22050, 1, 512, 1012 },
        { 22050, 2, 1024, 1012 },
        { 44100, 1, 1024, 2036 },
        { 48000, 2, 2048, 2036 },
        { 96000, 1, 2048, 4084 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(adpcm_block_size(c.rate, c.channels), c.block) << c.rate << "/" << c.channels;
        EXPECT_EQ(adpcm_samples_per_block(c.block, c.channels), c.samples) << c.rate << "/" << c.channels;
    }
}

TEST(AdpcmCodec, SilenceEncodesToPredictorZeroAndZeroCodes)
{
    std::vector<int16_t> silence(500, 0);
    uint8_t block[256];
    adpcm_encode_block(silence.data(), 1, 256, block);
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[1] | block[2] << 8, 16);
    for (int i = 3; i < 256; ++i)
        EXPECT_EQ(block[i], 0) << i;
    int16_t back[500];
    adpcm_decode(block, 256, 1, 256, back);
    for (int16_t s : back)
        EXPECT_EQ(s, 0);
}

TEST(AdpcmCodec, TiesGoToTheLowerPredictor)
{
    // A constant signal: predictors whose coefficients sum to 256 (0, 2 (prediction 0 needs
    // codes), 4, ...) reconstruct it; the first exact one wins.
    std::vector<int16_t> constant(500, 1000);
    uint8_t block[256];
    adpcm_encode_block(constant.data(), 1, 256, block);
    EXPECT_EQ(block[0], 0); // (256, 0) predicts the last sample exactly, as (512, -256) does
}

TEST(AdpcmCodec, CorruptPredictorDecodesAsSilenceAndSparesTheOtherBlocks)
{
    std::string pcm = ramp16(1000, 11);
    uint8_t blocks[512];
    adpcm_encode_block(reinterpret_cast<const int16_t*>(pcm.data()), 1, 256, blocks);
    adpcm_encode_block(reinterpret_cast<const int16_t*>(pcm.data()) + 500, 1, 256, blocks + 256);
    int16_t good[1000];
    adpcm_decode(blocks, 512, 1, 256, good);
    blocks[0] = 7;
    int16_t out[1000];
    adpcm_decode(blocks, 512, 1, 256, out);
    for (int i = 0; i < 500; ++i)
        EXPECT_EQ(out[i], 0);
    EXPECT_EQ(std::memcmp(out + 500, good + 500, 1000), 0);
}

TEST(AdpcmCodec, AStepSizeThatKeepsGrowingStaysInRange)
{
    // A crafted block: the largest delta and codes that grow it at every sample.
    std::vector<uint8_t> block(2048, 0x88);
    block[0] = 0;
    block[1] = 0xFF;
    block[2] = 0x7F;
    std::vector<int16_t> out(size_t(adpcm_samples_per_block(2048, 1)));
    adpcm_decode(block.data(), block.size(), 1, 2048, out.data());
    EXPECT_EQ(out.back(), -32768);
}

TEST(AdpcmCodec, EncoderNodeMakesBlocksAndKnowsItsBitRate)
{
    EncoderADPCM encoder;
    Collector<BlockBuffer> out;
    connect<BlockBuffer>(&encoder, &out);
    EXPECT_EQ(encoder.bit_rate(), 0);
    AudioFormat stereo { 2, 16, 22050 };
    // 1012 frames make one block; 1500 leave 488 pending.
    encoder.on_data(buffer_of(ramp16(1500 * 2), stereo));
    ASSERT_EQ(out.received.size(), 1u);
    EXPECT_EQ(out.received[0].block_size, 1024);
    EXPECT_EQ(out.received[0].size(), 1024u);
    EXPECT_EQ(out.received[0].format, (AudioFormat { 2, 4, 22050 }));
    EXPECT_EQ(encoder.bit_rate(), int32_t(1024 * 22050 / 1012 * 8));
    // Another format is dropped; the tail is padded and written when flushed.
    encoder.on_data(buffer_of(ramp16(2000), { 1, 16, 22050 }));
    EXPECT_EQ(out.received.size(), 1u);
    encoder.flush();
    ASSERT_EQ(out.received.size(), 2u);
    int16_t decoded[1012 * 2];
    adpcm_decode(out.received[1].bytes.data(), 1024, 2, 1024, decoded);
    // The padding decodes to (near) silence after the 488 frames of the tail.
    EXPECT_LT(std::abs(decoded[2 * 1011]), 600);
}

TEST(AdpcmCodec, UnsupportedInputYieldsNothing)
{
    struct Case {
        AudioFormat format;
    };
    for (AudioFormat f :
        { AudioFormat { 1, 8, 8000 }, AudioFormat { 3, 16, 8000 }, AudioFormat { 0, 0, 0 } }) {
        EncoderADPCM encoder;
        Collector<BlockBuffer> out;
        connect<BlockBuffer>(&encoder, &out);
        encoder.on_data(buffer_of(std::string(8000, 'x'), f));
        encoder.flush();
        EXPECT_EQ(out.received.size(), 0u) << f.channels << "/" << f.bits;
    }
    EncoderGSM gsm;
    Collector<ByteBuffer> out;
    connect<ByteBuffer>(&gsm, &out);
    gsm.on_data(buffer_of(ramp16(4000), { 1, 16, 11025 }));
    gsm.flush();
    EXPECT_EQ(out.received.size(), 0u);
}

// Pulls the GSM blocks of a ListSource-like upstream and counts them.
class BlockSource : public Source<ByteBuffer> {
public:
    std::vector<int32_t> requests;
    ByteBuffer get_data(int32_t blocks) override
    {
        requests.push_back(blocks);
        return ByteBuffer::with_copy(size_t(blocks) * 65, std::string(size_t(blocks) * 65, '\0').data());
    }
};

TEST(GsmCodec, DecoderPullsWholeBlocksForTheFramesAsked)
{
    BlockSource blocks;
    DecoderGSM decoder;
    connect<ByteBuffer>(&blocks, &decoder);
    AudioBuffer first = decoder.get_data(100);
    EXPECT_EQ(first.frames(), 100);
    EXPECT_EQ(first.format, (AudioFormat { 1, 16, 8000 }));
    ASSERT_EQ(blocks.requests.size(), 1u);
    EXPECT_EQ(blocks.requests[0], 1);
    // The 220 pending frames first, then the three blocks that make up the rest.
    AudioBuffer rest = decoder.get_data(1000);
    EXPECT_EQ(rest.frames(), 1000);
    ASSERT_EQ(blocks.requests.size(), 2u);
    EXPECT_EQ(blocks.requests[1], 3);
    // A block holds 320 samples: a pull asks only the blocks it needs.
    size_t asked = 2;
    for (auto [frames, request] : { std::pair { 161, 1 }, { 320, 1 }, { 321, 2 }, { 16384, 52 } }) {
        decoder.restart();
        decoder.get_data(frames);
        ASSERT_EQ(blocks.requests.size(), ++asked) << frames;
        EXPECT_EQ(blocks.requests.back(), request) << frames;
    }
}

// A decoder answers the frames asked from as many blocks as that takes, and stops short where
// the format changes; what is left over comes first next time.
TEST(AdpcmCodec, DecoderFillsAPullUpToAFormatChange)
{
    class Blocks : public Source<BlockBuffer> {
    public:
        std::vector<BlockBuffer> list;
        size_t next = 0;
        BlockBuffer get_data(int32_t) override { return next < list.size() ? list[next++] : BlockBuffer(); }
    } source;
    std::vector<int16_t> silence(500, 0);
    ByteBuffer block = ByteBuffer::with_size(256);
    adpcm_encode_block(silence.data(), 1, 256, block.writable_data());
    for (int i = 0; i < 40; ++i)
        source.list.push_back(BlockBuffer(block, { 1, 4, 8000 }, 256));
    for (int i = 0; i < 3; ++i)
        source.list.push_back(BlockBuffer(block, { 1, 4, 11025 }, 256));
    DecoderADPCM decoder;
    connect<BlockBuffer>(&source, &decoder);
    struct Step {
        int32_t asked, frames, rate;
    };
    for (Step step : { Step { 16384, 16384, 8000 }, Step { 16384, 20000 - 16384, 8000 },
             Step { 100, 100, 11025 }, Step { 5000, 1400, 11025 }, Step { 5000, 0, 0 } }) {
        AudioBuffer b = decoder.get_data(step.asked);
        EXPECT_EQ(b.frames(), step.frames) << step.asked;
        EXPECT_EQ(b.format.rate, step.rate) << step.asked;
    }
    connect<BlockBuffer>(&source, nullptr);
}

TEST(GsmCodec, EncoderPairsFramesIntoWav49Blocks)
{
    EncoderGSM encoder;
    Collector<ByteBuffer> out;
    connect<ByteBuffer>(&encoder, &out);
    EXPECT_EQ(encoder.bit_rate(), 13000);
    encoder.on_data(buffer_of(ramp16(700, 5), { 1, 16, 8000 }));
    EXPECT_EQ(out.received.size(), 2u);
    encoder.flush(); // 60 samples of tail, padded
    ASSERT_EQ(out.received.size(), 3u);
    for (const ByteBuffer& b : out.received)
        EXPECT_EQ(b.size(), 65u);
}

TEST(CodecAgreement, OurAdpcmDecoderMatchesSoxOnEveryFile)
{
    fixtures();
    for (const char* name :
        { "adpcm_sox_mono", "adpcm_sox_stereo", "adpcm_ffmpeg_mono", "adpcm_ffmpeg_stereo" }) {
        std::string ours = decode_file<FileReaderADPCM, DecoderADPCM>(std::string(name) + ".wav");
        std::string sox = read_host(fixtures() + "/" + name + ".sox.raw");
        EXPECT_EQ(first_difference(ours, sox), -1)
            << name << " ours " << ours.size() << " sox " << sox.size();
    }
}

// ffmpeg predicts with quarter coefficients divided by 64 (rounding toward zero) where sox and
// this decoder shift right by 8 (rounding down), so the two tools part on blocks with negative
// predictions. Files ffmpeg writes use the first predictor only and decode alike everywhere.
TEST(CodecAgreement, OurAdpcmDecoderMatchesFfmpegOnFfmpegFiles)
{
    fixtures();
    for (const char* name : { "adpcm_ffmpeg_mono", "adpcm_ffmpeg_stereo" }) {
        std::string ours = decode_file<FileReaderADPCM, DecoderADPCM>(std::string(name) + ".wav");
        std::string ffmpeg = read_host(fixtures() + "/" + name + ".ffmpeg.raw");
        EXPECT_EQ(first_difference(ours, ffmpeg), -1)
            << name << " ours " << ours.size() << " ffmpeg " << ffmpeg.size();
    }
}

// The ratio of the energy of the difference to the energy of the signal.
double difference_ratio(const std::string& a, const std::string& b)
{
    double signal = 0, noise = 0;
    size_t n = std::min(a.size(), b.size()) / 2;
    for (size_t i = 0; i < n; ++i) {
        double x = int16_t(u16_at(a, i * 2)), y = int16_t(u16_at(b, i * 2));
        signal += x * x;
        noise += (x - y) * (x - y);
    }
    return signal > 0 ? noise / signal : 0;
}

TEST(CodecAgreement, OurGsmDecoderMatchesFfmpegAndSox)
{
    fixtures();
    for (const char* name : { "gsm_sox", "gsm_ffmpeg" }) {
        std::string ours = decode_file<FileReaderGSM, DecoderGSM>(std::string(name) + ".wav");
        EXPECT_EQ(first_difference(ours, read_host(fixtures() + "/" + name + ".ffmpeg.raw")), -1) << name;
        EXPECT_EQ(first_difference(ours, read_host(fixtures() + "/" + name + ".sox.raw")), -1) << name;
    }
}

// Encodes a PCM fixture with our encoder and writer, then decodes the file with our decoder,
// sox and ffmpeg.
template <class Encoder, class Writer, class Payload, class Reader, class Decoder>
void round_trip(const std::string& source, const std::string& name)
{
    FileReaderPCM reader(device_path("fx/" + source));
    ASSERT_TRUE(reader.is_open());
    {
        Encoder encoder;
        Writer writer(device_path("fx/" + name), false);
        connect<AudioBuffer>(&reader, &encoder);
        connect<Payload>(&encoder, &writer);
        EXPECT_TRUE(reader.pump(reader.size()));
        encoder.flush();
        connect<Payload>(&encoder, nullptr);
    }
    std::string ours = decode_file<Reader, Decoder>(name);
    std::string path = fixtures() + "/" + name;
    std::string sox = run("sox '" + path + "' -t raw -e signed -b 16 -L - 2>/dev/null");
    std::string ffmpeg = run("ffmpeg -loglevel quiet -i '" + path + "' -f s16le - 2>/dev/null");
    EXPECT_FALSE(ours.empty());
    EXPECT_EQ(first_difference(ours, sox), -1) << name << " ours " << ours.size() << " sox " << sox.size();
    if (std::is_same_v<Decoder, DecoderGSM>) {
        EXPECT_EQ(first_difference(ours, ffmpeg), -1) << name;
    } else {
        // ffmpeg rounds its predictions differently (see above): the same sound within a
        // small fraction of its energy.
        EXPECT_EQ(ours.size(), ffmpeg.size()) << name;
        EXPECT_LT(difference_ratio(ours, ffmpeg), 1e-4) << name << " " << difference_ratio(ours, ffmpeg);
    }
}

double snr_db(const std::string& reference, const std::string& decoded)
{
    size_t n = std::min(reference.size(), decoded.size()) / 2;
    std::vector<int16_t> a(n), b(n);
    std::memcpy(a.data(), reference.data(), n * 2);
    std::memcpy(b.data(), decoded.data(), n * 2);
    double signal = 0, noise = 0;
    for (size_t i = 0; i < n; ++i) {
        signal += double(a[i]) * a[i];
        noise += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    }
    return noise > 0 ? 10 * std::log10(signal / noise) : 200;
}

// Our MS ADPCM encoder against sox's on the same input, both decoded by sox.
TEST(CodecAgreement, AdpcmEncoderQualityIsCloseToSox)
{
    fixtures();
    struct Case {
        const char* name;
        const char* format; // sox arguments before the output file
        const char* synth; // and after it
    };
    const Case cases[] = {
        { "sweep", "-r 8000 -c 1", "synth 5 sine 100-3500 vol 0.8" },
        { "bursts", "-r 22050 -c 2", "synth 4 sine 440 sine 1250 tremolo 3 90 vol 0.9" },
        { "quiet", "-r 11025 -c 1", "synth 3 sine 200-2000 vol 0.05" },
    };
    for (const Case& c : cases) {
        std::string src = std::string("q_") + c.name + ".wav";
        std::string src_path = fixtures() + "/" + src;
        run(std::string("sox -n ") + c.format + " -b 16 '" + src_path + "' " + c.synth + " 2>&1");
        std::string raw = run("sox '" + src_path + "' -t raw -e signed -b 16 -L - 2>/dev/null");
        std::string theirs_path = fixtures() + "/q_" + c.name + "_sox.wav";
        run("sox '" + src_path + "' -e ms-adpcm '" + theirs_path + "' 2>&1");
        std::string theirs = run("sox '" + theirs_path + "' -t raw -e signed -b 16 -L - 2>/dev/null");
        FileReaderPCM reader(device_path("fx/" + src));
        ASSERT_TRUE(reader.is_open()) << c.name;
        std::string ours_name = std::string("q_") + c.name + "_ours.wav";
        {
            EncoderADPCM encoder;
            FileWriterADPCM writer(device_path("fx/" + ours_name), false);
            connect<AudioBuffer>(&reader, &encoder);
            connect<BlockBuffer>(&encoder, &writer);
            EXPECT_TRUE(reader.pump(reader.size()));
            encoder.flush();
            connect<BlockBuffer>(&encoder, nullptr);
        }
        std::string ours
            = run("sox '" + fixtures() + "/" + ours_name + "' -t raw -e signed -b 16 -L - 2>/dev/null");
        ASSERT_GE(ours.size(), raw.size()) << c.name;
        double ours_db = snr_db(raw, ours), theirs_db = snr_db(raw, theirs);
        EXPECT_GE(ours_db, theirs_db - 2.0) << c.name << ": ours " << ours_db << " dB, sox " << theirs_db;
        std::cout << c.name << ": ours " << ours_db << " dB, sox " << theirs_db << " dB\n";
    }
}

TEST(CodecAgreement, FilesOurEncodersWroteDecodeAlikeEverywhere)
{
    fixtures();
    round_trip<EncoderADPCM, FileWriterADPCM, BlockBuffer, FileReaderADPCM, DecoderADPCM>(
        "mono8k.wav", "ours_mono.wav");
    round_trip<EncoderADPCM, FileWriterADPCM, BlockBuffer, FileReaderADPCM, DecoderADPCM>(
        "stereo22k.wav", "ours_stereo.wav");
    round_trip<EncoderADPCM, FileWriterADPCM, BlockBuffer, FileReaderADPCM, DecoderADPCM>(
        "stereo44k.wav", "ours_stereo44.wav");
    round_trip<EncoderGSM, FileWriterGSM, ByteBuffer, FileReaderGSM, DecoderGSM>(
        "mono8k.wav", "ours_gsm.wav");
}

} // namespace
