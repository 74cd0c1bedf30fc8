// The wait loop over wake words (futexes) behind every wait call, and the wait entry points.
#include "kernel/process.h"
#include "sync/waitable.h"
#include "win/sync.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

#ifndef SYS_futex_waitv
// Build headers may lack the call's number. The running kernel may lack the call too, which
// g_waitv_missing records.
#define SYS_futex_waitv 449
#endif

// Must match the kernel's futex_waitv layout field for field. val is 64 bits wide although the
// words are 32, and reserved must be 0.
struct FutexWaitv {
    uint64_t val;
    uint64_t uaddr;
    uint32_t flags;
    uint32_t reserved;
};
// Marks a 32-bit word. The private flag is left out, so words in memory shared between processes
// work.
constexpr uint32_t futex2_size_u32 = 0x02;

// Goes only from false to true. A thread that reads a stale false merely makes one more failing
// call.
std::atomic<bool> g_waitv_missing { false };
// Serialises the taking of several objects at once (waits on all objects).
std::mutex g_take_all;

// Splits nanoseconds: 1500000000 becomes 1 s and 500000000 ns.
timespec to_timespec(int64_t ns)
{
    timespec ts;
    ts.tv_sec = ns / 1000000000;
    ts.tv_nsec = ns % 1000000000;
    return ts;
}

void futex_wait_one(std::atomic<uint32_t>& word, uint32_t expected, int64_t deadline_ns)
{
    timespec ts;
    timespec* timeout = nullptr;
    if (deadline_ns > 0) {
        // FUTEX_WAIT takes a relative timeout, so the absolute deadline is converted. A deadline
        // already past returns without sleeping, since a negative time would be rejected.
        int64_t left = deadline_ns - monotonic_ns();
        if (left <= 0)
            return;
        ts = to_timespec(left);
        timeout = &ts;
    }
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT, expected, timeout, nullptr, 0);
}

// A process handle, waited on by asking the process service.
class ProcessWait {
public:
    // The cast relies on wait_for_handles, which admits an object that is not Waitable only when
    // its type is process.
    static bool ended(KernelObject& object) { return static_cast<ProcessObject&>(object).ended(); }
};

} // namespace

