// Benchmarks of the playback chain's nodes on generated audio: equalizer band, speed, stretch, dynamics, MP3
// coding.
#include "audio/decoder_mp3.h"
#include "audio/dynamics_filter.h"
#include "audio/equalizer_filter.h"
#include "audio/file_writer_mp3.h"
#include "audio/speed_filter.h"
#include "audio/stretch_filter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Interleaved 16-bit stereo, hence four bytes per frame. The three tones add up to at most 9000 +
// 6000 + 3000 = 18000, which fits a sample without clipping; the right channel is the same signal
// at 0.8. The highest tone swells and fades with a 2 Hz sine.
AudioBuffer music(int frames, int rate = 44100)
{
    ByteBuffer bytes = ByteBuffer::with_size(size_t(frames) * 4);
    int16_t* s = reinterpret_cast<int16_t*>(bytes.writable_data());
    for (int i = 0; i < frames; ++i) {
        double t = double(i) / rate;
        double v = 9000 * std::sin(2 * M_PI * 220 * t) + 6000 * std::sin(2 * M_PI * 1375 * t)
            + 3000 * std::sin(2 * M_PI * 5100 * t) * std::sin(2 * M_PI * 2 * t);
        s[2 * i] = int16_t(v);
        s[2 * i + 1] = int16_t(v * 0.8);
    }
    return AudioBuffer(bytes, AudioFormat { 2, 16, rate });
}

// Hands out the same buffer again and again.
class Repeat : public Source<AudioBuffer> {
public:
    explicit Repeat(AudioBuffer b)
        : m_buffer(b)
    {
    }
    // Ignores the number of frames asked for and never runs dry, so a node can pull for as long as
    // the benchmark runs.
    AudioBuffer get_data(int32_t) override { return m_buffer; }

private:
    AudioBuffer m_buffer;
};

// The callers pass one object twice: as node it takes the input, as out it is pulled from. The
// rate reported counts the frames that come out, which need not equal those that went in.
template <class Node> void pull_frames(benchmark::State& state, Node& node, Source<AudioBuffer>& out)
{
    Repeat source(music(16384));
    connect<AudioBuffer>(&source, &node);
    int64_t frames = 0;
    for (auto _ : state) {
        AudioBuffer b = out.get_data(16384);
        frames += b.frames();
        benchmark::DoNotOptimize(b.bytes.data());
    }
    state.SetItemsProcessed(frames);
    // The source dies on return while the node lives on in the caller, so the link is cut first.
    connect<AudioBuffer>(&source, nullptr);
}

void BM_EqualizerBand(benchmark::State& state)
{
    EqualizerFilter band;
    band.set_frequency(1000);
    band.set_bandwidth(1);
    band.set_gain(6);
    pull_frames(state, band, band);
}
BENCHMARK(BM_EqualizerBand);

void BM_Speed125(benchmark::State& state)
{
    SpeedFilter speed;
    speed.set_speed(1.25);
    pull_frames(state, speed, speed);
}
BENCHMARK(BM_Speed125);

void BM_Stretch2(benchmark::State& state)
{
    StretchFilter stretch;
    stretch.set_factor(2);
    pull_frames(state, stretch, stretch);
}
BENCHMARK(BM_Stretch2);

void BM_Dynamics(benchmark::State& state)
{
    DynamicsFilter dynamics;
    dynamics.set_params(8, 8, 8);
    pull_frames(state, dynamics, dynamics);
}
BENCHMARK(BM_Dynamics);

void BM_Mp3EncodeDecode(benchmark::State& state)
{
    AudioBuffer in = music(44100);
    class Frames : public Consumer<Mp3FrameBuffer> {
    public:
        void on_data(const Mp3FrameBuffer& b) override
        {
            // Joins the encoded frames into one stream, which the decoding loop then walks by
            // offset.
            all.insert(all.end(), b.bytes.data(), b.bytes.data() + b.count);
        }
        std::vector<uint8_t> all;
    } sink;
    int64_t frames = 0;
    for (auto _ : state) {
        // Without this each pass would also decode the output of the passes before.
        sink.all.clear();
        {
            // The encoder's whole life is inside the timed pass. flush() has to come before the
            // sink is disconnected, or what it still hands out would be lost.
            EncoderMP3 encoder(128000);
            connect<Mp3FrameBuffer>(&encoder, &sink);
            encoder.on_data(in);
            encoder.flush();
            connect<Mp3FrameBuffer>(&encoder, nullptr);
        }
        auto decoder = Mp3FrameDecoder::create();
        // Room for one frame: 1152 samples in two channels of two bytes, 4608 bytes.
        std::vector<uint8_t> pcm(1152 * 4);
        std::vector<uint8_t> padded(sink.all);
        // Eight zero bytes behind the stream give the decoder room past its end; the loop's bound
        // uses the unpadded size, so no frame is started in them.
        padded.resize(padded.size() + 8);
        size_t at = 0, used = 0, written = 0;
        // Ends when fewer than five bytes are left, on an error, or when nothing was used, since
        // at would then stand still for ever.
        while (at + 4 < sink.all.size()
            && decoder->decode_frame(
                   padded.data() + at, padded.size() - at, pcm.data(), pcm.size(), used, written)
                >= 0
            && used > 0)
            at += used;
        frames += in.frames();
    }
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_Mp3EncodeDecode);

} // namespace

BENCHMARK_MAIN();
