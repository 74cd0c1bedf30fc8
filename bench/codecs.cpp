// Benchmarks of the MS ADPCM and GSM 6.10 coders in seconds of audio coded per second.
#include "audio/adpcm_codec.h"
#include "audio/gsm_codec.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Times each coder over a whole signal, with the PCM, and for the decoders the coded bytes,
// prepared before the timed loop. signal() makes or loads the PCM; on loading a file it also sets
// this shared length, so a benchmark must copy the length after calling signal(), not before. The
// encoders push into sinks that count bytes, the GSM decoder pulls from a source, and the ADPCM
// decoder works on plain arrays. report() then turns iterations and length into a speed.
int seconds_of_audio = 10;

// The PCM data of a canonical 44-byte WAV file, or nothing.
std::vector<int16_t> read_wav(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> s;
    // A missing file reads as an empty string and, like one with a header alone, gives no samples,
    // which makes signal() fall back to its own tones. An odd last byte is dropped.
    if (file.size() > 44) {
        s.resize((file.size() - 44) / 2);
        std::memcpy(s.data(), file.data() + 44, s.size() * 2);
    }
    return s;
}

// Speech-like test signal: two tones and a little noise; with CODECS_BENCH_DIR set, the files
// mono8k.wav and stereo44k.wav there (the ones bench/codecs_vs_sox.sh gives sox too).
std::vector<int16_t> signal(int rate, int channels)
{
    if (const char* dir = std::getenv("CODECS_BENCH_DIR")) {
        std::vector<int16_t> s
            = read_wav(std::string(dir) + (rate == 8000 ? "/mono8k.wav" : "/stereo44k.wav"));
        if (!s.empty()) {
            // Whole seconds: 1,102,500 stereo samples at 44100 are 12.5 s and count as 12, though
            // all of them are returned.
            seconds_of_audio = int(s.size() / size_t(rate) / size_t(channels));
            return s;
        }
    }
    std::vector<int16_t> s(size_t(rate) * size_t(seconds_of_audio) * size_t(channels));
    // A fixed seed, so every run codes the same samples.
    uint32_t noise = 1;
    for (size_t i = 0; i < s.size(); ++i) {
        // The frame number, so both channels of a frame get the same tones; the noise moves on
        // with each sample.
        double t = double(i / size_t(channels)) / rate;
        noise = noise * 1664525u + 1013904223u;
        // The peak stays within 16 bits: 9000 + 5000 + 512 = 14512.
        s[i] = int16_t(9000 * std::sin(2 * M_PI * 310 * t) + 5000 * std::sin(2 * M_PI * 1370 * t)
            + int16_t(noise >> 16) / 64);
    }
    return s;
}

// Gives the encoder somewhere to deliver. The byte total is used only to keep the work from being
// optimized away.
class Sink : public Consumer<BlockBuffer> {
public:
    size_t bytes = 0;
    void on_data(const BlockBuffer& b) override { bytes += b.size(); }
};

// The same for the GSM encoder, which delivers ByteBuffers instead of BlockBuffers.
class ByteSink : public Consumer<ByteBuffer> {
public:
    size_t bytes = 0;
    void on_data(const ByteBuffer& b) override { bytes += b.size(); }
};

void report(benchmark::State& state, int seconds)
{
    // kIsRate divides by the measured time: 20 rounds of 10 s coded in 0.5 s show as 400.
    state.counters["audio_s_per_s"]
        = benchmark::Counter(double(state.iterations()) * seconds, benchmark::Counter::kIsRate);
}

void bench_adpcm_encode(benchmark::State& state)
{
    int rate = int(state.range(0));
    int channels = int(state.range(1));
    std::vector<int16_t> pcm = signal(rate, channels);
    int seconds = seconds_of_audio;
    AudioBuffer input(ByteBuffer::with_copy(pcm.size() * 2, pcm.data()), { channels, 16, rate });
    for (auto _ : state) {
        // A new encoder each round, so no state or leftover samples pass from one round to the
        // next.
        EncoderADPCM encoder;
        Sink sink;
        connect<BlockBuffer>(&encoder, &sink);
        encoder.on_data(input);
        encoder.flush();
        benchmark::DoNotOptimize(sink.bytes);
        // sink is destroyed before encoder, so the link is cut first.
        connect<BlockBuffer>(&encoder, nullptr);
    }
    report(state, seconds);
}

