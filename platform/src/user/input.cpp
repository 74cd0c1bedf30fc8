// Input routing: hit testing, stylus and key delivery from the presenter, the key state.
#include "user/hot_keys.h"
#include "user/user_internal.h"
#include "user/window_manager.h"
#include "win/kernel.h"

#include <cstdlib>
#include <functional>
#include <unistd.h>

namespace platform {

namespace {

// The key state as the program's thread has taken input in (GetKeyState), and as delivered
// (GetAsyncKeyState): bit 0x80 down, bit 1 toggled.
std::atomic<uint8_t> g_keys[256];
std::atomic<uint8_t> g_async_keys[256];
std::atomic<HWND> g_pressed { nullptr }; // the window the stylus went down on, until it is lifted

// A key moves at delivery; the state goes with the message.
uint8_t move_key(unsigned key, bool down)
{
    const uint8_t old = g_async_keys[key].load();
    uint8_t toggled = old & 1;
    if (down && !(old & 0x80))
        toggled ^= 1;
    const uint8_t state = uint8_t((down ? 0x80 : 0) | toggled);
    g_async_keys[key].store(state);
    return state;
}

// The deepest enabled, visible window of this process under a screen point.
HWND hit_test(POINT p)
{
    std::function<HWND(HWND)> descend = [&](HWND hwnd) -> HWND {
        auto w = window_locked(hwnd);
        if (!w)
            return nullptr;
        for (HWND child : w->children) {
            auto c = window_locked(child);
            if (!c || !(c->style & WS_VISIBLE) || (c->style & WS_DISABLED))
                continue;
            RECT r = screen_rect_locked(*c);
            if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom)
                return descend(child);
        }
        return hwnd;
    };
    auto order = table_top_level();
    std::lock_guard lock(wm_mutex());
    for (auto& entry : order) {
        auto w = window_locked(to_hwnd(entry.hwnd));
        if (!w || !(w->style & WS_VISIBLE))
            continue;
        RECT r = screen_rect_locked(*w);
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) {
            if (w->style & WS_DISABLED)
                return nullptr;
            return descend(w->hwnd);
        }
    }
    return nullptr;
}

} // namespace

HWND key_target(std::shared_ptr<Window>& foreground_window)
{
    HWND foreground = table_foreground();
    foreground_window = find_window(foreground);
    if (!foreground_window)
        return nullptr;
    std::lock_guard lock(foreground_window->queue->mutex);
    return foreground_window->queue->focus ? foreground_window->queue->focus : foreground;
}

HWND deliver_mouse(UINT message, POINT p, WPARAM key_flags, bool right_button)
{
    HWND target = process_capture();
    if (!target)
        target = hit_test(p);
    // Off every window (beyond the screen's edge, or over the shell's bars) the stylus still
    // belongs to the window it went down on until it is lifted.
    const bool press = message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK;
    HWND pressed = g_pressed.load();
    if (!target && !press && pressed && IsWindow(pressed))
        target = pressed;
    if (press || message == WM_LBUTTONUP)
        g_pressed.store(press ? target : nullptr);
    if (!target)
        return nullptr;
    std::shared_ptr<Window> window = find_window(target);
    if (!window)
        return nullptr;
    POINT client;
    bool double_click = false;
    {
        std::lock_guard lock(wm_mutex());
        POINT origin = client_origin_locked(*window);
        client = POINT { p.x - origin.x, p.y - origin.y };
        const bool dbl = window->window_class && (window->window_class->info.style & CS_DBLCLKS);
        if (message == WM_LBUTTONDBLCLK) {
            // The second press of a double tap, whatever the time since the first: a double
            // click for a window that takes them, else a press.
            double_click = dbl;
            window->last_press_ns = 0;
            message = WM_LBUTTONDOWN;
        } else if (message == WM_LBUTTONDOWN) {
            int64_t now = monotonic_ns();
            if (dbl && window->last_press_ns && now - window->last_press_ns < 500000000
                && std::abs(p.x - window->last_press.x) <= 4 && std::abs(p.y - window->last_press.y) <= 4) {
                double_click = true;
                window->last_press_ns = 0;
            } else {
                window->last_press_ns = now;
                window->last_press = p;
            }
        }
    }
    int input_key = -1;
    uint8_t input_state = 0;
    int second_key = -1;
    uint8_t second_state = 0;
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK || message == WM_LBUTTONUP) {
        input_key = VK_LBUTTON;
        input_state = move_key(VK_LBUTTON, message != WM_LBUTTONUP);
        if (right_button || (g_async_keys[VK_RBUTTON].load() & 0x80)) {
            second_key = VK_RBUTTON;
            second_state = move_key(VK_RBUTTON, message != WM_LBUTTONUP && right_button);
        }
    }
    if (message == WM_LBUTTONDOWN) {
        HWND top = top_level_of(target);
        WindowInfo info;
        if (top && top != table_foreground() && window_info(top, info) && !(info.ex_style & WS_EX_NOACTIVATE))
            SetForegroundWindow(top);
    }
    post_to_queue(*window->queue, target, double_click ? WM_LBUTTONDBLCLK : message, key_flags,
        MAKELPARAM(client.x, client.y), input_key, input_state, second_key, second_state);
    return target;
}

HWND deliver_mouse(UINT message, POINT p, WPARAM key_flags)
{
    return deliver_mouse(message, p, key_flags, false);
}

HWND deliver_key(UINT message, WPARAM key, LPARAM flags)
{
    int input_key = -1;
    uint8_t input_state = 0;
    if ((message == WM_KEYDOWN || message == WM_KEYUP) && key < 256) {
        input_key = int(key);
        input_state = move_key(unsigned(key), message == WM_KEYDOWN);
    }
    if (HWND holder; take_hot_key(message, key, holder)) {
        if (input_key >= 0)
            g_keys[input_key].store(input_state);
        return holder;
    }
    std::shared_ptr<Window> window;
    HWND target = key_target(window);
    if (!target) {
        if (input_key >= 0)
            g_keys[input_key].store(input_state); // nobody takes it in: no key stays held
        return nullptr;
    }
    if (!post_to_queue(*window->queue, target, message, key, flags, input_key, input_state) && input_key >= 0)
        g_keys[input_key].store(input_state);
    return target;
}

void input_taken(const PostedMessage& message)
{
    if (message.input_key >= 0 && message.input_key < 256)
        g_keys[message.input_key].store(message.input_state);
    if (message.second_key >= 0 && message.second_key < 256)
        g_keys[message.second_key].store(message.second_state);
}

} // namespace platform

using namespace platform;

HWND WindowFromPoint(POINT point)
{
    if (HWND local = hit_test(point))
        return local;
    for (auto& entry : table_top_level())
        if ((entry.enabled_visible & 1) && point.x >= entry.rect.left && point.x < entry.rect.right
            && point.y >= entry.rect.top && point.y < entry.rect.bottom)
            return entry.pid == ::getpid() ? nullptr : to_hwnd(entry.hwnd);
    return nullptr;
}

SHORT GetKeyState(int key)
{
    if (key < 0 || key > 255)
        return 0;
    uint8_t state = g_keys[key].load();
    return SHORT(((state & 0x80) ? 0x8000 : 0) | (state & 1));
}

SHORT GetAsyncKeyState(int key)
{
    if (key < 0 || key > 255)
        return 0;
    return SHORT((g_async_keys[key].load() & 0x80) ? 0x8000 : 0);
}
