// Events and mutexes, unnamed (in this process) or named (device-wide, in a shared file).
#include "sync/named_object.h"
#include "sync/waitable.h"
#include "win/kernel.h"
#include "win/sync.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

// State of one event, kept as plain atomics without pointers so the same layout works inside one
// process or in a file mapped by several. All zero bytes are a valid state: an auto-reset event
// that is not signalled, with no pulse so far.
struct EventState {
    WakeWord wake;
    std::atomic<uint32_t> signaled;
    std::atomic<uint32_t> pulses;
    // 1 while an auto-reset pulse may still release one waiter; the waiter that swaps it to 0 is
    // the one released.
    std::atomic<uint32_t> pulse_tickets;
    std::atomic<uint32_t> manual;
};

// State of one mutex. Only the thread named in owner changes recursion, so the two fields need no
// common lock.
struct MutexState {
    WakeWord wake;
    std::atomic<uint64_t> owner; // pid << 32 | tid, 0 when free
    std::atomic<uint32_t> recursion;
};

uint64_t self_owner()
{
    // For pid 1234 and tid 1240 this is (1234 << 32) | 1240. The pid half lets a waiter in another
    // process check whether the owner still lives.
    return (uint64_t(uint32_t(::getpid())) << 32) | current_thread_id();
}

// Binds the wait interface to a state that sits either in the named file or in the object itself.
// m_state may point at m_local, so an object must stay at its address; both creators build it with
// make_shared.
template <class State> class SyncObject : public Waitable {
public:
    explicit SyncObject(std::shared_ptr<NamedFile> named)
        : m_named(std::move(named))
    {
        m_state = m_named ? static_cast<State*>(m_named->state()) : &m_local;
    }
    WakeWord& wake_word() override { return m_state->wake; }

protected:
    State* m_state;

private:
    // Holds the file's mapping for as long as m_state may point into it.
    std::shared_ptr<NamedFile> m_named;
    State m_local {};
};

class EventObject : public SyncObject<EventState> {
public:
    using SyncObject::SyncObject;
    KernelType type() const override { return KernelType::event; }
    // The pulse count at the start of a wait. A later, different count tells try_take that a pulse
    // came while the thread was waiting.
    uint32_t wait_token() override { return m_state->pulses.load(); }
    TakeResult try_take(uint32_t token) override
    {
        auto& s = *m_state;
        if (s.manual.load()) {
            // Nothing is consumed, so one set or one pulse releases every waiter of a manual-reset
            // event.
            if (s.signaled.load() || s.pulses.load() != token)
                return TakeResult::taken;
            return TakeResult::not_ready;
        }
        uint32_t one = 1;
        // The swap from 1 to 0 lets exactly one of several competing waiters through.
        if (s.signaled.compare_exchange_strong(one, 0))
            return TakeResult::taken;
        // A pulse leaves signaled at 0, so its waiter is let through by the ticket. A wait that
        // began after the pulse has the new count as its token and cannot take the ticket.
        if (s.pulses.load() != token) {
            uint32_t ticket = 1;
            if (s.pulse_tickets.compare_exchange_strong(ticket, 0))
                return TakeResult::taken;
        }
        return TakeResult::not_ready;
    }
    bool ready() override { return m_state->signaled.load() != 0; }
    void untake() override
    {
        // try_take cleared an auto-reset event, so it is set again, with a wake for waiters that
        // found it empty meanwhile. A manual-reset event lost nothing.
        if (!m_state->manual.load())
            set();
    }
    void set()
    {
        // The state changes before the wake, or a woken thread could check too early and go back
        // to sleep.
        m_state->signaled.store(1);
        m_state->wake.signal();
    }
    void reset() { m_state->signaled.store(0); }
    void pulse()
    {
        auto& s = *m_state;
        s.signaled.store(0);
        // The ticket is stored before pulses moves, because a waiter looks for it as soon as it
        // sees the new count. With no waiters the ticket is 0, so the pulse leaves nothing behind.
        if (!s.manual.load())
            s.pulse_tickets.store(s.wake.waiters.load() ? 1 : 0);
        s.pulses.fetch_add(1);
        s.wake.signal();
    }
    void init(bool manual, bool initial)
    {
        m_state->manual.store(manual ? 1 : 0);
        m_state->signaled.store(initial ? 1 : 0);
    }
};