void bench_adpcm_decode(benchmark::State& state)
{
    int rate = int(state.range(0));
    int channels = int(state.range(1));
    std::vector<int16_t> pcm = signal(rate, channels);
    int seconds = seconds_of_audio;
    int block = adpcm_block_size(rate, channels);
    int n = adpcm_samples_per_block(block, channels);
    // Only full blocks are coded: if n were 300, 80,000 mono samples would give 266 blocks and
    // leave 200 samples out.
    size_t blocks = pcm.size() / size_t(channels) / size_t(n);
    std::vector<uint8_t> coded(blocks * size_t(block));
    for (size_t b = 0; b < blocks; ++b)
        adpcm_encode_block(
            pcm.data() + b * size_t(n) * size_t(channels), channels, block, coded.data() + b * size_t(block));
    // Allocated once, outside the loop, so that the timing covers decoding alone.
    std::vector<int16_t> out(blocks * size_t(n) * size_t(channels));
    for (auto _ : state) {
        adpcm_decode(coded.data(), coded.size(), channels, block, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    report(state, seconds);
}

void bench_gsm_encode(benchmark::State& state)
{
    std::vector<int16_t> pcm = signal(8000, 1);
    int seconds = seconds_of_audio;
    AudioBuffer input(ByteBuffer::with_copy(pcm.size() * 2, pcm.data()), { 1, 16, 8000 });
    for (auto _ : state) {
        EncoderGSM encoder;
        ByteSink sink;
        connect<ByteBuffer>(&encoder, &sink);
        encoder.on_data(input);
        encoder.flush();
        benchmark::DoNotOptimize(sink.bytes);
        connect<ByteBuffer>(&encoder, nullptr);
    }
    report(state, seconds);
}

// Hands the coded blocks to the decoder as a reader would.
class BlockSource : public Source<ByteBuffer> {
public:
    ByteBuffer all;
    size_t at = 0;
    ByteBuffer get_data(int32_t blocks) override
    {
        // A request is counted in blocks of 65 bytes and cut to what is left: with 200 bytes left,
        // 4 blocks yield 200 bytes, and the next call yields an empty buffer.
        size_t n = std::min(all.size() - at, size_t(blocks) * 65);
        ByteBuffer b = ByteBuffer::slice(all, at, n);
        at += n;
        return b;
    }
};

void bench_gsm_decode(benchmark::State& state)
{
    std::vector<int16_t> pcm = signal(8000, 1);
    int seconds = seconds_of_audio;
    AudioBuffer input(ByteBuffer::with_copy(pcm.size() * 2, pcm.data()), { 1, 16, 8000 });
    EncoderGSM encoder;
    // Collects the coded stream, which is made once and then decoded in every round.
    class Keep : public Consumer<ByteBuffer> {
    public:
        std::vector<uint8_t> bytes;
        void on_data(const ByteBuffer& b) override
        {
            bytes.insert(bytes.end(), b.data(), b.data() + b.size());
        }
    } keep;
    connect<ByteBuffer>(&encoder, &keep);
    encoder.on_data(input);
    connect<ByteBuffer>(&encoder, nullptr);
    for (auto _ : state) {
        // A new source starts again at byte 0, and a new decoder carries nothing over from the
        // round before.
        BlockSource source;
        source.all = ByteBuffer::with_copy(keep.bytes.size(), keep.bytes.data());
        DecoderGSM decoder;
        connect<ByteBuffer>(&source, &decoder);
        size_t total = 0;
        while (true) {
            AudioBuffer b = decoder.get_data(16384);
            // An empty buffer marks the end of the stream.
            if (b.empty())
                break;
            total += b.size();
        }
        benchmark::DoNotOptimize(total);
        connect<ByteBuffer>(&source, nullptr);
    }
    report(state, seconds);
}

} // namespace

// The arguments are rate and channels, read back as range(0) and range(1); the rate also picks the
// file that signal() looks for.
BENCHMARK(bench_adpcm_encode)->Args({ 8000, 1 })->Args({ 44100, 2 })->Unit(benchmark::kMillisecond);
BENCHMARK(bench_adpcm_decode)->Args({ 8000, 1 })->Args({ 44100, 2 })->Unit(benchmark::kMillisecond);
BENCHMARK(bench_gsm_encode)->Unit(benchmark::kMillisecond);
BENCHMARK(bench_gsm_decode)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
