// Worker thread objects, interlocked counters and the sleep service.
#pragma once

#include "foundation/critical_section.h"
#include "win/types.h"

#include <atomic>
#include <cstdint>

// A worker thread whose subclass supplies run(). The owner requests a stop, wakes the thread if
// needed and calls wait() before it destroys the object.
class Thread {
public:
    Thread();
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Clears the stop request and creates the thread; false when one is held already or the
    // system refuses.
    bool start();
    // True at once when no thread is held; false on time-out; otherwise joins the thread.
    bool wait(DWORD timeout_ms);
    // Level -2 (two below normal) to +2 (two above), clamped; true when the system accepted it.
    bool set_priority(int level);
    void request_stop() { m_stop_requested.store(true, std::memory_order_relaxed); }
    bool stop_requested() const { return m_stop_requested.load(std::memory_order_relaxed); }
    // Called by the thread itself to sleep until resume(); a resume that came first is kept, so
    // the next suspend returns at once.
    void suspend();
    // Wakes a suspended thread; nothing when no thread was started.
    void resume();

    HANDLE handle() const;
    DWORD id() const { return m_id.load(std::memory_order_relaxed); }

protected:
    virtual void run() = 0;

private:
    static DWORD entry(void* self);

    mutable CriticalSection m_lock;
    HANDLE m_handle { nullptr };
    std::atomic<DWORD> m_id { 0 };
    std::atomic<bool> m_stop_requested { false };
    int m_waiters { 0 };
};

// Interlocked increment and decrement of a 32-bit value; both give the new value.
int32_t atomic_increment(volatile int32_t* value);
int32_t atomic_decrement(volatile int32_t* value);

// Sleeps (int)(seconds x 1000) milliseconds, the product truncated toward zero.
void sleep_seconds(double seconds);
