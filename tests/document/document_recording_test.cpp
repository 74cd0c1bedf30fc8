// End-to-end tests of recording through the Document with the file audio device.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/resource.h>
#include <thread>

#include "audio/bookmark.h"
#include "document/document.h"
#include "document/recording_names.h"
#include "document_test_support.h"
#include "foundation/file_info.h"
#include "foundation/path.h"

using namespace document_test;

namespace {

// Shared by all the tests here, so the checks that count files look for a name of their own, such
// as Bad or insert.
const std::u16string folder = u"\\My Documents\\rec";

// Each test calls this before it makes its Document. The last argument of setenv replaces the
// input an earlier test in the same process has set. Besides the test folder it makes the folder
// that %app_full_name% expands into.
void prepare(const std::string& audio)
{
    setenv("WAVORIUM_AUDIO", audio.c_str(), 1);
    FileInfo(u"\\Temp").exists();
    system(("mkdir -p '" + host_path(folder) + "' '"
        + host_path(path_folder(expand_macros(u"%app_full_name%"))) + "'")
               .c_str());
}

// Waits by the wall clock, not by the amount of audio, and calls on_timer about every 50 ms. A
// plain sleep would not do: the end of a scheduled task, for one, is acted on in the timer.
void wait_seconds(Document& document, double seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
    while (std::chrono::steady_clock::now() < end) {
        document.on_timer();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Runs the document's timer until the condition holds, or for 30 seconds: the input comes at its
// own pace, which a loaded machine slows down.
template <typename Condition>
bool wait_until(Document& document, Condition condition)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The condition is tested before the clock, so one that holds already returns true without a
    // timer call. After the deadline the caller gets false and reports the failure itself.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        document.on_timer();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// "codec,rate,channels" of the first stream, as ffprobe reads the file.
std::string probe(const std::u16string& path)
{
    // The error output is merged in, so a file that ffprobe cannot read shows its message in the
    // failed comparison.
    std::string out = run_command("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels -of "
                                  "csv=p=0 '"
        + host_path(path) + "' 2>&1");
    // ffprobe may end the line with a comma as well as a line break; the expected strings have
    // neither.
    while (!out.empty() && (out.back() == '\n' || out.back() == ','))
        out.pop_back();
    return out;
}

double probe_seconds(const std::u16string& path)
{
    std::string out = run_command(
        "ffprobe -v error -show_entries format=duration -of csv=p=0 '" + host_path(path) + "' 2>/dev/null");
    // No output, or text that is no number, counts as 0 seconds, so the lower bounds in the tests
    // fail instead of passing by accident.
    return out.empty() ? 0.0 : std::atof(out.c_str());
}

// The sample bytes of a WAV file as sox decodes them.
std::string raw_samples(const std::u16string& path)
{
    // The decoded copy lies beside the WAV for a moment and is removed after reading. It has no
    // header, so an index into the result is a byte offset into the audio, the same measure the
    // bookmarks and the insert position use.
    std::string raw = host_path(path) + ".raw";
    system(("sox '" + host_path(path) + "' -t raw '" + raw + "' 2>/dev/null").c_str());
    std::string bytes = read_host_file(raw);
    std::remove(raw.c_str());
    return bytes;
}

} // namespace

TEST(DocumentRecording, EveryFormatRecordsAPlayableFile)
{
    prepare("file:in=tone:440,pace=x4");
    struct {
        const char16_t* codec;
        int bits, rate;
        const char* expected;
        const char16_t* extension;
    } cases[] = {
        { u"PCM", 16, 22050, "pcm_s16le,22050,1", u"wav" },
        { u"PCM", 8, 11025, "pcm_u8,11025,1", u"wav" },
        { u"ADPCM", 16, 22050, "adpcm_ms,22050,1", u"wav" },
        { u"GSM", 16, 8000, "gsm_ms,8000,1", u"wav" },
        { u"mp3", 16, 22050, "mp3,22050,1", u"mp3" },
    };
    // One Document serves all the cases, so each stop has to leave it ready to record in another
    // format.
    Document document;
    for (auto& c : cases) {
        // Changes a copy and hands it back whole, so the fields not named here keep their values.
        Settings s = document.settings();
        s.codec = c.codec;
        s.bits = c.bits;
        s.samples = c.rate;
        s.channels = 1;
        s.bitrate = 32000;
        s.prefix = u"Rec";
        document.set_settings(s);
        ASSERT_TRUE(document.record_new(folder)) << to_narrow(c.codec);
        // Asked for while recording: the path is needed after stop() to probe the file.
        std::u16string path = document.recording_path();
        EXPECT_EQ(get_extension(path), c.extension);
        EXPECT_TRUE(document.is_recording());
        EXPECT_EQ(document.format_id(), c.codec);
        EXPECT_EQ(document.sample_rate(), c.rate);
        // The input comes in real time: on a loaded machine a second of it may take longer. A
        // quarter second more than the probe asks for: ffprobe estimates an MP3's length from its
        // size and bit rate.
        for (int i = 0; i < 600 && document.position() <= 1.25; ++i)
            wait_seconds(document, 0.05);
        EXPECT_GT(document.position(), 0.5);
        // The file is probed only after this, when the recording has been ended and the file
        // completed.
        EXPECT_TRUE(document.stop());
        EXPECT_FALSE(document.is_recording());
        EXPECT_EQ(probe(path), c.expected) << to_narrow(path);
        EXPECT_GT(probe_seconds(path), 1.0) << to_narrow(path);
    }
}

TEST(DocumentRecording, FormatsTheCodecCannotTakeAreRefusedBeforeTheyStart)
{
    prepare("file:in=tone:440,pace=x4");
    Document document;
    // Each row departs from a format that records in the test above: GSM with another rate, then
    // with two channels, ADPCM and mp3 with 8 bits. The last row has the usual numbers, so only
    // the codec name can be the reason to refuse it.
    struct {
        const char16_t* codec;
        int bits, rate, channels;
    } cases[] = {
        { u"GSM", 16, 22050, 1 },
        { u"GSM", 16, 8000, 2 },
        { u"ADPCM", 8, 22050, 1 },
        { u"mp3", 8, 22050, 1 },
        { u"Vorbis", 16, 22050, 1 },
    };
    for (auto& c : cases) {
        Settings s = document.settings();
        s.codec = c.codec;
        s.bits = c.bits;
        s.samples = c.rate;
        s.channels = c.channels;
        s.prefix = u"Bad";
        document.set_settings(s);
        EXPECT_FALSE(document.record_new(folder)) << to_narrow(c.codec);
        EXPECT_FALSE(document.is_recording());
    }
    // The prefix Bad is used nowhere else, so a count of 0 shows that a refused start leaves not
    // even an empty file.
    EXPECT_EQ(run_command("ls '" + host_path(folder) + "' | grep -c Bad"), "0\n");
}

TEST(DocumentRecording, DateFolderAndCounterNames)
{
    prepare("file:in=tone:440,pace=x4");
    Document document;
    Settings s = document.settings();
    s.codec = u"PCM";
    s.default_folder = true;
    s.date_folder = true;
    s.folder = folder;
    s.prefix = u"Memo";
    document.set_settings(s);
    // With default_folder on, the folder of the settings wins over the argument.
    ASSERT_TRUE(document.record_new(u"\\Ignored"));
    DateTimeFields today = DateTime::now().to_fields();
    // The folder name is year-month-day with month and day padded to two digits, as in 2024-03-05.
    // The date folder does not exist beforehand; the recording makes it.
    std::u16string day;
    append_int(day, today.year);
    day += u"-" + two_digits(today.month) + u"-" + two_digits(today.day);
    EXPECT_EQ(document.recording_path(), combine_path(combine_path(folder, day), u"Memo1.wav"));
    document.stop();
    // The second recording into the same folder moves on to the next number instead of writing
    // over Memo1.wav.
    ASSERT_TRUE(document.record_new(u"\\Ignored"));
    EXPECT_EQ(document.recording_path(), combine_path(combine_path(folder, day), u"Memo2.wav"));
    document.stop();
    // A folder that cannot be written: a date name in My Documents.
    s.folder = u"\\No Such Folder";
    s.date_folder = false;
    document.set_settings(s);
    ASSERT_TRUE(document.record_new(u"\\Ignored"));
    // Only the beginning is compared, since the rest of the name depends on the time of the
    // recording.
    EXPECT_TRUE(starts_with(document.recording_path(), expand_path(u"%my_documents%") + u"/Memo "));
    document.stop();
}

TEST(DocumentRecording, VoiceActivationPausesWithABookmark)
{
    // Half a second of sound, then silence.
    std::string input = test_support::make_temp_folder("vas") + "/speech.wav";
    // The file ends with the sound itself; the silence is what the input device delivers after it.
    ASSERT_EQ(
        system(("sox -n -r 22050 -c 1 -b 16 '" + input + "' synth 0.5 sine 440 2>/dev/null").c_str()), 0);
    prepare("file:in=" + input + ",pace=x4");
    Document document;
    Settings s = document.settings();
    s.codec = u"PCM";
    s.vas_on = true;
    s.vas = 0.1;
    document.set_settings(s);
    document.set_vas_threshold(0.1);
    ASSERT_TRUE(document.record_new(folder));
    std::u16string path = document.recording_path();
    // The pause comes out of the running input, so its moment is not fixed: polling with a
    // generous limit keeps a slow machine from failing the test.
    EXPECT_TRUE(wait_until(document, [&] { return document.is_paused(); })) << "the silence pauses it";
    // A pause does not end the recording: both states hold at the same time.
    EXPECT_TRUE(document.is_recording());
    document.stop();
    BookmarkList marks;
    marks.load(bookmark_file_name(path));
    // Exactly one bookmark, however long the silence lasts. Its position lies past 0 because sound
    // was recorded before the pause.
    ASSERT_EQ(marks.count(), 1);
    EXPECT_EQ(marks.bookmark(0).name, u"Bookmark");
    EXPECT_GT(marks.bookmark(0).position, 0);
}

TEST(DocumentRecording, ScheduledRecordingStopsAtItsEnd)
{
    prepare("file:in=tone:440,pace=x4");
    Document document;
    Settings s = document.settings();
    s.codec = u"PCM";
    s.folder = folder;
    DateTime now = DateTime::now();
    // DateTime counts 10 million units a second, so the task began one second ago and ends one
    // second from now. A start that comes late still records the rest.
    s.schedule.add(Task(DateTime(now.value() - 10000000ull), DateTime(now.value() + 10000000ull)));
    document.set_settings(s);
    std::u16string path = document.start_scheduled_recording();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(document.is_recording());
    // The task leaves the schedule when it starts, not when it ends. Loading the settings file
    // afresh shows that the removal was also saved, so the task would not start again from the
    // stored settings.
    EXPECT_EQ(document.settings().schedule.count(), 0);
    Settings saved;
    saved.load(settings_file_path());
    EXPECT_EQ(saved.schedule.count(), 0);
    // A second timed start while it records starts nothing.
    EXPECT_EQ(document.start_scheduled_recording(), u"");
    // Two seconds reach past the end of the task. Nothing here calls stop(): the timer has to end
    // the recording.
    wait_seconds(document, 2.0);
    EXPECT_FALSE(document.is_recording());
    EXPECT_TRUE(FileInfo(path).exists());
    EXPECT_GT(probe_seconds(path), 1.0);
}

TEST(DocumentRecording, TouchingTasksBothRecord)
{
    prepare("file:in=tone:440,pace=x4");
    Document document;
    Settings s = document.settings();
    s.codec = u"PCM";
    s.folder = folder;
    // The clock is read once, so the end of the first task and the start of the second are the
    // same value. The first runs until 0.5 seconds from now, the second from there until 2
    // seconds.
    uint64_t now = DateTime::now().value();
    s.schedule.add(Task(DateTime(now - 10000000ull), DateTime(now + 5000000ull)));
    s.schedule.add(Task(DateTime(now + 5000000ull), DateTime(now + 20000000ull)));
    document.set_settings(s);
    std::u16string first = document.start_scheduled_recording();
    ASSERT_FALSE(first.empty());
    // The second task's timed start comes before the timer has stopped the first.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    // This start has to end the overdue recording first and then begin its own, unlike a timed
    // start during a task that is still running, which returns an empty path.
    std::u16string second = document.start_scheduled_recording();
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_TRUE(document.is_recording());
    EXPECT_EQ(document.settings().schedule.count(), 0);
    // That makes about 1.2 seconds, well before the second task ends, so stop() is what completes
    // this file.
    wait_seconds(document, 0.5);
    document.stop();
    EXPECT_GT(probe_seconds(first), 0.5);
    EXPECT_GT(probe_seconds(second), 0.0);
}

TEST(DocumentRecording, ReplaceAppendAndInsertAgainstSox)
{
    prepare("file:in=tone:1000,pace=x4");
    Document document;
    Settings s = document.settings();
    s.codec = u"PCM";
    document.set_settings(s);
    std::u16string target = folder + u"\\target.wav";
    ASSERT_EQ(system(("sox -n -r 11025 -c 1 -b 16 '" + host_path(target) + "' synth 1 brownnoise 2>/dev/null")
                         .c_str()),
        0);
    std::string original = raw_samples(target);
    // One second at 11025 samples of 2 bytes each.
    ASSERT_EQ(original.size(), 22050u);

    // Append: the file keeps its audio and grows; a bookmark marks the join.
    ASSERT_TRUE(document.record_append(target));
    // The rate comes from the target file, not from the settings: audio of another format could
    // not be joined to it.
    EXPECT_EQ(document.sample_rate(), 11025);
    wait_seconds(document, 0.4);
    document.stop();
    std::string appended = raw_samples(target);
    ASSERT_GT(appended.size(), original.size());
    EXPECT_EQ(appended.substr(0, original.size()), original);
    BookmarkList marks;
    marks.load(bookmark_file_name(target));
    ASSERT_EQ(marks.count(), 1);
    // A bookmark position is a byte offset into the audio, so the join lies at 22050.
    EXPECT_EQ(marks.bookmark(0).position, int32_t(original.size()));

    // Insert: target[0, n) + piece + target[n, end), with bookmarks at both joins.
    std::string before = appended;
    // Also a byte offset. It is even, so it falls between two samples of 2 bytes.
    const int32_t n = 10000;
    ASSERT_TRUE(document.record_insert(target, n));
    std::u16string piece = document.recording_path();
    // The piece is recorded into a file of its own, and the target is put together at stop().
    EXPECT_TRUE(starts_with(path_file_name(piece), u"insert"));
    wait_seconds(document, 0.4);
    EXPECT_TRUE(document.stop());
    std::string inserted = raw_samples(target);
    ASSERT_GT(inserted.size(), before.size());
    // The length of the piece is known only from the growth of the target, since its own file is
    // gone by now.
    size_t piece_size = inserted.size() - before.size();
    EXPECT_EQ(inserted.substr(0, n), before.substr(0, n));
    EXPECT_EQ(inserted.substr(n + piece_size), before.substr(n));
    EXPECT_FALSE(FileInfo(piece).exists());
    EXPECT_EQ(run_command("ls '" + host_path(folder) + "' | grep -c insert"), "0\n");
    // Starts from an empty list, so the marks loaded before the insert cannot mix with the new
    // ones.
    marks = BookmarkList();
    marks.load(bookmark_file_name(target));
    std::vector<int32_t> positions;
    for (const Bookmark& b : marks.bookmarks())
        positions.push_back(b.position);
    // Both ends of the piece are marked, and the older bookmark behind the insert position moves
    // along with its audio. With a piece of 8000 bytes the marks would be 10000, 18000 and 22050 +
    // 8000 = 30050.
    EXPECT_EQ(positions,
        (std::vector<int32_t> { n, int32_t(n + piece_size), int32_t(original.size() + piece_size) }));

    // Replace: the file is rewritten in its own format with new audio only.
    ASSERT_TRUE(document.record_file(target));
    wait_seconds(document, 0.3);
    document.stop();
    EXPECT_EQ(probe(target), "pcm_s16le,11025,1");
    std::string replaced = raw_samples(target);
    EXPECT_GT(replaced.size(), 0u);
    // The target began with noise and the new audio is a tone, so equal first bytes would mean
    // that old audio was kept.
    EXPECT_NE(replaced.substr(0, 2000), inserted.substr(0, 2000));
}

TEST(DocumentRecording, AnADPCMTargetWithAnotherBlockSizeIsRefused)
{
    prepare("file:in=tone:440,pace=x4");
    Document document;
    std::u16string target = folder + u"\\odd.wav";
    ASSERT_EQ(
        system(("sox -n -r 22050 -c 1 -e ms-adpcm '" + host_path(target) + "' synth 0.5 sine 300 2>/dev/null")
                   .c_str()),
        0);
    // sox writes 22050 Hz mono MS ADPCM in 512-byte blocks as the encoder does; the header is
    // changed to 256-byte blocks of 500 samples.
    std::string bytes = read_host_file(host_path(target));
    // The lines below index up to byte 39.
    ASSERT_GT(bytes.size(), 40u);
    // Bytes 32 and 33 hold the block size, low byte first: 00 02 is 512. The explicit length is
    // needed because the literal begins with a zero byte.
    ASSERT_EQ(bytes.substr(32, 2), std::string("\x00\x02", 2));
    // 00 01 makes the block size 256, and F4 01 at byte 38 makes it 500 samples a block. That fits
    // a mono block: a header of 7 bytes with 2 samples, then 249 bytes of 2 samples each. The
    // header thus agrees with itself and differs only from the encoder.
    bytes[32] = 0x00;
    bytes[33] = 0x01;
    bytes[38] = char(0xF4);
    bytes[39] = 0x01;
    write_host_file(host_path(target), bytes);
    std::string before = bytes;
    EXPECT_FALSE(document.record_append(target));
    EXPECT_FALSE(document.record_insert(target, 5));
    EXPECT_FALSE(document.is_recording());
    // The refusal has to come before anything is written: the file is compared byte for byte.
    EXPECT_EQ(read_host_file(host_path(target)), before);
}

TEST(DocumentRecording, AFullDiskLeavesAPlayableFile)
{
    prepare("file:in=tone:440,pace=x4");
    Document document;
    Settings s = document.settings();
    s.codec = u"PCM";
    document.set_settings(s);
    ASSERT_TRUE(document.record_new(folder));
    std::u16string path = document.recording_path();
    // From here on no file of this process grows past 60000 bytes.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit { 60000, 60000 };
    rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // Only the soft limit is lowered. A process without privileges could not raise the hard limit
    // again afterwards.
    limit.rlim_max = old.rlim_max;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    // Gives the recording up to 4 seconds to end by itself on the failed write.
    for (int i = 0; i < 80 && document.is_recording(); ++i)
        wait_seconds(document, 0.05);
    // Restored before the checks: the limit holds for the whole process and is inherited by the
    // commands it starts, and later tests write larger files.
    limit.rlim_cur = old.rlim_cur;
    setrlimit(RLIMIT_FSIZE, &limit);
    EXPECT_FALSE(document.is_recording());
    EXPECT_EQ(probe(path), "pcm_s16le,22050,1");
    double seconds = probe_seconds(path);
    // 60000 bytes at 44100 a second are about 1.3 seconds, so half a second leaves room.
    EXPECT_GT(seconds, 0.5);
    EXPECT_LE(FileInfo(path).size(), 60000u);
    // The header counts what was written whole.
    std::string samples = raw_samples(path);
    EXPECT_GT(samples.size(), 20000u);
    // 44 is the size of the WAV header. A header that still claimed the audio that did not fit
    // would describe more bytes than the file has.
    EXPECT_LE(samples.size() + 44, FileInfo(path).size());
}
