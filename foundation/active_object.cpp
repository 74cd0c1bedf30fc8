// Active objects, their scheduler with its hidden window, and the one-shot timer.
#include "foundation/active_object.h"

#include "foundation/application.h"
#include "foundation/critical_section.h"
#include "foundation/fatal_error.h"
#include "foundation/text.h"
#include "foundation/thread.h"
#include "win/kernel.h"
#include "win/user.h"

#include <algorithm>
#include <list>

namespace {

// Runs completed requests one after another on the thread that owns a hidden window. A request is
// marked with set_active() and completed with notify(), which queues the object and posts
// WM_ACTIVE_READY; the window procedure then drains the queue through RunL(). Timers wait in a
// separate list served by one window timer and join the same queue when they fall due. The ready
// queue is shared between threads under the lock, while the timer list has no lock and belongs to
// the window's thread.
constexpr UINT_PTR scheduler_timer_id = 1;
// The smallest delay while walking the timer list: means that no timer is pending.
constexpr int32_t no_pending_timer = 10000000;

// The scheduler whose window receives the messages; there is one per process.
CActiveScheduler* g_window_scheduler = nullptr;
int g_next_active_id = 1;

// Active objects and timers hold no scheduler pointer and look it up here, so an Application must
// exist before a request is marked, completed or cancelled.
CActiveScheduler& process_scheduler(const char16_t* where)
{
    Application* application = Application::instance();
    if (!application)
        fatal_error(where, u"no application object");
    return application->scheduler();
}

std::u16string with_id(const char16_t* before, int id, const char16_t* after)
{
    std::u16string text = before;
    append_int(text, id);
    return text + after;
}

} // namespace

// Both lists hold plain pointers and own nothing, so an object has to be out of them before it is
// destroyed. active_counter covers marked objects, whether they still wait or are already queued.
class CActiveSchedulerImpl {
public:
    CriticalSection lock;
    volatile int32_t active_counter { 0 };
    std::list<CActive*> ready;
    std::list<TimerActive*> timers;
    HWND window { nullptr };
    std::u16string class_name;
    HINSTANCE instance { nullptr };
};

// CActive ---------------------------------------------------------------------------------------

CActive::CActive(int)
    : m_id(g_next_active_id++)
{
}

// Only checks and cannot cancel by itself, because the derived part with its DoCancel() is gone
// when this destructor runs. A derived class or its owner has to call Cancel() earlier.
CActive::~CActive()
{
    if (is_active())
        fatal_error(u"CActive::~CActive()", with_id(u"Active object ", m_id, u" is already active"));
}

void CActive::set_active()
{
    process_scheduler(u"CActive::set_active()").set_active(*this);
}

void CActive::notify()
{
    process_scheduler(u"CActive::notify()").notify(*this);
}

void CActive::Cancel()
{
    // An idle object returns before the scheduler is looked up, so cancelling it needs no
    // Application.
    if (!is_active())
        return;
    process_scheduler(u"CActive::Cancel()").cancel(*this);
}

// Timers ----------------------------------------------------------------------------------------

TimerActive::TimerActive(ActiveTimer& owner)
    : m_owner(owner)
{
}

void TimerActive::RunL()
{
    m_owner.m_listener.on_timer(m_owner);
}

void TimerActive::DoCancel()
{
    // Due now: the next re-arm moves it to the ready queue, where the cancel finds it.
    m_deadline = GetTickCount();
    // Queues this timer within the call, so the scheduler's cancel() finds it on its first pass. A
    // timer that had already expired is in the ready queue and no longer in the list, so nothing
    // is queued twice.
    process_scheduler(u"TimerActive::DoCancel()").rearm_timers();
}

ActiveTimer::ActiveTimer(TimerListener& listener)
    : m_active(std::make_unique<TimerActive>(*this))
    , m_listener(listener)
{
}

ActiveTimer::~ActiveTimer()
{
    // Has to happen before m_active is destroyed, since ~CActive() ends in fatal_error while an
    // expiry is pending.
    cancel();
}

void ActiveTimer::start(double seconds)
{
    process_scheduler(u"ActiveTimer::start()").start_timer(*m_active, seconds);
}

void ActiveTimer::cancel()
{
    m_active->Cancel();
}

bool ActiveTimer::is_active() const
{
    return m_active->is_active();
}

// CActiveScheduler ------------------------------------------------------------------------------

CActiveScheduler::CActiveScheduler(HINSTANCE instance, const std::u16string& application_class_name)
    : m_impl(std::make_unique<CActiveSchedulerImpl>())
{
    m_impl->instance = instance;
    m_impl->class_name = u"CActive" + application_class_name;
    // Set before the window exists because CreateWindowExW already calls window_proc.
    // m_impl->window is still null at that point, so those first messages go straight to
    // DefWindowProcW.
    g_window_scheduler = this;

    WNDCLASSW window_class {};
    window_class.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = &CActiveScheduler::window_proc;
    window_class.hInstance = instance;
    window_class.lpszClassName = m_impl->class_name.c_str();
    RegisterClassW(&window_class);
    m_impl->window = CreateWindowExW(0, m_impl->class_name.c_str(), m_impl->class_name.c_str(), WS_POPUP,
        CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, nullptr, nullptr, instance, nullptr);
}

