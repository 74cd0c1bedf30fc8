// Kernel objects that a thread can wait on, and the one wait loop that serves every wait call.
#pragma once

#include "core/kernel_object.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace platform {

// The wake word protocol: an object that may have become signalled first changes its state, then
// increments its word and wakes the word's sleepers when its waiter count is not 0. A waiter
// counts itself in, reads the word, checks the state and sleeps only while the word still holds
// what it read, so no signal falls between the check and the sleep. Words may live in memory
// shared between processes (the futex calls are the shared kind).
struct WakeWord {
    std::atomic<uint32_t> word { 0 };
    std::atomic<uint32_t> waiters { 0 };
    void signal();
};
static_assert(sizeof(WakeWord) == 8);

enum class TakeResult {
    not_ready,
    taken,
    abandoned,
};

class Waitable : public KernelObject {
public:
    virtual WakeWord& wake_word() = 0;
    // A value the wait keeps from its start and hands to every try_take (an event's pulse count).
    virtual uint32_t wait_token() { return 0; }
    // Takes the object for the calling thread when it is signalled (consuming an auto-reset
    // event, owning a mutex).
    virtual TakeResult try_take(uint32_t token) = 0;
    // Would try_take succeed now (for waits on all objects).
    virtual bool ready() { return false; }
    // Gives back what try_take took (a wait on all objects that could not take every one).
    virtual void untake() { }
    // The longest sleep between two checks: for objects whose signal cannot wake a waiter (a
    // mutex whose owner may die, a process), else -1.
    virtual int recheck_ms() { return -1; }
};

// Sleeps until one of the words differs from its expected value, a wake, or the deadline
// (monotonic nanoseconds, 0 for none). Shared (process-crossing) futexes.
void wait_on_words(WakeWord* const* words, const uint32_t* expected, int count, int64_t deadline_ns);

int64_t monotonic_ns();

// Something besides kernel objects that ends a wait: the calling thread's message queue.
struct WaitExtra {
    WakeWord* word = nullptr;
    std::function<void()> serve; // runs before each check (sent messages)
    std::function<bool()> ready; // the wait is over: WAIT_OBJECT_0 + count
    std::function<int64_t()> next_due; // a time (monotonic ns) to check again at, 0 for none
};

// The wait behind WaitForSingleObject, WaitForMultipleObjects and MsgWaitForMultipleObjects.
DWORD wait_for_handles(
    DWORD count, const HANDLE* handles, bool wait_all, DWORD milliseconds, WaitExtra* extra);

// The calling thread's host thread id.
DWORD current_thread_id();
// The host thread still runs (not ended, not a zombie).
bool host_thread_alive(int pid, int tid);

// Makes sure the calling thread's message queue exists (called when a thread starts).
void attach_thread_queue();

} // namespace platform