int64_t monotonic_ns()
{
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void WakeWord::signal()
{
    // The word moves before waiters is read. A thread about to sleep then either is seen here and
    // woken, or finds the word changed and does not sleep.
    word.fetch_add(1);
    // Wakes every sleeper, because each may wait for something different; those that get nothing
    // check again and go back to sleep.
    if (waiters.load() != 0)
        ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

// May return early, on a signal or a changed word, and does not say why. Callers have to check
// their own condition again in a loop.
void wait_on_words(WakeWord* const* words, const uint32_t* expected, int count, int64_t deadline_ns)
{
    if (count <= 0) {
        // Nothing can wake us but the clock.
        if (deadline_ns > 0) {
            int64_t left = deadline_ns - monotonic_ns();
            if (left > 0) {
                timespec ts = to_timespec(left);
                ::nanosleep(&ts, nullptr);
            }
        }
        return;
    }
    if (count == 1) {
        futex_wait_one(words[0]->word, expected[0], deadline_ns);
        return;
    }
    if (!g_waitv_missing.load(std::memory_order_relaxed)) {
        FutexWaitv waiters[MAXIMUM_WAIT_OBJECTS + 2];
        // wait_for_handles passes at most MAXIMUM_WAIT_OBJECTS words plus one extra, which fits
        // the array.
        int n = count < MAXIMUM_WAIT_OBJECTS + 2 ? count : MAXIMUM_WAIT_OBJECTS + 2;
        for (int i = 0; i < n; ++i)
            waiters[i]
                = FutexWaitv { expected[i], reinterpret_cast<uint64_t>(&words[i]->word), futex2_size_u32, 0 };
        timespec ts;
        timespec* timeout = nullptr;
        if (deadline_ns > 0) {
            // Unlike FUTEX_WAIT, this call takes an absolute time on the given clock, so the
            // deadline goes in unchanged.
            ts = to_timespec(deadline_ns);
            timeout = &ts;
        }
        long r = ::syscall(SYS_futex_waitv, waiters, n, 0, timeout, CLOCK_MONOTONIC);
        // Wakes, timeouts, changed words and interruptions all return here; only a missing call
        // goes on to the fallback.
        if (r >= 0 || errno != ENOSYS)
            return;
        g_waitv_missing.store(true);
    }
    // An older host kernel: sleep on the first word in short slices.
    int64_t slice = monotonic_ns() + 2000000;
    // Sleeps 2 ms at most, or less when the deadline is nearer. A change to any other word is seen
    // when the caller checks again after the slice.
    futex_wait_one(words[0]->word, expected[0], deadline_ns > 0 && deadline_ns < slice ? deadline_ns : slice);
}

namespace {

// A waitable view of one handle: a platform object, or a process of the kernel service.
struct WaitEntry {
    // Keeps the object alive during the wait even if its handle is closed meanwhile.
    std::shared_ptr<KernelObject> object;
    Waitable* waitable = nullptr;
    uint32_t token = 0;
    WakeWord process_word; // never signalled: processes are polled
};

TakeResult try_take(WaitEntry& e)
{
    if (e.waitable)
        return e.waitable->try_take(e.token);
    return ProcessWait::ended(*e.object) ? TakeResult::taken : TakeResult::not_ready;
}

bool entry_ready(WaitEntry& e)
{
    if (e.waitable)
        return e.waitable->ready();
    return ProcessWait::ended(*e.object);
}

} // namespace

DWORD wait_for_handles(
    DWORD count, const HANDLE* handles, bool wait_all, DWORD milliseconds, WaitExtra* extra)
{
    if (count > MAXIMUM_WAIT_OBJECTS || (count > 0 && !handles) || (count == 0 && !extra)) {
        set_error(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // Sized once: words will hold pointers to the process_word members, so the entries must not
    // move.
    std::vector<WaitEntry> entries(count);
    for (DWORD i = 0; i < count; ++i) {
        auto object = kernel_lookup_any(handles[i]);
        if (!object) {
            set_error(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        entries[i].object = object;
        entries[i].waitable = dynamic_cast<Waitable*>(object.get());
        if (!entries[i].waitable && object->type() != KernelType::process) {
            set_error(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
    }
    std::vector<WakeWord*> words;
    for (auto& e : entries)
        words.push_back(e.waitable ? &e.waitable->wake_word() : &e.process_word);
    if (extra && extra->word)
        words.push_back(extra->word);
    std::vector<uint32_t> expected(words.size());
    // The shortest interval among the objects, -1 for none. A mutex (50 ms) and a process (10 ms)
    // together are checked every 10 ms.
    int recheck = -1;
    for (auto& e : entries) {
        int r = e.waitable ? e.waitable->recheck_ms() : 10;
        if (r >= 0 && (recheck < 0 || r < recheck))
            recheck = r;
    }

    // 0 stands for no deadline. A timeout of 0 ms gives a deadline of now, so the loop makes one
    // full check and then times out.
    int64_t deadline = milliseconds == INFINITE ? 0 : monotonic_ns() + int64_t(milliseconds) * 1000000;
    // Counted in before the tokens are read: a pulse that moves the count past a token then sees a
    // waiter and leaves its ticket.
    for (auto* w : words)
        w->waiters.fetch_add(1);
    for (auto& e : entries)
        if (e.waitable)
            e.token = e.waitable->wait_token();
    DWORD result = WAIT_TIMEOUT;
    for (;;) {
        // Read before serve and the checks, so a signal arriving during them changes the word and
        // the sleep ends at once.
        for (size_t i = 0; i < words.size(); ++i)
            expected[i] = words[i]->word.load();
        if (extra && extra->serve)
            extra->serve();
        bool done = false;
        if (!wait_all || count == 0) {
            // The scan stops at the first object taken, so the lowest index wins and the later
            // ones stay untouched.
            for (DWORD i = 0; i < count && !done; ++i) {
                TakeResult r = try_take(entries[i]);
                if (r != TakeResult::not_ready) {
                    result = (r == TakeResult::abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0) + i;
                    done = true;
                }
            }
        } else {
            bool all_ready = true;
            // Looks without taking, so objects are not taken and given back on each pass while one
            // is still missing.
            for (auto& e : entries)
                all_ready = all_ready && entry_ready(e);
            if (all_ready) {
                // The lock covers only waits on all objects in this process. Other waits can still
                // take an object after the ready check, so each try_take may fail.
                std::lock_guard lock(g_take_all);
                bool abandoned = false;
                DWORD taken = 0;
                for (; taken < count; ++taken) {
                    TakeResult r = try_take(entries[taken]);
                    if (r == TakeResult::not_ready)
                        break;
                    abandoned = abandoned || r == TakeResult::abandoned;
                }
                if (taken == count) {
                    result = abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
                    done = true;
                } else {
                    // Gives back the ones before the failure: if index 2 of 3 was not ready, 0 and
                    // 1 are returned. Processes were not consumed.
                    for (DWORD k = 0; k < taken; ++k)
                        if (entries[k].waitable)
                            entries[k].waitable->untake();
                }
            }
        }
        // Asked only when the handles did not end the wait, so a signalled handle wins over a
        // waiting message.
        if (!done && extra && extra->ready && extra->ready()) {
            result = WAIT_OBJECT_0 + count;
            done = true;
        }
        if (done)
            break;
        int64_t now = monotonic_ns();
        // Tested after the checks, so an object signalled right at the deadline is still taken.
        if (deadline && now >= deadline) {
            result = WAIT_TIMEOUT;
            break;
        }
        // The earliest of deadline, next_due and recheck. With 500 ms left and a mutex in the set,
        // the sleep lasts about 50 ms; waking then only starts another check.
        int64_t until = deadline;
        if (extra && extra->next_due) {
            int64_t due = extra->next_due();
            if (due && (!until || due < until))
                until = due;
        }
        if (recheck >= 0) {
            int64_t r = now + int64_t(recheck) * 1000000;
            if (!until || r < until)
                until = r;
        }
        wait_on_words(words.data(), expected.data(), int(words.size()), until);
    }
    // Both ways out of the loop arrive here, and the earlier error returns come before the
    // counting, so the counts stay balanced.
    for (auto* w : words)
        w->waiters.fetch_sub(1);
    return result;
}

} // namespace platform

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    return platform::wait_for_handles(1, &handle, false, milliseconds, nullptr);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds)
{
    if (count == 0) {
        platform::set_error(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    return platform::wait_for_handles(count, handles, wait_all != FALSE, milliseconds, nullptr);
}
