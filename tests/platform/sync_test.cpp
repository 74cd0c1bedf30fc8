// Threads, critical sections, events, mutexes, waits, interlocked operations and file mappings.
#include "win/kernel.h"
#include "win/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// The exit code travels inside the pointer value itself, so no memory has to outlive the new
// thread: 42 cast to LPVOID comes back as the thread's result 42.
DWORD WINAPI return_parameter(LPVOID parameter)
{
    return DWORD(reinterpret_cast<uintptr_t>(parameter));
}

// One row per combination of reset kind and starting state. The test body uses the manual flag
// again to choose the result it expects after SetEvent.
struct EventCase {
    const char* name;
    BOOL manual;
    BOOL initial;
    // Results of three waits of 0 ms in a row.
    DWORD first, second;
};

class EventTable : public testing::TestWithParam<EventCase> { };

// Runs the same sequence on each kind of event. Two waits test the starting state, SetEvent and
// two more waits test whether a wait consumes the signal, then ResetEvent and CloseHandle are
// checked.
TEST_P(EventTable, WaitsConsumeOnlyAutoResetEvents)
{
    const EventCase& c = GetParam();
    HANDLE event = CreateEventW(nullptr, c.manual, c.initial, nullptr);
    ASSERT_NE(event, nullptr);
    // These two waits run before any SetEvent, so they see only the initial state. An auto-reset
    // event created set gives WAIT_OBJECT_0 and then WAIT_TIMEOUT, because the first wait clears
    // it; a manual one gives WAIT_OBJECT_0 twice.
    EXPECT_EQ(WaitForSingleObject(event, 0), c.first);
    EXPECT_EQ(WaitForSingleObject(event, 0), c.second);
    EXPECT_TRUE(SetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), c.manual ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
    // An auto-reset event is already clear here, since an earlier wait consumed the signal.
    // ResetEvent must still report success.
    EXPECT_TRUE(ResetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 20), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(event));
    EXPECT_FALSE(SetEvent(event)) << "a closed handle is stale";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

INSTANTIATE_TEST_SUITE_P(Kinds, EventTable,
    testing::Values(EventCase { "auto_clear", FALSE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT },
        EventCase { "auto_set", FALSE, TRUE, WAIT_OBJECT_0, WAIT_TIMEOUT },
        EventCase { "manual_clear", TRUE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT },
        EventCase { "manual_set", TRUE, TRUE, WAIT_OBJECT_0, WAIT_OBJECT_0 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Events, SetFromAnotherThreadWakesTheWaiter)
{
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // The delay lets the main thread reach its wait first. If the set came earlier, the auto-reset
    // event would stay signalled and the wait would still succeed.
    std::thread setter([&] {
        Sleep(30);
        SetEvent(event);
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
    // The bound is below the 5000 ms timeout, so a wait that noticed the signal only when its time
    // ran out would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    setter.join();
    CloseHandle(event);
}

TEST(Events, PulseReleasesWaitersAndLeavesTheEventClear)
{
    // The event has to be manual-reset: one pulse then releases both waiters, where an auto-reset
    // event would let only one through.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> released { 0 };
    std::thread waiters[2];
    for (auto& t : waiters)
        t = std::thread([&] {
            if (WaitForSingleObject(event, 5000) == WAIT_OBJECT_0)
                ++released;
        });
    // A pulse reaches only threads already waiting. A thread that started its wait later would
    // time out after 5 s and leave the count below 2.
    Sleep(100); // both are asleep in their waits
    EXPECT_TRUE(PulseEvent(event));
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(released.load(), 2);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    CloseHandle(event);
}

TEST(Events, NamedEventIsSharedAndReportsExisting)
{
    HANDLE a = CreateEventW(nullptr, TRUE, FALSE, u"sync-test-event");
    // The last error is meaningful even when creation succeeds: it is the only sign of whether the
    // name was new or an existing object was opened.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    // The arguments contradict the first call on purpose: auto-reset and initially set. The checks
    // below show that both are ignored when the name already exists.
    HANDLE b = CreateEventW(nullptr, FALSE, TRUE, u"sync-test-event");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT) << "the existing event keeps its state";
    SetEvent(a);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0) << "and its manual-reset kind";
    // A mutex cannot take an event's name.
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, u"sync-test-event"), nullptr);
    // Events and mutexes share one namespace, so a clash of kinds fails with an invalid handle
    // error and not with ERROR_ALREADY_EXISTS.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    CloseHandle(a);
    CloseHandle(b);
    // Gone with the last handle: a new one starts over.
    HANDLE c = CreateEventW(nullptr, FALSE, FALSE, u"sync-test-event");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(WaitForSingleObject(c, 0), WAIT_TIMEOUT);
    CloseHandle(c);
}