class MutexObject : public SyncObject<MutexState> {
public:
    using SyncObject::SyncObject;
    KernelType type() const override { return KernelType::mutex; }
    TakeResult try_take(uint32_t) override
    {
        auto& s = *m_state;
        uint64_t me = self_owner();
        uint64_t owner = s.owner.load();
        // The owner may take the mutex again; each take needs its own release. Three takes bring
        // recursion to 3, and the third release frees it.
        if (owner == me) {
            s.recursion.fetch_add(1);
            return TakeResult::taken;
        }
        if (owner == 0) {
            // A failed swap means another thread got in first. The wait loop tries again after
            // that thread's release signals.
            if (s.owner.compare_exchange_strong(owner, me)) {
                s.recursion.store(1);
                return TakeResult::taken;
            }
            return TakeResult::not_ready;
        }
        // Swapping from the exact dead owner's value lets only one waiter inherit the mutex. The
        // count restarts at 1, dropping whatever the dead thread had held.
        if (!host_thread_alive(int(owner >> 32), int(owner & 0xFFFFFFFFu))
            && s.owner.compare_exchange_strong(owner, me)) {
            s.recursion.store(1);
            return TakeResult::abandoned;
        }
        return TakeResult::not_ready;
    }
    // Mirrors the cases in which try_take succeeds, but changes nothing.
    bool ready() override
    {
        uint64_t owner = m_state->owner.load();
        return owner == 0 || owner == self_owner()
            || !host_thread_alive(int(owner >> 32), int(owner & 0xFFFFFFFFu));
    }
    void untake() override { release(); }
    // A dying owner signals nothing, so waiters look again at least about every 50 ms.
    int recheck_ms() override { return 50; }
    bool release()
    {
        auto& s = *m_state;
        if (s.owner.load() != self_owner()) {
            set_error(ERROR_NOT_OWNER);
            return false;
        }
        // fetch_sub returns the count before the subtraction, so 1 means the last hold. The count
        // drops before owner is cleared; afterwards recursion belongs to the next owner.
        if (s.recursion.fetch_sub(1) == 1) {
            s.owner.store(0);
            s.wake.signal();
        }
        return true;
    }
};

} // namespace

DWORD current_thread_id()
{
    static thread_local DWORD tid = DWORD(::syscall(SYS_gettid));
    return tid;
}

bool host_thread_alive(int pid, int tid)
{
    // Signal 0 delivers nothing and only tests for existence. Errors other than ESRCH, such as a
    // lack of permission, do not prove the thread gone.
    if (::syscall(SYS_tgkill, pid, tid, 0) != 0 && errno == ESRCH)
        return false;
    char path[64];
    // A zombie still answers signal 0, so its state letter has to be read as well.
    std::snprintf(path, sizeof path, "/proc/%d/task/%d/stat", pid, tid);
    FILE* f = std::fopen(path, "re");
    if (!f)
        return false;
    char buffer[512];
    size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    buffer[n] = 0;
    // The thread name stands in parentheses and may itself contain ')', so the search runs from
    // the end. In "1240 (a) b) S 1" the last ')' is followed by a space and the state S.
    const char* close = std::strrchr(buffer, ')');
    // An unreadable layout counts as alive, so a mutex is not taken from an owner that may still
    // run.
    if (!close || close[1] != ' ')
        return true;
    char state = close[2];
    return state != 'Z' && state != 'X' && state != 'x';
}

} // namespace platform

using namespace platform;

namespace {

// The shared state of a named object (none for an unnamed one); false, with the error set, when
// the name cannot be opened.
bool open_named(NamedKind kind, LPCWSTR name, size_t size, std::shared_ptr<NamedFile>& named, DWORD& error)
{
    // A null or empty name leaves named empty, and the object then uses its own local state.
    if (name && *name) {
        named = NamedFile::open(kind, name, size, error);
        if (!named) {
            set_error(error);
            return false;
        }
    }
    return true;
}

// A handle of a new object; the last error tells whether a named one existed already.
HANDLE insert_reporting(std::shared_ptr<KernelObject> object, DWORD error)
{
    HANDLE handle = kernel_insert(std::move(object));
    // Set on success too, so the caller can tell a new object from one that existed.
    set_error(error);
    return handle;
}

} // namespace

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manual_reset, BOOL initial_state, LPCWSTR name)
{
    std::shared_ptr<NamedFile> named;
    DWORD error = ERROR_SUCCESS;
    if (!open_named(NamedKind::event, name, sizeof(EventState), named, error))
        return nullptr;
    auto event = std::make_shared<EventObject>(named);
    // An event that existed keeps its mode and state; the caller's two flags are then ignored.
    if (!named || !named->existed())
        event->init(manual_reset != FALSE, initial_state != FALSE);
    return insert_reporting(event, error);
}

namespace {

std::shared_ptr<EventObject> event_of(HANDLE handle)
{
    return kernel_get<EventObject>(handle, KernelType::event);
}

std::shared_ptr<MutexObject> mutex_of(HANDLE handle)
{
    return kernel_get<MutexObject>(handle, KernelType::mutex);
}

// Runs one of an event's operations; FALSE when the handle is no event.
BOOL event_call(HANDLE handle, void (EventObject::*operation)())
{
    auto event = event_of(handle);
    if (!event)
        return FALSE;
    (event.get()->*operation)();
    return TRUE;
}

} // namespace

BOOL SetEvent(HANDLE handle)
{
    return event_call(handle, &EventObject::set);
}

BOOL ResetEvent(HANDLE handle)
{
    return event_call(handle, &EventObject::reset);
}

BOOL PulseEvent(HANDLE handle)
{
    return event_call(handle, &EventObject::pulse);
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initial_owner, LPCWSTR name)
{
    std::shared_ptr<NamedFile> named;
    DWORD error = ERROR_SUCCESS;
    if (!open_named(NamedKind::mutex, name, sizeof(MutexState), named, error))
        return nullptr;
    auto mutex = std::make_shared<MutexObject>(named);
    // Initial ownership is given only for a new mutex. A caller that opened an existing one has to
    // wait for it like anyone else.
    if (initial_owner && (!named || !named->existed()))
        mutex->try_take(0);
    return insert_reporting(mutex, error);
}

BOOL ReleaseMutex(HANDLE handle)
{
    auto mutex = mutex_of(handle);
    if (!mutex)
        return FALSE;
    return mutex->release() ? TRUE : FALSE;
}
