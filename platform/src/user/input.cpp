// Input routing: hit testing, stylus and key delivery from the presenter, the key state.
#include "user/user_internal.h"
#include "user/window_manager.h"
#include "win/kernel.h"

#include <cstdlib>
#include <functional>
#include <unistd.h>

namespace platform {

namespace {

std::atomic<uint8_t> g_keys[256];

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

HWND deliver_mouse(UINT message, POINT p, WPARAM key_flags)
{
    HWND target = process_capture();
    if (!target)
        target = hit_test(p);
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
        if (message == WM_LBUTTONDOWN) {
            int64_t now = monotonic_ns();
            bool dbl = window->window_class && (window->window_class->info.style & CS_DBLCLKS);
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
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP)
        g_keys[VK_LBUTTON].store(message == WM_LBUTTONDOWN ? 0x80 : 0);
    if (message == WM_LBUTTONDOWN) {
        HWND top = top_level_of(target);
        WindowInfo info;
        if (top && top != table_foreground() && window_info(top, info) && !(info.ex_style & WS_EX_NOACTIVATE))
            SetForegroundWindow(top);
    }
    post_to_queue(*window->queue, target, double_click ? WM_LBUTTONDBLCLK : message, key_flags,
        MAKELPARAM(client.x, client.y));
    return target;
}

HWND deliver_key(UINT message, WPARAM key, LPARAM flags)
{
    if ((message == WM_KEYDOWN || message == WM_KEYUP) && key < 256) {
        uint8_t old = g_keys[key].load();
        uint8_t toggled = old & 1;
        if (message == WM_KEYDOWN && !(old & 0x80))
            toggled ^= 1;
        g_keys[key].store(uint8_t((message == WM_KEYDOWN ? 0x80 : 0) | toggled));
    }
    std::shared_ptr<Window> window;
    HWND target = key_target(window);
    if (!target)
        return nullptr;
    post_to_queue(*window->queue, target, message, key, flags);
    return target;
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
    return SHORT(GetKeyState(key) & 0x8000);
}