// The events are manual-reset, so successful waits leave them signalled and the set of signalled
// indexes only grows: {2}, then {1, 2}, then all three.
TEST(Waits, MultipleObjectsAnyGivesTheLowestSignalledIndex)
{
    HANDLE events[3];
    for (auto& e : events)
        e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 10), WAIT_TIMEOUT);
    SetEvent(events[2]);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);
    SetEvent(events[1]);
    // Events 1 and 2 are both set now. The result is index 1, the lowest, although event 2 was
    // signalled first.
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, events, TRUE, 10), WAIT_TIMEOUT);
    std::thread setter([&] {
        Sleep(20);
        SetEvent(events[0]);
    });
    // A wait for all reports plain WAIT_OBJECT_0, whichever event completed the set. Here that is
    // event 0, set by the other thread after 20 ms.
    EXPECT_EQ(WaitForMultipleObjects(3, events, TRUE, 5000), WAIT_OBJECT_0);
    setter.join();
    for (auto& e : events)
        CloseHandle(e);
}

// Only the first of two auto-reset events is set. A wait for all must check the whole set before
// it consumes anything, or the failed wait would swallow the signal of event 0.
TEST(Waits, AllOfAutoEventsTakesNoneUnlessAll)
{
    HANDLE events[2]
        = { CreateEventW(nullptr, FALSE, TRUE, nullptr), CreateEventW(nullptr, FALSE, FALSE, nullptr) };
    EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(events[0], 0), WAIT_OBJECT_0) << "the first event was not consumed";
    for (auto& e : events)
        CloseHandle(e);
}

TEST(Waits, BadHandlesFail)
{
    HANDLE none = nullptr;
    EXPECT_EQ(WaitForSingleObject(none, 0), WAIT_FAILED);
    // A value that is not null but belongs to no open handle must be refused in the same way as
    // null.
    EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(uintptr_t(0x123000)), 0), WAIT_FAILED);
    HANDLE list[1] = { nullptr };
    // The array pointer is valid here, so it is the count of zero that makes the call fail.
    EXPECT_EQ(WaitForMultipleObjects(0, list, FALSE, 0), WAIT_FAILED);
}

TEST(Mutexes, RecursiveOwnershipAndReleaseByOwnerOnly)
{
    // Created already owned by this thread, which counts as the first acquisition. The wait below
    // is the second, so two releases are needed to free it.
    HANDLE mutex = CreateMutexW(nullptr, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    std::thread other([&] {
        EXPECT_EQ(WaitForSingleObject(mutex, 10), WAIT_TIMEOUT);
        // The failed wait gave this thread no ownership. Both the release and its last error are
        // checked on this thread, because the last error is kept per thread.
        EXPECT_FALSE(ReleaseMutex(mutex));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_OWNER));
    });
    other.join();
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_TRUE(ReleaseMutex(mutex));
    // The count went from 2 to 0 in the two releases above, so this thread is no longer the owner
    // and a third release is refused.
    EXPECT_FALSE(ReleaseMutex(mutex));
    // Taking the mutex from another thread with a 0 ms wait proves that it is really free, which
    // the owner could not show by waiting on it itself.
    std::thread taker([&] {
        EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
        EXPECT_TRUE(ReleaseMutex(mutex));
    });
    taker.join();
    CloseHandle(mutex);
}

// The owner is a std::thread that ends without releasing, so abandonment has to be noticed for
// threads that CreateThread did not start.
TEST(Mutexes, OwnerThreadEndingAbandonsIt)
{
    HANDLE mutex = CreateMutexW(nullptr, FALSE, u"sync-test-abandoned");
    std::thread owner([&] { EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); });
    owner.join();
    // WAIT_ABANDONED also grants ownership. It is reported once; the next wait is an ordinary
    // recursive one, which is why two releases follow.
    EXPECT_EQ(WaitForSingleObject(mutex, 2000), WAIT_ABANDONED);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0) << "now owned normally, recursively";
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_TRUE(ReleaseMutex(mutex));
    CloseHandle(mutex);
}

