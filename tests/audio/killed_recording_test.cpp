// Recordings whose process is killed while it writes: what is on disk plays in sox and in our readers.
#include "audio/file_reader_wav.h"
#include "audio/media_file.h"

#include "audio_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>

using namespace audio_test;

namespace {

std::string tone(int frames, int channels, int rate)
{
    std::string s;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s += le16(uint16_t(int16_t(8000 * std::sin(2 * M_PI * 440 * i / rate))));
    return s;
}

// Feeds `seconds` of a tone in tenths of a second into a new sink, then the process dies where
// it stands: no destructor runs.
void record(const std::string& name, const char16_t* id, AudioFormat format, double seconds, bool append)
{
    std::unique_ptr<Sink> sink
        = create_sink(device_path(name), id, format.channels, format.bits, format.rate, 0, append);
    ASSERT_TRUE(sink);
    int tenth = format.rate / 10;
    std::string piece = tone(tenth, format.channels, format.rate);
    for (int i = 0; i < int(seconds * 10 + 0.5); ++i)
        sink->entry()->on_data(buffer_of(piece, format));
}

[[noreturn]] void record_and_die(
    const std::string& name, const char16_t* id, AudioFormat format, double seconds, bool append)
{
    // The sink is never destroyed.
    auto* sink
        = create_sink(device_path(name), id, format.channels, format.bits, format.rate, 0, append).release();
    if (!sink)
        std::_Exit(1);
    int tenth = format.rate / 10;
    std::string piece = tone(tenth, format.channels, format.rate);
    for (int i = 0; i < int(seconds * 10 + 0.5); ++i)
        sink->entry()->on_data(buffer_of(piece, format));
    std::raise(SIGKILL);
    std::_Exit(2);
}

TEST(KilledRecordingDeathTest, KeepsAllButTheLastSecond)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    struct Case {
        const char* name;
        const char16_t* id;
        AudioFormat format;
        double before; // seconds of a whole recording appended to (0: a new file)
        double seconds; // written before the kill
        double kept; // seconds the header must cover at least
    };
    const Case cases[] = {
        { "killed_pcm.wav", u"PCM", { 1, 16, 8000 }, 0, 3.5, 3.0 },
        { "killed_pcm44.wav", u"PCM", { 2, 16, 44100 }, 0, 2.7, 2.0 },
        { "killed_adpcm.wav", u"ADPCM", { 1, 16, 8000 }, 0, 3.5, 2.9 },
        { "killed_adpcm22.wav", u"ADPCM", { 2, 16, 22050 }, 0, 2.5, 1.9 },
        { "killed_gsm.wav", u"GSM", { 1, 16, 8000 }, 0, 3.5, 2.9 },
        { "killed_append_pcm.wav", u"PCM", { 1, 16, 8000 }, 1.0, 2.5, 2.9 },
        { "killed_append_adpcm.wav", u"ADPCM", { 1, 16, 8000 }, 1.0, 2.5, 2.8 },
        { "killed_append_gsm.wav", u"GSM", { 1, 16, 8000 }, 1.0, 2.5, 2.8 },
    };
    for (const Case& c : cases) {
        if (c.before > 0)
            record(c.name, c.id, c.format, c.before, false);
        EXPECT_EXIT(record_and_die(c.name, c.id, c.format, c.seconds, c.before > 0),
            ::testing::KilledBySignal(SIGKILL), "")
            << c.name;
        std::string path = host_path(c.name);
        ASSERT_TRUE(file_exists(path)) << c.name;
        // sox and soxi read the sizes the header holds.
        double sox_seconds = std::stod(run("soxi -D '" + path + "' 2>/dev/null || echo -1"));
        EXPECT_GE(sox_seconds, c.kept) << c.name;
        EXPECT_LE(sox_seconds, c.before + c.seconds + 0.05) << c.name;
        std::string decoded = run("sox '" + path + "' -t raw -e signed -b 16 -L - 2>/dev/null");
        EXPECT_NEAR(double(decoded.size()) / 2 / c.format.channels / c.format.rate, sox_seconds, 0.05)
            << c.name;
        // Our reader plays the same length.
        std::unique_ptr<MediaFile> file = open_media_file(device_path(c.name), nullptr);
        ASSERT_TRUE(file) << c.name;
        EXPECT_NEAR(file->reader()->length_seconds(), sox_seconds, 0.05) << c.name;
        size_t ours = 0;
        for (AudioBuffer b = file->output()->get_data(16384); !b.empty(); b = file->output()->get_data(16384))
            ours += b.size();
        EXPECT_NEAR(double(ours) / 2 / c.format.channels / c.format.rate, sox_seconds, 0.05) << c.name;
    }
}

} // namespace
