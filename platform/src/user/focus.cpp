// Foreground, active and focus windows, and the mouse capture.
#include "user/user_internal.h"
#include "user/window_manager.h"
#include "win/kernel.h"

#include <unistd.h>

namespace platform {

namespace {

// Handle of the one window in this process that has the mouse capture, or null. The Win32 calls
// below swap it under the lock and send their messages after releasing it.
HWND g_capture = nullptr; // guarded by wm_mutex

// The next visible top-level window of any process that could take the foreground.
HWND next_foreground_candidate(HWND leaving)
{
    // Table order decides: the first window with both state bits set and no WS_EX_NOACTIVATE wins,
    // whichever process owns it.
    for (auto& entry : table_top_level()) {
        HWND hwnd = to_hwnd(entry.hwnd);
        if (hwnd != leaving && (entry.enabled_visible & 1) && (entry.enabled_visible & 2)
            && !(entry.ex_style & WS_EX_NOACTIVATE))
            return hwnd;
    }
    return nullptr;
}

// Asks a window's thread (here or in another process) to activate or deactivate it.
void request_activation(HWND hwnd, bool active)
{
    if (!hwnd)
        return;
    // A window of this thread is activated directly. One of another thread or process gets a
    // posted message, so the caller does not wait for it.
    auto window = find_window(hwnd);
    if (window) {
        if (window->thread_id == current_thread_id())
            activate_locally(hwnd, active);
        else
            post_to_queue(*window->queue, hwnd, active ? internal_activate : internal_deactivate, 0, 0);
        return;
    }
    TableWindow entry;
    if (table_find(hwnd, entry) && entry.pid != ::getpid())
        remote_post(entry.pid, hwnd, active ? internal_activate : internal_deactivate, 0, 0);
}

} // namespace

HWND capture_locked()
{
    return g_capture;
}

void set_capture_locked(HWND hwnd)
{
    g_capture = hwnd;
}

void leave_foreground(HWND hwnd)
{
    if (table_foreground() != hwnd)
        return;
    // With no candidate left, the foreground becomes null and nobody is activated.
    HWND next = next_foreground_candidate(hwnd);
    table_set_foreground(next);
    if (next)
        request_activation(next, true);
}

void activate_locally(HWND hwnd, bool active)
{
    auto queue = current_queue();
    if (active) {
        // The window may be gone by now; SetActiveWindow would then set an error for it.
        if (find_window(hwnd))
            SetActiveWindow(hwnd);
        return;
    }
    // A late deactivation must not clear a window the thread has activated since.
    if (queue->active != hwnd)
        return;
    queue->active = nullptr;
    send(hwnd, WM_ACTIVATE, WA_INACTIVE, 0);
    // Read after the send, since the WM_ACTIVATE handler may have moved the focus. It is dropped
    // only if it is on this window or inside it.
    if (queue->focus && (queue->focus == hwnd || top_level_of(queue->focus) == hwnd))
        SetFocus(nullptr);
}

HWND process_capture()
{
    std::lock_guard lock(wm_mutex());
    return g_capture;
}

HWND process_focus()
{
    HWND foreground = table_foreground();
    auto window = find_window(foreground);
    // A foreground window of another process has no queue here, so the result is null.
    if (!window)
        return nullptr;
    std::lock_guard lock(window->queue->mutex);
    return window->queue->focus;
}

} // namespace platform

using namespace platform;

BOOL SetForegroundWindow(HWND hwnd)
{
    HWND top = top_level_of(hwnd);
    if (!top) {
        TableWindow entry;
        if (!table_find(hwnd, entry)) {
            set_error(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // Each lookup overwrites entry with its parent. For C inside B inside A, two steps leave
        // A. The limit of 64 ends the walk even if the parents form a loop.
        for (int depth = 0; depth < 64 && entry.parent && table_find(to_hwnd(entry.parent), entry); ++depth) {
        }
        top = to_hwnd(entry.hwnd);
    }
    // Must be read before the table is overwritten, or there would be no window to deactivate.
    HWND previous = table_foreground();
    table_place(top, HWND_TOP);
    table_set_foreground(top);
    if (previous && previous != top) {
        auto prev = find_window(previous);
        auto now = find_window(top);
        // Within one thread, SetActiveWindow deactivates the previous window itself.
        if (!(prev && now && prev->thread_id == now->thread_id))
            request_activation(previous, false);
    }
    request_activation(top, true);
    bump_generation();
    return TRUE;
}

HWND GetForegroundWindow()
{
    // The table may still name a window that no longer exists; callers get null then.
    HWND hwnd = table_foreground();
    return IsWindow(hwnd) ? hwnd : nullptr;
}

HWND SetActiveWindow(HWND hwnd)
{
    auto queue = current_queue();
    HWND old = queue->active;
    if (hwnd) {
        auto w = find_window(hwnd);
        if (!w || w->thread_id != current_thread_id()) {
            set_error(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        // A child handle activates its top-level window.
        hwnd = top_level_of(hwnd);
    }
    if (old == hwnd)
        return old;
    // Stored before the messages go out, so handlers that call GetActiveWindow see the new window.
    queue->active = hwnd;
    if (old && IsWindow(old))
        send(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
    if (hwnd)
        send(hwnd, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
    return old;
}

HWND GetActiveWindow()
{
    return current_queue()->active;
}

HWND SetFocus(HWND hwnd)
{
    auto queue = current_queue();
    if (hwnd) {
        auto w = find_window(hwnd);
        if (!w || w->thread_id != current_thread_id()) {
            set_error(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
    }
    HWND old = queue->focus;
    if (old == hwnd)
        return old;
    {
        std::lock_guard lock(queue->mutex); // other threads read the focus under it
        queue->focus = hwnd;
    }
    if (old && IsWindow(old))
        send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    // The WM_KILLFOCUS handler may call SetFocus itself. If focus goes from A to B and A's handler
    // picks C, the inner call has already told C, and B must not get WM_SETFOCUS.
    if (hwnd && queue->focus == hwnd)
        send(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetFocus()
{
    return current_queue()->focus;
}

HWND SetCapture(HWND hwnd)
{
    HWND old;
    {
        std::lock_guard lock(wm_mutex());
        if (!window_locked(hwnd)) {
            set_error(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        old = g_capture;
        g_capture = hwnd;
    }
    // Sent outside the lock, because the handler may call GetCapture or ReleaseCapture, which take
    // wm_mutex. Capturing the same window again sends nothing.
    if (old && old != hwnd)
        send(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    if (old != hwnd)
        bump_generation(); // the device's shell learns which process holds the stylus
    return old;
}

BOOL ReleaseCapture()
{
    HWND old;
    {
        std::lock_guard lock(wm_mutex());
        old = g_capture;
        g_capture = nullptr;
    }
    // Releasing without a capture sends nothing and still succeeds.
    if (old) {
        send(old, WM_CAPTURECHANGED, 0, 0);
        bump_generation();
    }
    return TRUE;
}

HWND GetCapture()
{
    return process_capture();
}
