// Threads on pthreads: creation, self-suspension with a latching permit, priorities, exit codes.
#include "sync/waitable.h"
#include "win/com.h"
#include "win/kernel.h"
#include "win/sync.h"

#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {

namespace {

// The shared record of one thread, used by the thread itself and by holders of its handle. The
// suspend count gates the start and self-suspension, while m_ended and the wake word tell waiters
// about the end.
class ThreadObject : public Waitable {
public:
    KernelType type() const override { return KernelType::thread; }
    WakeWord& wake_word() override { return m_wake; }
    TakeResult try_take(uint32_t) override
    {
        // Taking consumes nothing: an ended thread stays signalled for every later wait.
        return m_ended.load() ? TakeResult::taken : TakeResult::not_ready;
    }
    bool ready() override { return m_ended.load(); }

    // Suspends the calling thread (which must be this one) unless a permit is waiting.
    DWORD suspend_self()
    {
        std::unique_lock lock(m_mutex);
        // A ResumeThread that ran before this call left a permit, so the thread goes on instead of
        // sleeping through a resume that already happened. The permit is a flag: two early resumes
        // still skip only one suspension.
        if (m_permit) {
            m_permit = false;
            return 0;
        }
        m_suspend_count = 1;
        // The predicate is tested under the lock, so a spurious wake does not end the suspension.
        m_resumed.wait(lock, [this] { return m_suspend_count == 0; });
        return 0;
    }
    DWORD suspend_other()
    {
        std::lock_guard lock(m_mutex);
        // Another thread can be held back only before its routine starts. One created suspended
        // has count 1; a further suspend returns 1 and makes the count 2, so two resumes are
        // needed.
        if (m_started) {
            set_error(ERROR_NOT_SUPPORTED);
            return 0xFFFFFFFFu;
        }
        return m_suspend_count++;
    }
    DWORD resume()
    {
        std::lock_guard lock(m_mutex);
        // Nothing is suspended, so the resume is remembered for the next suspend_self.
        if (m_suspend_count == 0) {
            m_permit = true;
            return 0;
        }
        // Returns the count before this resume; the thread is released only when the count reaches
        // 0.
        DWORD previous = m_suspend_count--;
        if (m_suspend_count == 0)
            m_resumed.notify_all();
        return previous;
    }
    void wait_until_released()
    {
        std::unique_lock lock(m_mutex);
        m_resumed.wait(lock, [this] { return m_suspend_count == 0; });
        // Set under the same lock as the count check. A suspend_other call is therefore either
        // counted before the start or refused after it.
        m_started = true;
    }
    void finish(DWORD code)
    {
        {
            std::lock_guard lock(m_mutex);
            // A code recorded by ExitThread wins over the one passed in, which is 0 when the
            // routine did not return.
            if (!m_exit_set)
                m_exit_code = code;
            m_exit_set = true;
        }
        // The code is stored before m_ended, and m_ended before the signal, so a woken waiter
        // finds the thread ended and its final code readable.
        m_ended.store(true);
        m_wake.signal();
    }
    void set_exit_code(DWORD code)
    {
        std::lock_guard lock(m_mutex);
        m_exit_code = code;
        m_exit_set = true;
    }
    DWORD exit_code()
    {
        std::lock_guard lock(m_mutex);
        // A code set by ExitThread stays hidden behind STILL_ACTIVE until finish has run.
        return m_ended.load() ? m_exit_code : STILL_ACTIVE;
    }

    LPTHREAD_START_ROUTINE start = nullptr;
    LPVOID parameter = nullptr;
    std::atomic<DWORD> tid { 0 };
    std::atomic<int> priority { THREAD_PRIORITY_NORMAL };
    // A deliberate cycle that keeps the object alive between pthread_create and thread_entry,
    // which moves it out.
    std::shared_ptr<ThreadObject> self; // kept by the running thread

    // Guards the suspend count, the permit, m_started and the exit code. CreateThread fills in the
    // count without it, before the thread exists.
    std::mutex m_mutex;
    std::condition_variable m_resumed;
    DWORD m_suspend_count = 0;
    bool m_permit = false;
    bool m_started = false;

private:
    WakeWord m_wake;
    std::atomic<bool> m_ended { false };
    DWORD m_exit_code = STILL_ACTIVE;
    bool m_exit_set = false;
};

thread_local std::shared_ptr<ThreadObject> t_current;

// The object of the calling thread; threads the platform did not start get one on first use.
std::shared_ptr<ThreadObject> current_thread_object()
{
    if (!t_current) {
        t_current = std::make_shared<ThreadObject>();
        t_current->tid.store(current_thread_id());
        // A thread with no start gate already runs, so suspend_other must refuse it.
        t_current->m_started = true;
    }
    return t_current;
}

// Not a table entry: thread_of resolves it anew on each use to whichever thread is calling.
const HANDLE pseudo_current_thread = reinterpret_cast<HANDLE>(LONG_PTR(-2));

std::shared_ptr<ThreadObject> thread_of(HANDLE handle)
{
    if (handle == pseudo_current_thread)
        return current_thread_object();
    return kernel_get<ThreadObject>(handle, KernelType::thread);
}

// Marks the thread ended when its routine returns or ExitThread unwinds it.
struct EndGuard {
    // Its own reference, so the object is still there when the destructor calls finish.
    std::shared_ptr<ThreadObject> object;
    DWORD code = 0;
    ~EndGuard() { object->finish(code); }
};

void* thread_entry(void* argument)
{
    // The argument is a raw pointer, so ownership is taken first. Once the tid is published the
    // creator may return and drop its reference.
    std::shared_ptr<ThreadObject> object = std::move(static_cast<ThreadObject*>(argument)->self);
    // Set before the routine runs, so GetCurrentThread resolves to this object and not to a second
    // one made on demand.
    t_current = object;
    object->tid.store(current_thread_id());
    object->wake_word().signal(); // the creator waits for the id
    // Done ahead of the start gate, so a thread created suspended has its queue too.
    attach_thread_queue();
    EndGuard guard { object };
    object->wait_until_released();
    guard.code = object->start(object->parameter);
    return nullptr;
}

// Maps 0 (most urgent) to 7 (least) onto nice values: 0 gives -15, 3 gives 0 and 7 gives 19.
// Values outside are clamped to keep the index within the table.
int nice_of(int priority)
{
    static const int nice_values[] = { -15, -10, -5, 0, 5, 10, 15, 19 };
    if (priority < 0)
        priority = 0;
    if (priority > 7)
        priority = 7;
    return nice_values[priority];
}

} // namespace

} // namespace platform

