// Worker threads, interlocked counters and the sleep service over the system's thread calls.
#include "foundation/thread.h"

#include "foundation/log.h"
#include "win/com.h"
#include "win/kernel.h"
#include "win/sync.h"

namespace {

// System priorities from two levels below normal to two above.
const int g_priorities[5] = {
    THREAD_PRIORITY_LOWEST,
    THREAD_PRIORITY_BELOW_NORMAL,
    THREAD_PRIORITY_NORMAL,
    THREAD_PRIORITY_ABOVE_NORMAL,
    THREAD_PRIORITY_HIGHEST,
};

} // namespace

Thread::Thread() = default;

Thread::~Thread()
{
    HANDLE handle = nullptr;
    {
        ScopedLock lock(m_lock);
        handle = m_handle;
        m_handle = nullptr;
    }
    if (handle)
        CloseHandle(handle);
}

bool Thread::start()
{
    // The lock is held until the handle is stored, so a thread that ends at once still finds
    // its handle and releases it itself, exactly once.
    ScopedLock lock(m_lock);
    if (m_handle)
        return false;
    m_stop_requested.store(false, std::memory_order_relaxed);
    DWORD id = 0;
    HANDLE handle = CreateThread(nullptr, 0, &Thread::entry, this, 0, &id);
    if (!handle)
        return false;
    m_handle = handle;
    m_id.store(id, std::memory_order_relaxed);
    return true;
}

DWORD Thread::entry(void* self)
{
    auto* thread = static_cast<Thread*>(self);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    thread->run();
    HANDLE handle = nullptr;
    {
        ScopedLock lock(thread->m_lock);
        // A waiter that is blocked on the handle releases it when its wait ends.
        if (thread->m_waiters == 0) {
            handle = thread->m_handle;
            thread->m_handle = nullptr;
        }
    }
    if (handle)
        CloseHandle(handle);
    CoUninitialize();
    return 0;
}

bool Thread::wait(DWORD timeout_ms)
{
    HANDLE handle = nullptr;
    {
        ScopedLock lock(m_lock);
        if (!m_handle)
            return true;
        handle = m_handle;
        ++m_waiters;
    }
    DWORD result = WaitForSingleObject(handle, timeout_ms);
    ScopedLock lock(m_lock);
    --m_waiters;
    if (result == WAIT_TIMEOUT)
        return false;
    if (m_handle == handle) {
        m_handle = nullptr;
        CloseHandle(handle);
    }
    return true;
}

bool Thread::set_priority(int level)
{
    int index = level + 2;
    if (index < 0)
        index = 0;
    if (index > 4)
        index = 4;
    ScopedLock lock(m_lock);
    if (!m_handle)
        return false;
    return SetThreadPriority(m_handle, g_priorities[index]) != FALSE;
}

void Thread::suspend()
{
    HANDLE handle = nullptr;
    {
        ScopedLock lock(m_lock);
        handle = m_handle;
    }
    if (!handle)
        return;
    DWORD result = SuspendThread(handle);
    get_log() << u"Thread::suspend() result=" << static_cast<int>(result) << u"\n";
}

void Thread::resume()
{
    DWORD result = 0;
    {
        ScopedLock lock(m_lock);
        if (!m_handle)
            return;
        result = ResumeThread(m_handle);
    }
    get_log() << u"Thread::resume() result=" << static_cast<int>(result) << u"\n";
}

HANDLE Thread::handle() const
{
    ScopedLock lock(m_lock);
    return m_handle;
}

int32_t atomic_increment(volatile int32_t* value)
{
    return InterlockedIncrement(reinterpret_cast<volatile LONG*>(value));
}

int32_t atomic_decrement(volatile int32_t* value)
{
    return InterlockedDecrement(reinterpret_cast<volatile LONG*>(value));
}

void sleep_seconds(double seconds)
{
    Sleep(static_cast<DWORD>(static_cast<int>(seconds * 1000)));
}
