// The ActiveBuffer's queue, its limits and its thread.
#include "audio/active_buffer.h"

#include "foundation/log.h"
#include "win/kernel.h"

ActiveBuffer::ActiveBuffer()
{
    start();
}

ActiveBuffer::~ActiveBuffer()
{
    // The stop request must come before the wake-up: the thread then finds it at its loop test and
    // ends. Were it left suspended, the endless wait would not return. Buffers still queued are
    // dropped, not written.
    request_stop();
    resume();
    wait(INFINITE);
    ScopedLock guard(Consumer::lock());
    m_queue.clear();
}

void ActiveBuffer::on_data(const AudioBuffer& buffer)
{
    // Copied before the lock is taken, which keeps that cost out of the locked part.
    AudioBuffer copy = buffer;
    ScopedLock guard(Consumer::lock());
    if (!m_valid)
        return;
    // The limit is tested before the new buffer is added. At exactly 10,000,000 bytes one more
    // buffer is still accepted, so the total can pass the limit by that buffer.
    if (m_queued_bytes > max_queued_bytes) {
        m_valid = false;
        get_log() << u"ActiveBuffer::invalid1 size=" << m_queued_bytes << u"\n";
        return;
    }
    MEMORYSTATUS status {};
    status.dwLength = sizeof status;
    GlobalMemoryStatus(&status);
    if (status.dwAvailPhys < min_free_memory) {
        m_valid = false;
        get_log() << u"ActiveBuffer::invalid2 status.dwAvailPhys=" << (unsigned long)status.dwAvailPhys
                  << u"\n";
        return;
    }
    m_queued_bytes += int32_t(copy.size());
    m_queue.push_back(std::move(copy));
    resume();
}

AudioBuffer ActiveBuffer::get_data(int32_t)
{
    return AudioBuffer();
}

int32_t ActiveBuffer::get_size()
{
    ScopedLock guard(Consumer::lock());
    return m_queued_bytes;
}

int32_t ActiveBuffer::get_count()
{
    ScopedLock guard(Consumer::lock());
    // A buffer the thread has taken counts until the sink has written it, so a drain that waits
    // for 0 never lets go of the sink while its last buffer is still being written.
    return int32_t(m_queue.size()) + m_in_flight;
}

bool ActiveBuffer::is_valid()
{
    ScopedLock guard(Consumer::lock());
    return m_valid;
}

void ActiveBuffer::reset()
{
    ScopedLock guard(Consumer::lock());
    m_valid = true;
    m_queue.clear();
    // m_in_flight is left alone: the thread may be writing a buffer at this moment and clears the
    // mark itself.
    m_queued_bytes = 0;
}

void ActiveBuffer::run()
{
    // The new thread parks itself until on_data or the destructor resumes it.
    suspend();
    while (!stop_requested()) {
        AudioBuffer buffer;
        bool taken = false;
        {
            ScopedLock guard(Consumer::lock());
            if (!m_queue.empty()) {
                buffer = m_queue.front();
                m_queue.pop_front();
                m_queued_bytes -= int32_t(buffer.size());
                // Set under the same lock as the removal, so get_count cannot find the buffer
                // missing from both the queue and the mark.
                m_in_flight = 1;
                taken = true;
            }
        }
        if (taken) {
            // Runs without the lock, so a slow sink does not hold up on_data.
            feed_consumer(buffer);
            ScopedLock guard(Consumer::lock());
            m_in_flight = 0;
        } else {
            suspend();
        }
    }
}
