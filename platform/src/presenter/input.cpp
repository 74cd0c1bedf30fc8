// Delivering stylus, keys and characters, and recognising when the program is idle.
#include "presenter/input.h"
#include "screen/screen.h"
#include "user/input_method.h"
#include "user/user_internal.h"
#include "user/window_manager.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace platform {

namespace {

bool inside(const RECT& r, POINT p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

std::atomic<bool> g_done_pressed {
    false
}; // a press that began on the "ok" button (presenter and automation only)

// The thread that runs the program's windows: the foreground window's, else the topmost one's.
DWORD ui_thread(HWND& window)
{
    std::vector<WindowInfo> windows = process_top_level_windows();
    HWND foreground = GetForegroundWindow();
    for (const WindowInfo& info : windows)
        if (info.hwnd == foreground) {
            window = info.hwnd;
            return info.thread_id;
        }
    if (windows.empty()) {
        window = nullptr;
        return 0;
    }
    window = windows.front().hwnd;
    return windows.front().thread_id;
}

bool paint_pending(const std::vector<WindowInfo>& windows)
{
    for (const WindowInfo& info : windows) {
        if (!info.visible)
            continue;
        RECT r;
        if (GetUpdateRect(info.hwnd, &r, FALSE))
            return true;
        if (paint_pending(child_windows(info.hwnd)))
            return true;
    }
    return false;
}

bool queue_empty(DWORD thread_id)
{
    std::shared_ptr<ThreadQueue> queue = queue_of_thread(thread_id, false);
    if (!queue)
        return true;
    std::lock_guard lock(queue->mutex);
    return queue->posted.empty() && queue->sent.empty();
}

std::atomic<bool> g_right_button { false };

} // namespace

void set_right_button(bool pressed)
{
    g_right_button = pressed;
}

void stylus(UINT message, POINT point)
{
    HWND foreground = GetForegroundWindow();
    const bool press = message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK;
    if (press && inside(done_button_rect(), point)) {
        g_done_pressed = true;
        return;
    }
    if (g_done_pressed) {
        if (message == WM_LBUTTONUP) {
            g_done_pressed = false;
            if (foreground && inside(done_button_rect(), point))
                PostMessageW(foreground, WM_COMMAND, IDOK, 0);
        }
        return;
    }
    deliver_mouse(message, point, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, g_right_button);
}

void key_event(UINT message, unsigned virtual_key)
{
    LPARAM flags
        = message == WM_KEYUP ? LPARAM(0xC0000001) : 1; // repeat 1; key up: previous state and transition
    deliver_key(message, virtual_key, flags);
}

void key_press(unsigned virtual_key)
{
    key_event(WM_KEYDOWN, virtual_key);
    key_event(WM_KEYUP, virtual_key);
}

void type_text(const std::u16string& text)
{
    for (char16_t unit : text)
        deliver_key(WM_CHAR, unit, 1);
}

void compose_text(const std::u16string& text)
{
    deliver_composition(text);
}

bool wait_first_frame(int timeout_ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        screen_compose();
        if (screen_showed_a_window())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool wait_taken(int timeout_ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        HWND window = nullptr;
        DWORD thread = ui_thread(window);
        if (!thread)
            return true; // the program has no windows left
        // The queue was empty before the thread came back to its loop to answer: what it took
        // from the queue before is handled.
        const bool empty = queue_empty(thread);
        DWORD_PTR result = 0;
        if (SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result) && empty)
            return true;
        if (!IsWindow(window))
            continue;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

bool wait_idle(int timeout_ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    uint64_t seen = ~uint64_t(0);
    while (std::chrono::steady_clock::now() < deadline) {
        HWND window = nullptr;
        DWORD thread = ui_thread(window);
        if (!thread) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        // A message sent to the thread runs only once it is back in its message loop; a thread
        // that does not answer within the time is busy, whatever its queue holds.
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result)) {
            seen = ~uint64_t(0);
            continue;
        }
        const uint64_t generation = window_generation();
        if (queue_empty(thread) && !paint_pending(process_top_level_windows()) && generation == seen) {
            screen_compose();
            // Not before the first frame with the program's windows: a program idle before it
            // shows them has nothing on the screen yet.
            if (screen_showed_a_window())
                return true;
        }
        seen = generation;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void post_quit()
{
    HWND window = nullptr;
    if (DWORD thread = ui_thread(window))
        PostThreadMessageW(thread, WM_QUIT, 0, 0);
}

} // namespace platform