using namespace platform;

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stack_size, LPTHREAD_START_ROUTINE start, LPVOID parameter,
    DWORD flags, LPDWORD thread_id)
{
    if (!start) {
        set_error(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto object = std::make_shared<ThreadObject>();
    object->start = start;
    object->parameter = parameter;
    object->m_suspend_count = (flags & CREATE_SUSPENDED) ? 1 : 0;
    object->self = object;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Nobody joins the thread; its end is reported through the wake word.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    // Smaller requests, including 0, leave the host's default stack size.
    if (stack_size >= 65536)
        pthread_attr_setstacksize(&attributes, stack_size);
    pthread_t thread;
    WakeWord& wake = object->wake_word();
    // Counted in before the thread exists, since signal() makes no wake call while the waiter
    // count is 0.
    wake.waiters.fetch_add(1);
    int r = pthread_create(&thread, &attributes, thread_entry, object.get());
    pthread_attr_destroy(&attributes);
    if (r != 0) {
        wake.waiters.fetch_sub(1);
        // No thread will move self out, so the cycle is broken here or the object would never be
        // freed.
        object->self.reset();
        set_error(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    for (;;) {
        // The word is read before tid. If the thread stores its tid and signals in between, the
        // word no longer equals seen and the wait returns at once.
        uint32_t seen = wake.word.load();
        if (object->tid.load())
            break;
        WakeWord* words[] = { &wake };
        wait_on_words(words, &seen, 1, 0);
    }
    wake.waiters.fetch_sub(1);
    if (thread_id)
        *thread_id = object->tid.load();
    return kernel_insert(object);
}

DWORD GetCurrentThreadId()
{
    return current_thread_id();
}

HANDLE GetCurrentThread()
{
    return pseudo_current_thread;
}

BOOL SetThreadPriority(HANDLE handle, int priority)
{
    auto object = thread_of(handle);
    if (!object)
        return FALSE;
    if (priority < THREAD_PRIORITY_TIME_CRITICAL || priority > THREAD_PRIORITY_IDLE) {
        set_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Read once, at the first call, so later changes are offsets from the same base and do not add
    // up. With base 10, priority 7 gives 29, cut to 19.
    static const int base = getpriority(PRIO_PROCESS, 0);
    int nice = base + nice_of(priority);
    if (nice > 19)
        nice = 19;
    // On Linux this call accepts a thread id and then changes that thread alone.
    if (setpriority(PRIO_PROCESS, id_t(object->tid.load()), nice) != 0) {
        set_error(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Stored only after the host accepted it, so GetThreadPriority keeps reporting the old value
    // after a failure.
    object->priority.store(priority);
    return TRUE;
}

int GetThreadPriority(HANDLE handle)
{
    auto object = thread_of(handle);
    if (!object)
        return THREAD_PRIORITY_ERROR_RETURN;
    return object->priority.load();
}

DWORD SuspendThread(HANDLE handle)
{
    auto object = thread_of(handle);
    if (!object)
        return 0xFFFFFFFFu;
    // Compared by tid, so a real handle to the calling thread suspends itself just as the pseudo
    // handle does.
    if (object->tid.load() == current_thread_id())
        return object->suspend_self();
    return object->suspend_other();
}

DWORD ResumeThread(HANDLE handle)
{
    auto object = thread_of(handle);
    if (!object)
        return 0xFFFFFFFFu;
    return object->resume();
}

void ExitThread(DWORD exit_code)
{
    // Recorded before the unwinding, because EndGuard's own code is still 0 then.
    current_thread_object()->set_exit_code(exit_code);
    pthread_exit(nullptr);
}

BOOL GetExitCodeThread(HANDLE handle, LPDWORD exit_code)
{
    auto object = thread_of(handle);
    if (!object || !exit_code)
        return FALSE;
    *exit_code = object->exit_code();
    return TRUE;
}