TEST(Mutexes, WaiterWakesWhenReleased)
{
    HANDLE mutex = CreateMutexW(nullptr, TRUE, nullptr);
    std::atomic<bool> got { false };
    std::thread waiter([&] {
        // The flag is written only after the wait returns, so it stays false for as long as the
        // main thread owns the mutex.
        got = WaitForSingleObject(mutex, 5000) == WAIT_OBJECT_0;
        ReleaseMutex(mutex);
    });
    Sleep(30);
    EXPECT_FALSE(got.load());
    ReleaseMutex(mutex);
    waiter.join();
    EXPECT_TRUE(got.load());
    CloseHandle(mutex);
}

TEST(Threads, ExitCodeAndWaitOnTheHandle)
{
    DWORD id = 0;
    HANDLE thread
        = CreateThread(nullptr, 0, return_parameter, reinterpret_cast<LPVOID>(uintptr_t(42)), 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    // The wait must come before the exit code is read, since a running thread reports STILL_ACTIVE
    // instead of its result.
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    CloseHandle(thread);
}

TEST(Threads, CreateSuspendedRunsOnlyAfterResume)
{
    // The thread function is a lambda without captures, as it must convert to a plain function
    // pointer, so the counter is static. It is reset below because a static keeps its value if the
    // test runs again in the same process.
    static std::atomic<int> ran;
    ran = 0;
    HANDLE thread = CreateThread(
        nullptr, 0, [](LPVOID) -> DWORD { return DWORD(++ran); }, nullptr, CREATE_SUSPENDED, nullptr);
    Sleep(30);
    EXPECT_EQ(ran.load(), 0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, DWORD(STILL_ACTIVE));
    EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
    // ResumeThread returns the previous suspend count: 1 for a thread created suspended. The count
    // drops to 0 and the thread runs.
    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(ran.load(), 1);
    CloseHandle(thread);
}

TEST(Threads, ExitThreadSetsTheCode)
{
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
            // ExitThread does not return, so the 1 below is never reached and the exit code has to
            // be 7.
            ExitThread(7);
            return 1;
        },
        nullptr, 0, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 7u);
    CloseHandle(thread);
}

struct SuspendShared {
    HANDLE self = nullptr;
    // Counts the suspensions the worker has come back from. It is atomic because the main thread
    // polls it while the worker runs.
    std::atomic<int> rounds { 0 };
    // Holds the worker back until the main thread has issued its early resume.
    HANDLE ready = nullptr;
};

// Suspends itself three times and counts a round after each return, so the counter can advance
// only when a resume, early or late, has let it through.
DWORD WINAPI suspending_worker(LPVOID parameter)
{
    auto* s = static_cast<SuspendShared*>(parameter);
    WaitForSingleObject(s->ready, INFINITE);
    for (int i = 0; i < 3; ++i) {
        SuspendThread(GetCurrentThread());
        ++s->rounds;
    }
    return 0;
}

TEST(Threads, ResumeBeforeSelfSuspendIsNotLost)
{
    SuspendShared s;
    s.ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, suspending_worker, &s, 0, nullptr);
    // The first resume comes before the worker suspends itself: it is kept as a permit.
    EXPECT_EQ(ResumeThread(thread), 0u);
    SetEvent(s.ready);
    // Round 1 gets no resume inside the loop, so it can finish only through the early one. For
    // rounds 2 and 3 the resume is repeated every 2 ms until the counter moves, because the main
    // thread cannot tell whether the worker has already suspended itself.
    for (int round = 1; round <= 3; ++round) {
        while (s.rounds.load() < round) {
            Sleep(2);
            if (round > 1)
                ResumeThread(thread);
        }
    }
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(s.rounds.load(), 3);
    CloseHandle(thread);
    CloseHandle(s.ready);
}

TEST(Threads, PrioritiesBelowNormalAreAcceptedAndRead)
{
    // The thread stays suspended so that it is still alive while its priority is changed and read.
    HANDLE thread = CreateThread(
        nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, CREATE_SUSPENDED, nullptr);
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_NORMAL);
    EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_BELOW_NORMAL));
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_BELOW_NORMAL);
    EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_LOWEST));
    // Raising may be refused by the host; the priority then stays.
    if (SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST))
        EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_HIGHEST);
    else
        EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_LOWEST);
    // 99 is not one of the defined priority levels, so it is refused whatever the host allows.
    EXPECT_FALSE(SetThreadPriority(thread, 99));
    ResumeThread(thread);
    WaitForSingleObject(thread, 5000);
    CloseHandle(thread);
}

