// RecorderPCM and whole recordings: file-device input through the recording filters into the three writers.
#include "audio/active_buffer.h"
#include "audio/adpcm_codec.h"
#include "audio/file_reader_wav.h"
#include "audio/file_writer_wav.h"
#include "audio/gsm_codec.h"
#include "audio/recorder_pcm.h"
#include "audio/recording_filters.h"

#include "audio_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace audio_test;
using namespace std::chrono_literals;

namespace {

// How long the recording tests wait for a condition.
constexpr std::chrono::milliseconds recording_limit = 15000ms;

// Unlike Collector, this sink can be read while a recording is running: data arrives on another
// thread, so each access takes the mutex and the getters return copies. The format is that of the
// latest buffer.
class SafeCollector : public Consumer<AudioBuffer> {
public:
    void on_data(const AudioBuffer& b) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_bytes += bytes_of(b.bytes);
        m_format = b.format;
    }
    std::string bytes()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_bytes;
    }
    AudioFormat format()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_format;
    }

private:
    std::mutex m_mutex;
    std::string m_bytes;
    AudioFormat m_format;
};

// Call this before constructing a RecorderPCM, because the constructor already opens the device.
void set_input(const std::string& options)
{
    setenv("WAVORIUM_AUDIO", ("file:" + options).c_str(), 1);
}

TEST(RecorderPCM, BufferSizeAndBitRateTables)
{
    struct Case {
        int channels, rate, bits, buffer, bit_rate;
    };
    // A buffer is a fifth of a second, rounded down to an even size: 11025 / 5 = 2205 becomes 2204
    // here, while the player keeps 2205. The bit rate is channels * rate * bits, so 2 * 44100 * 16
    // = 1411200.
    for (Case c : { Case { 2, 44100, 16, 35280, 1411200 }, Case { 1, 11025, 8, 2204, 88200 },
             Case { 1, 8000, 16, 3200, 128000 } }) {
        EXPECT_EQ(RecorderPCM::buffer_size_for(c.channels, c.rate, c.bits), c.buffer);
        RecorderPCM recorder(c.channels, c.rate, c.bits);
        EXPECT_EQ(recorder.bit_rate(), c.bit_rate);
        EXPECT_EQ(recorder.channels(), c.channels);
        EXPECT_EQ(recorder.rate(), c.rate);
        EXPECT_EQ(recorder.bits(), c.bits);
    }
}

// The constructor cannot return a result, so a failed open is kept as state: is_ok is false, and
// start and pause then refuse by returning false.
TEST(RecorderPCM, AFailedOpenIsNotOk)
{
    set_input("fail=open");
    RecorderPCM recorder(1, 8000, 16);
    EXPECT_FALSE(recorder.is_ok());
    EXPECT_FALSE(recorder.start());
    EXPECT_FALSE(recorder.pause());
}

TEST(RecorderPCM, RecordsTheInputAndStopKeepsTheTail)
{
    // Three seconds of input outlast the recording, so all that is captured can be compared with
    // the start of the ramp.
    std::string input = ramp16(8000 * 3, 5);
    write_host(host_path("speech.wav"), pcm_wav(1, 16, 8000, input));
    set_input("in=" + host_path("speech.wav") + ",pace=realtime");
    SafeCollector chain;
    RecorderPCM recorder(1, 8000, 16);
    connect<AudioBuffer>(&recorder, &chain);
    ASSERT_TRUE(recorder.start());
    // 3200 bytes are one full buffer of 200 ms.
    ASSERT_TRUE(eventually([&] { return chain.bytes().size() >= 3200; }, recording_limit));
    // Another 90 ms fill somewhat less than half of the next buffer, about 1440 bytes, so that
    // stop meets one that is partly filled.
    std::this_thread::sleep_for(90ms);
    recorder.stop();
    // Stopping ends the use of this recorder; record() below makes a new one for each recording.
    EXPECT_FALSE(recorder.is_ok());
    // Nothing is waited for here: stop must have pushed the tail through the chain before it
    // returned.
    std::string got = chain.bytes();
    EXPECT_EQ(chain.format(), (AudioFormat { 1, 16, 8000 }));
    EXPECT_GT(got.size(), 3200u); // the partly filled header came too
    EXPECT_EQ(got, input.substr(0, got.size()));
    connect<AudioBuffer>(&recorder, nullptr);
}

