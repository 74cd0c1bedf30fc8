// Tests of the end of a recording: sinks that write slowly or not at all, and what an insert leaves.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "audio/bookmark.h"
#include "audio/media_file.h"
#include "document/document.h"
#include "document/recording_names.h"
#include "document_test_support.h"
#include "foundation/file_info.h"
#include "foundation/path.h"

using namespace document_test;

namespace {

const std::u16string folder = u"\\My Documents\\end";

void prepare()
{
    setenv("WAVORIUM_AUDIO", "file:in=tone:440,pace=x4", 1);
    FileInfo(u"\\Temp").exists();
    system(("mkdir -p '" + host_path(folder) + "' '"
        + host_path(path_folder(expand_macros(u"%app_full_name%"))) + "'")
               .c_str());
}

// How the entry of a GatedSink writes each buffer into the real sink behind it.
class Gate {
public:
    // Every write first waits until the gate is open, then for the delay.
    void close()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_open = false;
    }
    void open()
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    void set_delay(std::chrono::milliseconds delay) { m_delay = delay; }
    void pass()
    {
        std::unique_lock<std::mutex> guard(m_mutex);
        m_changed.wait(guard, [this] { return m_open; });
        guard.unlock();
        std::this_thread::sleep_for(m_delay);
        std::lock_guard<std::mutex> count_guard(m_mutex);
        ++m_passed;
    }
    int passed()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_passed;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open { true };
    int m_passed { 0 };
    std::chrono::milliseconds m_delay { 0 };
};

// A PCM sink whose writes pass a Gate: a slow or a hung file system.
class GatedSink : public Sink {
public:
    GatedSink(const std::u16string& path, Gate& gate)
        : m_inner(create_sink(path, u"PCM", 1, 16, 22050, 0, false))
        , m_entry(gate, m_inner->entry())
    {
    }
    BitRateInfo* bit_rate_info() override { return m_inner->bit_rate_info(); }
    Consumer<AudioBuffer>* entry() override { return &m_entry; }
    WriterStatus* status() override { return m_inner->status(); }
    std::u16string format_id() override { return m_inner->format_id(); }

private:
    class Entry : public Consumer<AudioBuffer> {
    public:
        Entry(Gate& gate, Consumer<AudioBuffer>* next)
            : m_gate(gate)
            , m_next(next)
        {
        }
        void on_data(const AudioBuffer& buffer) override
        {
            m_gate.pass();
            ScopedLock guard(m_next->lock());
            m_next->on_data(buffer);
        }

    private:
        Gate& m_gate;
        Consumer<AudioBuffer>* m_next;
    };

    std::unique_ptr<Sink> m_inner;
    Entry m_entry;
};

// Starts a PCM recording through the gate.
std::u16string record_through(Document& document, Gate& gate)
{
    Settings s = document.settings();
    s.codec = u"PCM";
    document.set_settings(s);
    std::u16string path = folder + u"\\gated.wav";
    EXPECT_TRUE(document.record_to(std::make_unique<GatedSink>(path, gate), path));
    return path;
}

// Goes on recording until the recording holds the seconds of audio.
void record_until(Document& document, double seconds)
{
    while (document.is_recording() && document.position() < seconds) {
        document.on_timer();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

double probe_seconds(const std::u16string& path)
{
    std::string out = run_command(
        "ffprobe -v error -show_entries format=duration -of csv=p=0 '" + host_path(path) + "' 2>/dev/null");
    return out.empty() ? 0.0 : std::atof(out.c_str());
}

} // namespace

TEST(DocumentRecordingEnd, ASlowSinkIsWaitedForAsLongAsItWrites)
{
    prepare();
    Gate gate;
    // 0.2 s of audio a buffer written in 0.4 s: the queue takes longer to drain than a stalled
    // sink is given, but shrinks all the while.
    gate.set_delay(std::chrono::milliseconds(400));
    Document document;
    std::u16string path = record_through(document, gate);
    record_until(document, 4.0);
    double recorded = document.position();
    EXPECT_TRUE(document.stop());
    EXPECT_FALSE(document.is_recording());
    // Nothing queued is dropped (a buffer holds 0.2 s).
    EXPECT_GE(probe_seconds(path), recorded - 0.05);
}

TEST(DocumentRecordingEnd, AStalledSinkIsGivenUpAndKeepsWhatItWrote)
{
    prepare();
    Gate gate;
    Document document;
    std::u16string path = record_through(document, gate);
    while (gate.passed() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    gate.close();
    // Buffers queue up behind the write that hangs.
    record_until(document, document.position() + 0.6);
    // The next write hangs; the end of the recording must come back on its own.
    auto stopped = std::async(std::launch::async, [&document] { return document.stop(); });
    if (stopped.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        gate.open();
        stopped.wait();
        FAIL() << "the end of the recording waited for the hung sink";
    }
    EXPECT_FALSE(stopped.get());
    EXPECT_FALSE(document.is_recording());
    EXPECT_FALSE(document.is_finishing());
    // While the hung write has not returned, no recording starts into the same chain.
    EXPECT_FALSE(document.record_new(folder));
    // Once it returns, the file is completed with what was written.
    int written = gate.passed();
    gate.open();
    while (!document.record_new(folder)) {
        document.on_timer();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GT(gate.passed(), written);
    EXPECT_TRUE(document.stop());
    EXPECT_GT(probe_seconds(path), 0.1);
}

TEST(DocumentRecordingEnd, AnInsertedPieceLeavesNoFilesOfItsOwn)
{
    prepare();
    std::u16string target = folder + u"\\target.wav";
    ASSERT_EQ(system(("sox -n -r 11025 -c 1 -b 16 '" + host_path(target) + "' synth 1 brownnoise 2>/dev/null")
                         .c_str()),
        0);
    Document document;
    const int32_t n = 4000;
    ASSERT_TRUE(document.record_insert(target, n));
    std::u16string piece = document.recording_path();
    while (document.position() < 0.3) {
        document.on_timer();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A bookmark inside the piece comes into the target at its place in the piece.
    document.add_bookmark(u"Mine");
    BookmarkList own;
    own.load(bookmark_file_name(piece));
    ASSERT_EQ(own.count(), 1);
    int32_t mark = own.bookmark(0).position;
    EXPECT_TRUE(document.stop());
    EXPECT_EQ(run_command("ls -a '" + host_path(folder) + "' | grep -c insert"), "0\n");
    BookmarkList marks;
    marks.load(bookmark_file_name(target));
    std::vector<std::pair<int32_t, std::u16string>> got;
    for (const Bookmark& b : marks.bookmarks())
        got.emplace_back(b.position, b.name);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], std::make_pair(n, std::u16string(u"Bookmark")));
    EXPECT_EQ(got[1], std::make_pair(n + mark, std::u16string(u"Mine")));
    EXPECT_EQ(got[2].second, u"Bookmark");
}
