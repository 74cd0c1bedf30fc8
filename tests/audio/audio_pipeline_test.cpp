// The pipeline core: linking, pushing and pulling, frame counting, cut_front and the ActiveBuffer.
#include "audio/active_buffer.h"
#include "audio/port.h"

#include "audio_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace audio_test;
using namespace std::chrono_literals;

namespace {

// A link is stored at both ends, so moving s from c1 to c2 also has to clear the back pointer in
// c1; a stale one would leave c1 pointing at a source that no longer feeds it.
TEST(Pipeline, ConnectRelinksAndUnlinks)
{
    ListSource s;
    Collector<AudioBuffer> c1, c2;
    connect<AudioBuffer>(&s, &c1);
    EXPECT_EQ(s.linked_consumer(), &c1);
    EXPECT_EQ(c1.linked_source(), &s);
    connect<AudioBuffer>(&s, &c2);
    EXPECT_EQ(c1.linked_source(), nullptr);
    EXPECT_EQ(s.linked_consumer(), &c2);
    EXPECT_EQ(c2.linked_source(), &s);
    connect<AudioBuffer>(&s, nullptr);
    EXPECT_EQ(s.linked_consumer(), nullptr);
    EXPECT_EQ(c2.linked_source(), nullptr);
    ListSource unlinked;
    // Unlinking a source that was never linked must do nothing, so callers need not check for a
    // link first.
    connect<AudioBuffer>(&unlinked, nullptr);
    EXPECT_EQ(unlinked.linked_consumer(), nullptr);
}

// A port without a partner is a normal state: a pull gives an empty buffer with a default format,
// or a block size of 0, and a push is dropped.
TEST(Pipeline, UnlinkedPortsGiveEmptyValuesAndDropPushes)
{
    Collector<AudioBuffer> c;
    AudioBuffer b = c.pull(100);
    EXPECT_EQ(b.size(), 0u);
    EXPECT_EQ(b.format, AudioFormat {});
    Collector<BlockBuffer> blocks;
    BlockBuffer bb = blocks.pull(3);
    EXPECT_EQ(bb.size(), 0u);
    EXPECT_EQ(bb.block_size, 0);
    ListSource s;
    s.feed_consumer(buffer_of("abcd", { 1, 16, 8000 })); // nothing to push into: no effect
}

// One chain is used in both directions. The pull starts at out and works back through the filter
// to the list; feed_consumer starts at the source and ends in out.received.
TEST(Pipeline, FiltersPushAndPullThroughProcess)
{
    ListSource s;
    PassFilter pass;
    Collector<AudioBuffer> out;
    s.buffers.push_back(buffer_of("12345678", { 2, 16, 8000 }));
    connect<AudioBuffer>(&s, &pass);
    connect<AudioBuffer>(&pass, &out);
    AudioBuffer pulled = out.pull(16384);
    EXPECT_EQ(bytes_of(pulled.bytes), "12345678");
    EXPECT_EQ(pulled.bytes.data(), s.buffers[0].bytes.data()); // shared, not copied
    s.feed_consumer(buffer_of("xy", { 1, 16, 8000 }));
    ASSERT_EQ(out.received.size(), 1u);
    EXPECT_EQ(bytes_of(out.received[0].bytes), "xy");
}

TEST(AudioBuffer, FramesAndCutFront)
{
    struct FrameCase {
        AudioFormat format;
        size_t bytes;
        int32_t frames;
    };
    // A frame is channels * bits / 8 bytes. 16-bit stereo has 4 bytes per frame, so 4000 bytes
    // give 1000 frames, and 4003 bytes still give 1000 because the incomplete last frame is not
    // counted. The default format with no bytes gives 0.
    const FrameCase frames[] = {
        { { 2, 16, 44100 }, 4000, 1000 },
        { { 1, 8, 8000 }, 4000, 4000 },
        { {}, 0, 0 },
        { { 2, 16, 8000 }, 4003, 1000 },
    };
    for (const FrameCase& c : frames)
        EXPECT_EQ(buffer_of(std::string(c.bytes, 'a'), c.format).frames(), c.frames);

    struct CutCase {
        int32_t n;
        int32_t taken;
        int32_t left;
        bool left_keeps_format;
    };
    // The buffer below holds 200 samples of 16-bit stereo, which is 400 bytes or 100 frames.
    // Cutting exactly 100 leaves an empty rest that keeps its format; asking for 101 hands over
    // all 100 and resets the rest to the default format.
    const CutCase cuts[]
        = { { 100, 100, 0, true }, { 101, 100, 0, false }, { 40, 40, 60, true }, { 0, 0, 100, true } };
    AudioFormat f { 2, 16, 22050 };
    for (const CutCase& c : cuts) {
        AudioBuffer b = buffer_of(ramp16(200), f);
        // The pointer is taken before the cut because cut_front changes b; both parts are then
        // checked to lie in the original memory.
        const uint8_t* start = b.bytes.data();
        AudioBuffer front = cut_front(b, c.n);
        EXPECT_EQ(front.frames(), c.taken) << c.n;
        EXPECT_EQ(front.format, f);
        EXPECT_EQ(b.frames(), c.left) << c.n;
        EXPECT_EQ(b.format, c.left_keeps_format ? f : AudioFormat {}) << c.n;
        if (c.taken) {
            EXPECT_EQ(front.bytes.data(), start);
        }
        if (c.left) {
            // The rest starts right behind the frames taken, at 4 bytes each: after a cut of 40
            // frames it begins at byte 160.
            EXPECT_EQ(b.bytes.data(), start + size_t(c.taken) * 4);
        }
    }
}

// Waits until a condition holds or a generous limit passes.
template <class F> bool eventually(F condition)
{
    // Up to 2000 sleeps of at least 1 ms give a limit of two seconds or more. Calls in this
    // unnamed namespace find this function before the one in audio_test, so the limit here applies
    // to them.
    for (int i = 0; i < 2000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(1ms);
    }
    // One last test, so a condition that came true during the final sleep still counts.
    return condition();
}

// A sink whose on_data can be held up, so the queue grows.
class GateSink : public Consumer<AudioBuffer> {
public:
    // These are atomic because on_data runs on the ActiveBuffer's thread while the test thread
    // sets the gate and reads the totals.
    std::atomic<bool> open { true };
    std::atomic<size_t> bytes { 0 };
    std::atomic<int> count { 0 };
    void on_data(const AudioBuffer& b) override
    {
        while (!open.load())
            std::this_thread::sleep_for(1ms);
        // The bytes are added before the count, so whoever sees the final count also sees the
        // bytes of that buffer.
        bytes += b.size();
        ++count;
    }
};

TEST(ActiveBuffer, PushesOnInOrderFromItsThread)
{
    ActiveBuffer active;
    Collector<AudioBuffer> sink;
    // The sink is linked before the first push, since an ActiveBuffer without a consumer discards
    // what it takes off its queue.
    connect<AudioBuffer>(&active, &sink);
    for (int i = 0; i < 50; ++i)
        active.on_data(buffer_of(std::string(10, char('a' + i % 26)), { 1, 8, 8000 }));
    ASSERT_TRUE(eventually([&] { return active.get_count() == 0; }));
    connect<AudioBuffer>(&active, nullptr); // waits for the last on_data
    ASSERT_EQ(sink.received.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(bytes_of(sink.received[size_t(i)].bytes), std::string(10, char('a' + i % 26)));
    EXPECT_EQ(active.get_data(100).size(), 0u);
}

TEST(ActiveBuffer, LimitsAndReset)
{
    struct Case {
        int32_t queued;
        bool accepts_next;
    };
    // The limit looks at what is queued before the new buffer is added. With 10000000 bytes
    // waiting the next buffer is still accepted, with 10000001 it is refused; big itself always
    // meets an empty queue and gets in.
    for (Case c : { Case { 10000000, true }, Case { 10000001, false } }) {
        ActiveBuffer active;
        GateSink sink;
        sink.open = false;
        connect<AudioBuffer>(&active, &sink);
        // One small buffer blocks the thread in the sink, then the queue fills to c.queued.
        active.on_data(buffer_of("x", { 1, 8, 8000 }));
        // Taken off the queue, but still counted while the sink holds it.
        ASSERT_TRUE(eventually([&] { return active.get_size() == 0; }));
        EXPECT_EQ(active.get_count(), 1);
        AudioBuffer big(ByteBuffer::with_size(size_t(c.queued)), { 1, 8, 8000 });
        active.on_data(big);
        EXPECT_EQ(active.get_size(), c.queued);
        active.on_data(buffer_of("next", { 1, 8, 8000 }));
        EXPECT_EQ(active.is_valid(), c.accepts_next) << c.queued;
        // The count covers the buffer held in the sink, the big one and, if accepted, "next": 3,
        // or 2 after a refusal.
        EXPECT_EQ(active.get_count(), c.accepts_next ? 3 : 2);
        if (!c.accepts_next) {
            active.on_data(buffer_of("later", { 1, 8, 8000 })); // dropped until reset
            EXPECT_EQ(active.get_count(), 2);
        }
        active.reset();
        EXPECT_EQ(active.get_size(), 0);
        EXPECT_EQ(active.get_count(), 1); // the buffer in the sink is not undone by a reset
        EXPECT_TRUE(active.is_valid());
        // The gate has to open before the unlink below, which waits for a running on_data; with
        // the gate shut that call would never return.
        sink.open = true;
        EXPECT_TRUE(eventually([&] { return active.get_count() == 0; }));
        // The sink is declared after active and so is destroyed first; the link must be gone by
        // then.
        connect<AudioBuffer>(&active, nullptr);
    }
}

TEST(ActiveBuffer, UnlinkedOutputDiscardsAndDestroyingASleepingBufferIsPrompt)
{
    auto start = std::chrono::steady_clock::now();
    {
        ActiveBuffer active;
        active.on_data(buffer_of("abc", { 1, 8, 8000 }));
        EXPECT_TRUE(eventually([&] { return active.get_count() == 0; }));
        // The pause lets the thread go back to waiting, so that the destructor has to wake it
        // rather than catch it at work.
        std::this_thread::sleep_for(20ms); // asleep again
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    // Nothing is asserted here: the destructor at the end of the test must return, and a missed
    // wake-up would show as a hang.
    ActiveBuffer never_fed; // asleep before its first buffer
}

TEST(ActiveBuffer, NoWakeUpIsLostUnderLoad)
{
    ActiveBuffer active;
    GateSink sink;
    connect<AudioBuffer>(&active, &sink);
    std::thread producer([&] {
        for (int i = 0; i < 2000; ++i) {
            active.on_data(buffer_of("0123456789", { 1, 8, 8000 }));
            // The 20 short pauses let the queue run empty and the thread fall asleep, so pushes
            // meet it both busy and waiting.
            if (i % 100 == 0)
                std::this_thread::sleep_for(1ms);
        }
    });
    producer.join();
    // 2000 buffers of 10 bytes are 20000 bytes in all, far below the queue limit, so a missing
    // buffer means a lost wake-up and not a refusal.
    EXPECT_TRUE(eventually([&] { return sink.count.load() == 2000; }));
    connect<AudioBuffer>(&active, nullptr);
    EXPECT_EQ(sink.bytes.load(), 20000u);
}

} // namespace