CActiveScheduler::~CActiveScheduler()
{
    if (m_impl->active_counter != 0) {
        std::u16string what
            = u"Some active objects still live while scheduler is terminating active_counter=";
        append_int(what, m_impl->active_counter);
        fatal_error(u"", what);
    }
    // The window goes first, as a class cannot be unregistered while a window of it exists.
    if (m_impl->window)
        DestroyWindow(m_impl->window);
    UnregisterClassW(m_impl->class_name.c_str(), m_impl->instance);
    if (g_window_scheduler == this)
        g_window_scheduler = nullptr;
}

HWND CActiveScheduler::window() const
{
    return m_impl->window;
}

int32_t CActiveScheduler::active_count() const
{
    return m_impl->active_counter;
}

LRESULT CActiveScheduler::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    CActiveScheduler* scheduler = g_window_scheduler;
    if (scheduler && window == scheduler->m_impl->window) {
        if (message == WM_ACTIVE_READY)
            scheduler->process_actives();
        else if (message == WM_TIMER && wparam == scheduler_timer_id)
            scheduler->rearm_timers();
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// The mark has to come before the request is started: a completion arriving first from another
// thread would find the object inactive in notify() and end in fatal_error.
void CActiveScheduler::set_active(CActive& object)
{
    if (object.is_active())
        fatal_error(
            u"CActiveScheduler::set_active()", with_id(u"Object ", object.id(), u" is already active"));
    object.m_active.store(true, std::memory_order_release);
    atomic_increment(&m_impl->active_counter);
}

void CActiveScheduler::notify(CActive& object)
{
    if (!object.is_active())
        fatal_error(
            u"CActiveScheduler::notify()", with_id(u"Active object ", object.id(), u" is not active"));
    ScopedLock lock(m_impl->lock);
    // The object is queued before its message is posted, so the receiver of the message finds it
    // there; cancel() relies on this order.
    m_impl->ready.push_back(&object);
    PostMessageW(m_impl->window, WM_ACTIVE_READY, 0, 0);
}

void CActiveScheduler::process_actives()
{
    // One message drains the whole queue, including objects added while RunL() runs. The messages
    // posted for those find the queue empty and return at once.
    for (;;) {
        CActive* object = nullptr;
        {
            ScopedLock lock(m_impl->lock);
            if (m_impl->ready.empty())
                return;
            object = m_impl->ready.front();
            m_impl->ready.pop_front();
        }
        if (!object->is_active())
            fatal_error(u"CActiveScheduler::process_actives()",
                with_id(u"Active object ", object->id(), u" is not marked active"));
        // Cleared before RunL(), so that RunL() can mark the same object for its next request.
        object->m_active.store(false, std::memory_order_release);
        atomic_decrement(&m_impl->active_counter);
        object->RunL();
    }
}

// Waits until the cancelled request has reported back and then removes its queue entry, so no late
// completion reaches the object. A DoCancel() that does not lead to a notify() would leave this
// call waiting.
void CActiveScheduler::cancel(CActive& object)
{
    object.DoCancel();
    bool consumed = false;
    for (;;) {
        {
            ScopedLock lock(m_impl->lock);
            auto found = std::find(m_impl->ready.begin(), m_impl->ready.end(), &object);
            if (found != m_impl->ready.end()) {
                m_impl->ready.erase(found);
                object.m_active.store(false, std::memory_order_release);
                atomic_decrement(&m_impl->active_counter);
                break;
            }
        }
        // Wait for the notification that DoCancel() caused; other messages stay queued.
        MSG message;
        BOOL got = GetMessageW(&message, m_impl->window, WM_ACTIVE_READY, WM_ACTIVE_READY);
        if (got == 0 || got == -1)
            break;
        consumed = true;
    }
    // Objects that other notifications queued meanwhile still run.
    if (consumed)
        PostMessageW(m_impl->window, WM_ACTIVE_READY, 0, 0);
}

void CActiveScheduler::start_timer(TimerActive& timer, double seconds)
{
    // set_active() rejects an object that is already marked, so a running timer is withdrawn
    // before it is armed again.
    timer.Cancel();
    // Rounds to the nearest millisecond: 0.0126 s gives 12.6 + 0.5 = 13.1, cut to 13.
    timer.set_deadline(GetTickCount() + static_cast<DWORD>(static_cast<int>(seconds * 1000 + 0.5)));
    // Marked before the list is walked, because a zero delay is due at once and notify() demands
    // an active object.
    set_active(timer);
    m_impl->timers.push_back(&timer);
    rearm_timers();
}

void CActiveScheduler::rearm_timers()
{
    // A window timer repeats until it is killed, so it is stopped first and then set for the
    // nearest deadline. With 250 and 700 ms pending it is set to 250, and the pass after that
    // finds about 450 left.
    KillTimer(m_impl->window, scheduler_timer_id);
    DWORD now = GetTickCount();
    int32_t smallest = no_pending_timer;
    for (auto it = m_impl->timers.begin(); it != m_impl->timers.end();) {
        // The signed difference survives the wrap of the 32-bit tick count: deadline 0x10 with now
        // at 0xFFFFFFF0 gives 32 ms, while a deadline 5 ms in the past gives -5 and is due.
        int32_t delay = static_cast<int32_t>((*it)->deadline() - now);
        if (delay <= 0) {
            notify(**it);
            it = m_impl->timers.erase(it);
        } else {
            if (delay < smallest)
                smallest = delay;
            ++it;
        }
    }
    if (smallest != no_pending_timer)
        SetTimer(m_impl->window, scheduler_timer_id, static_cast<UINT>(smallest), nullptr);
}