TEST(RecorderPCM, AFailedStartIsRetriedAndReadsAsPaused)
{
    set_input("in=tone:440,pace=x4,fail=start:2");
    SafeCollector chain;
    RecorderPCM recorder(1, 8000, 16);
    connect<AudioBuffer>(&recorder, &chain);
    // start returns true although the device fails to start; the failure shows through is_paused
    // while the recorder tries again.
    ASSERT_TRUE(recorder.start());
    // The order of the two waits matters: the paused state exists only until a retry succeeds, and
    // the arrival of data proves that one did.
    ASSERT_TRUE(eventually([&] { return recorder.is_paused(); }, recording_limit));
    ASSERT_TRUE(eventually([&] { return chain.bytes().size() > 0; }, recording_limit));
    EXPECT_FALSE(recorder.is_paused());
    EXPECT_TRUE(recorder.pause());
    EXPECT_TRUE(recorder.is_paused());
    connect<AudioBuffer>(&recorder, nullptr);
}

TEST(RecorderPCM, DeletingWhileRecordingIsPrompt)
{
    set_input("in=noise,pace=realtime");
    SafeCollector chain;
    // Held by pointer so that the destruction can be triggered and timed on its own.
    auto recorder = std::make_unique<RecorderPCM>(2, 44100, 16);
    connect<AudioBuffer>(recorder.get(), &chain);
    recorder->start();
    ASSERT_TRUE(eventually([&] { return chain.bytes().size() > 0; }, recording_limit));
    // The link is cut first and outside the timing. stop is not called, so the destructor has to
    // end a running recording by itself, within a second.
    connect<AudioBuffer>(recorder.get(), nullptr);
    auto start = std::chrono::steady_clock::now();
    recorder.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

// The recording chain of the program: recorder, mute, volume, silence, duration, ActiveBuffer, sink.
struct Recording {
    MuteFilter mute;
    VolumeFilter volume;
    SilenceFilter silence { 2.0 };
    DurationFilter duration;
    // The filters before it run within the recorder's push. From here a separate thread feeds the
    // sink, so slow encoding or writing does not hold up the recorder.
    ActiveBuffer active;

    Recording()
    {
        connect<AudioBuffer>(&mute, &volume);
        connect<AudioBuffer>(&volume, &silence);
        connect<AudioBuffer>(&silence, &duration);
        connect<AudioBuffer>(&duration, &active);
    }

    // Members are destroyed in reverse order, active first, so the links between them are cut
    // beforehand. The output of active leads to a sink owned by the test, which has to unlink it
    // itself.
    ~Recording()
    {
        connect<AudioBuffer>(&mute, nullptr);
        connect<AudioBuffer>(&volume, nullptr);
        connect<AudioBuffer>(&silence, nullptr);
        connect<AudioBuffer>(&duration, nullptr);
    }

    // Records for at least the given seconds into whatever the ActiveBuffer is linked to.
    void record(double seconds, int channels, int rate, int bits)
    {
        // The filter adds up the time it has seen, so a second recording through the same chain
        // must start again from zero.
        duration.reset();
        RecorderPCM recorder(channels, rate, bits);
        connect<AudioBuffer>(&recorder, &mute);
        // A failed ASSERT leaves just this function; the calling test goes on.
        ASSERT_TRUE(recorder.start());
        ASSERT_TRUE(eventually([&] { return duration.seconds() >= seconds; }, recording_limit));
        // Stop comes before the unlink, so that the last, partly filled buffer still passes
        // through the filters.
        recorder.stop();
        connect<AudioBuffer>(&recorder, nullptr);
        // With the queue drained and nothing held in the sink, the caller can unlink and read the
        // result.
        ASSERT_TRUE(eventually([&] { return active.get_count() == 0; }, recording_limit));
        // An invalid ActiveBuffer would mean that it had refused data and the recording has a gap.
        EXPECT_TRUE(active.is_valid());
    }
};

std::string probe(const std::string& path, const std::string& entries)
{
    // These options print bare values, one per line, without section names or keys, so the output
    // can be compared as a plain string.
    return run("ffprobe -v error -show_entries " + entries + " -of default=nw=1:nk=1 '" + path + "'");
}

TEST(Recording, IntoPcmAdpcmAndGsmFilesThatSoxAndFfmpegRead)
{
    fixtures();
    std::string input_path = fixtures() + "/mono8k.wav";
    set_input("in=" + input_path + ",pace=x8");
    std::string input = read_host(input_path).substr(44);
    // 8000 samples of 2 bytes make 16000 bytes per second.
    double input_seconds = double(input.size()) / 16000;

    Recording chain;
    {
        // The inner block destroys the writer before the file is read back below.
        FileWriterPCM writer(device_path("rec_pcm.wav"), false);
        connect<AudioBuffer>(&chain.active, &writer);
        chain.record(input_seconds, 1, 8000, 16);
        connect<AudioBuffer>(&chain.active, nullptr);
        EXPECT_TRUE(writer.is_ok());
        EXPECT_GE(writer.bytes_written(), int32_t(input.size()));
    }
    std::string pcm = read_host(host_path("rec_pcm.wav"));
    EXPECT_EQ(pcm.substr(44, input.size()), input);
    // The recording may run on past the end of the input; the device then supplies silence, which
    // is zero in 16-bit PCM.
    EXPECT_EQ(pcm.substr(44 + input.size()), std::string(pcm.size() - 44 - input.size(), '\0'));

    {
        EncoderADPCM encoder;
        FileWriterADPCM writer(device_path("rec_adpcm.wav"), false);
        connect<AudioBuffer>(&chain.active, &encoder);
        connect<BlockBuffer>(&encoder, &writer);
        chain.record(input_seconds, 1, 8000, 16);
        connect<AudioBuffer>(&chain.active, nullptr);
        // The flush sits between the two unlinks: the ActiveBuffer's thread can no longer push
        // into the encoder, while the writer is still linked to receive the last, incomplete
        // block.
        encoder.flush();
        connect<BlockBuffer>(&encoder, nullptr);
    }
    {
        EncoderGSM encoder;
        FileWriterGSM writer(device_path("rec_gsm.wav"), false);
        connect<AudioBuffer>(&chain.active, &encoder);
        connect<ByteBuffer>(&encoder, &writer);
        chain.record(input_seconds, 1, 8000, 16);
        connect<AudioBuffer>(&chain.active, nullptr);
        // The same order as for ADPCM; only the link type differs, since this encoder passes on
        // plain ByteBuffers.
        encoder.flush();
        connect<ByteBuffer>(&encoder, nullptr);
    }
    struct Case {
        const char* file;
        const char* codec;
        const char* sox_encoding;
    };
    for (Case c : { Case { "rec_pcm.wav", "pcm_s16le", "Signed Integer PCM" },
             Case { "rec_adpcm.wav", "adpcm_ms", "MS ADPCM" }, Case { "rec_gsm.wav", "gsm_ms", "GSM" } }) {
        std::string path = host_path(c.file);
        EXPECT_EQ(probe(path, "stream=codec_name,sample_rate,channels"), std::string(c.codec) + "\n8000\n1\n")
            << c.file;
        double seconds = std::atof(probe(path, "stream=duration").c_str());
        // A recording lasts at least as long as the input and may overshoot, because it is stopped
        // by polling and encoders work in whole blocks. Hence the narrow margin below and the full
        // second above.
        EXPECT_GE(seconds, input_seconds - 0.05) << c.file;
        EXPECT_LT(seconds, input_seconds + 1.0) << c.file;
        std::string soxi = run("soxi '" + path + "' 2>&1");
        EXPECT_NE(soxi.find(c.sox_encoding), std::string::npos) << soxi;
        // Warnings are dropped here because atof needs the number at the start of the output; the
        // call above keeps them for the failure message.
        double sox_seconds = std::atof(run("soxi -D '" + path + "' 2>/dev/null").c_str());
        EXPECT_NEAR(sox_seconds, seconds, 0.05) << c.file;
    }
}

TEST(Recording, MutedAndLouderInput)
{
    std::string input;
    // A square wave between -1000 and 1000, starting with the negative value, so gain and sample
    // order show in the first two samples.
    for (int i = 0; i < 8000; ++i)
        input += le16(uint16_t(int16_t(i % 2 ? 1000 : -1000)));
    write_host(host_path("square.wav"), pcm_wav(1, 16, 8000, input));
    set_input("in=" + host_path("square.wav") + ",pace=x8");
    Recording chain;
    chain.silence.set_threshold(0.5);
    SafeCollector sink;
    connect<AudioBuffer>(&chain.active, &sink);
    // Level 1.0 multiplies by ten: -1000 comes out as -10000, still inside the 16-bit range.
    chain.volume.set_level(1.0);
    chain.record(0.5, 1, 8000, 16);
    std::string loud = sink.bytes();
    // Half a second at 16000 bytes per second is 8000 bytes.
    ASSERT_GE(loud.size(), 8000u);
    EXPECT_EQ(int16_t(u16_at(loud, 0)), -10000);
    EXPECT_EQ(int16_t(u16_at(loud, 2)), 10000);
    EXPECT_NEAR(chain.silence.get_level(), 0.0, 1.0); // measured after the gain
    // record returns with the chain drained, so the mute cannot touch samples of the first
    // recording.
    chain.mute.set_muted(true);
    chain.record(0.5, 1, 8000, 16);
    std::string all = sink.bytes();
    // The sink keeps both recordings in a row; all that follows the loud part must be zero, even
    // with the gain still set.
    EXPECT_EQ(all.substr(loud.size()), std::string(all.size() - loud.size(), '\0'));
    EXPECT_TRUE(chain.silence.is_silent_long_enough() || chain.duration.seconds() < 2.0);
    connect<AudioBuffer>(&chain.active, nullptr);
}

} // namespace