TEST(CriticalSections, ReentrantAndExclusive)
{
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    EnterCriticalSection(&section);
    // The owner may enter again through the try form too. That makes three entries, matched by the
    // three leaves below; with one leave fewer, the last thread could not get in.
    EXPECT_TRUE(TryEnterCriticalSection(&section));
    // The try has to run on another thread, since on the owner it would succeed.
    std::thread other([&] { EXPECT_FALSE(TryEnterCriticalSection(&section)); });
    other.join();
    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);
    std::thread again([&] {
        EXPECT_TRUE(TryEnterCriticalSection(&section));
        LeaveCriticalSection(&section);
    });
    again.join();
    // Deleting while held by the deleting thread releases it first.
    EnterCriticalSection(&section);
    DeleteCriticalSection(&section);
}

// Increment and decrement return the new value; exchange, compare-exchange and exchange-add return
// the previous one.
TEST(Interlocked, ResultsAreNewOrPreviousValues)
{
    LONG volatile value = 5;
    EXPECT_EQ(InterlockedIncrement(&value), 6);
    EXPECT_EQ(InterlockedDecrement(&value), 5);
    EXPECT_EQ(InterlockedExchange(&value, 9), 5);
    // The comparand 8 does not match the stored 9, so nothing is written and 9 is returned. With
    // comparand 9 below, the return value is again 9 but 1 is stored, so only reading the variable
    // tells the two apart.
    EXPECT_EQ(InterlockedCompareExchange(&value, 1, 8), 9);
    EXPECT_EQ(value, 9);
    EXPECT_EQ(InterlockedCompareExchange(&value, 1, 9), 9);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(InterlockedExchangeAdd(&value, 3), 1);
    EXPECT_EQ(value, 4);
}

TEST(FileMappings, ViewsShareZeroedMemory)
{
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 1028, nullptr);
    ASSERT_NE(mapping, nullptr);
    // A length of 0 maps everything from the offset to the end, while the second view names its
    // 1028 bytes explicitly. Both must reach the last byte, index 1027.
    auto* a = static_cast<unsigned char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    auto* b = static_cast<unsigned char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 1028));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < 1028; ++i)
        ASSERT_EQ(a[i], 0);
    a[1027] = 9;
    EXPECT_EQ(b[1027], 9);
    // A view keeps the mapping alive after its handle is closed.
    CloseHandle(mapping);
    b[0] = 3;
    EXPECT_EQ(a[0], 3);
    EXPECT_TRUE(UnmapViewOfFile(a));
    EXPECT_TRUE(UnmapViewOfFile(b));
    // The first unmap ended this view, so its address no longer names one and a second unmap
    // fails.
    EXPECT_FALSE(UnmapViewOfFile(b));
}

TEST(FileMappings, NamedMappingReportsExistingAndVanishesWithTheLastHandle)
{
    HANDLE first
        = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 100, u"sync-test-map");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    HANDLE second
        = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 100, u"sync-test-map");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    auto* a = static_cast<unsigned char*>(MapViewOfFile(first, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    auto* b = static_cast<unsigned char*>(MapViewOfFile(second, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    a[5] = 77;
    EXPECT_EQ(b[5], 77);
    // Views keep a mapping alive as well as handles do, so both have to go before the name becomes
    // free.
    UnmapViewOfFile(a);
    UnmapViewOfFile(b);
    CloseHandle(first);
    CloseHandle(second);
    HANDLE again
        = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 100, u"sync-test-map");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    auto* c = static_cast<unsigned char*>(MapViewOfFile(again, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    // The earlier mapping held 77 at this index. Zero proves that the name now refers to fresh
    // memory.
    EXPECT_EQ(c[5], 0);
    UnmapViewOfFile(c);
    CloseHandle(again);
}

TEST(FileMappings, RefusedArguments)
{
    // Without a file behind it a mapping has no size to inherit, so a size of zero is refused.
    EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 10, nullptr);
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0), nullptr);
    // The mapping is 10 bytes long: a view of 11 is refused and one of 10 is granted, so the limit
    // is the exact size and not a rounded page.
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 11), nullptr);
    EXPECT_NE(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 10), nullptr);
    CloseHandle(mapping);
}

} // namespace
