// The write-out form of a finished recording: a recording into a sink held by the test queues
// more than 100000 bytes, the end of the recording shows the form, and the file keeps every
// sample whether the form closed on its own once the queue drained or was closed early.
#include "audio/active_buffer.h"
#include "audio/media_file.h"
#include "dialog_test_support.h"
#include "dialogs/form_save_active_buffer.h"
#include "document/document.h"
#include "foundation/application.h"
#include "foundation/file_info.h"
#include "skin/skin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

using namespace dialog_test;

namespace {

// Writes of the sink wait while the hold is on.
class Hold {
public:
    void release()
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_held = false;
        }
        m_changed.notify_all();
    }
    void pass(int64_t frames)
    {
        std::unique_lock<std::mutex> guard(m_mutex);
        m_changed.wait(guard, [this] { return !m_held; });
        m_frames += frames;
    }
    int64_t frames()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_frames;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held { true };
    int64_t m_frames { 0 };
};

// A PCM sink (22.05 kHz mono 16-bit) whose every write passes the hold first.
class HeldSink : public Sink {
public:
    HeldSink(const std::u16string& path, Hold& hold)
        : m_inner(create_sink(path, u"PCM", 1, 16, 22050, 0, false))
        , m_entry(hold, m_inner->entry())
    {
    }
    BitRateInfo* bit_rate_info() override { return m_inner->bit_rate_info(); }
    Consumer<AudioBuffer>* entry() override { return &m_entry; }
    WriterStatus* status() override { return m_inner->status(); }
    std::u16string format_id() override { return m_inner->format_id(); }

private:
    class Entry : public Consumer<AudioBuffer> {
    public:
        Entry(Hold& hold, Consumer<AudioBuffer>* next)
            : m_hold(hold)
            , m_next(next)
        {
        }
        void on_data(const AudioBuffer& buffer) override
        {
            m_hold.pass(buffer.frames());
            ScopedLock guard(m_next->lock());
            m_next->on_data(buffer);
        }

    private:
        Hold& m_hold;
        Consumer<AudioBuffer>* m_next;
    };

    std::unique_ptr<Sink> m_inner;
    Entry m_entry;
};

class SaveActiveBufferTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { install_dialog_skin(); }
    void SetUp() override
    {
        setenv("WAVORIUM_AUDIO", "file:in=tone:440,pace=x4", 1);
        std::filesystem::create_directories(host("rec"));
        application = std::make_unique<Application>(nullptr, u"SaveTest");
        skin = std::make_unique<Skin>(
            u"\\skins\\settings\\settings.skin", SkinPair { 240, 320 }, SkinPair { 240, 268 });
        ASSERT_TRUE(skin->is_valid());
    }
    void TearDown() override
    {
        skin.reset();
        application.reset();
        std::filesystem::remove_all(host("rec"));
    }

    // Records into the held sink until more than 100000 bytes wait, then ends the recording with
    // a parent form; the hook runs the form as the program does, `stage` playing the user.
    void record_and_stop(const std::function<void(FormSaveActiveBuffer&, Hold&)>& stage)
    {
        Hold hold;
        {
            Document document;
            Form parent(nullptr, *skin, u"Error", nullptr);
            document.set_save_progress_hook([&](Form& owner, ActiveBuffer& queue) {
                ++shown;
                queued_when_shown = queue.get_size();
                FormSaveActiveBuffer form(&owner, *skin, queue);
                initial_count = form.initial_count();
                stage(form, hold);
                form.do_modal();
                bar_at_close = form.progress().value();
                hold.release(); // an early close: the rest drains behind the form
            });
            ASSERT_TRUE(document.record_to(std::make_unique<HeldSink>(path, hold), path));
            // 22050 frames of 2 bytes a second: 2.5 s hold 110250 bytes.
            while (document.is_recording() && document.position() < 3.0) {
                document.on_timer();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            recorded_seconds = document.position();
            EXPECT_TRUE(document.stop(&parent));
        }
        written_frames = hold.frames();
    }

    int64_t file_frames()
    {
        const auto [out, status] = run("soxi -s '" + host("rec/held.wav") + "'");
        EXPECT_EQ(status, 0) << out;
        return std::atoll(out.c_str());
    }

    const std::u16string path = u"\\rec\\held.wav";
    std::unique_ptr<Application> application;
    std::unique_ptr<Skin> skin;
    int shown = 0;
    int32_t queued_when_shown = 0;
    int32_t initial_count = 0;
    double bar_at_close = -1;
    double recorded_seconds = 0;
    int64_t written_frames = 0;
};

TEST_F(SaveActiveBufferTest, TheFormClosesOnceTheReleasedQueueIsWritten)
{
    record_and_stop([](FormSaveActiveBuffer&, Hold& hold) { hold.release(); });
    EXPECT_EQ(shown, 1);
    EXPECT_GT(queued_when_shown, 100000);
    EXPECT_GT(initial_count, 0);
    EXPECT_DOUBLE_EQ(bar_at_close, 1.0);
    EXPECT_EQ(file_frames(), written_frames);
    EXPECT_GE(double(written_frames), (recorded_seconds - 0.05) * 22050);
}

TEST_F(SaveActiveBufferTest, AnEarlyCloseStillWritesEverySample)
{
    record_and_stop([](FormSaveActiveBuffer& form, Hold&) { PostMessageW(form.hwnd(), WM_CLOSE, 0, 0); });
    EXPECT_EQ(shown, 1);
    EXPECT_LT(bar_at_close, 1.0);
    EXPECT_EQ(file_frames(), written_frames);
    EXPECT_GE(double(written_frames), (recorded_seconds - 0.05) * 22050);
}

} // namespace
