// Painting state: update rectangles, invalidation, the drawing service's surfaces and paint hooks.
#include "user/user_internal.h"
#include "user/window_manager.h"

#include <algorithm>

namespace platform {

namespace {

// The three hooks are atomics because one thread may register them while another paints. Null
// means no drawing service has registered, and the default handlers then take their fallback.
std::atomic<EraseHandler> g_erase { nullptr };
std::atomic<BeginPaintFunction> g_begin_paint { nullptr };
std::atomic<EndPaintFunction> g_end_paint { nullptr };

} // namespace

// Children are visited after the lock is released. One destroyed in the meantime fails its own
// look-up, which just ends that branch.
void invalidate_tree(HWND hwnd)
{
    std::vector<HWND> children;
    {
        std::lock_guard lock(wm_mutex());
        auto window = window_locked(hwnd);
        if (!window)
            return;
        window->has_update = true;
        window->update_erase = true;
        // The rectangle moves to the window's own origin: {10, 20, 110, 70} becomes {0, 0, 100,
        // 50}.
        window->update
            = RECT { 0, 0, window->rect.right - window->rect.left, window->rect.bottom - window->rect.top };
        children = window->children;
        window->queue->notify();
    }
    for (HWND child : children)
        invalidate_tree(child);
}

LRESULT default_erase(HWND hwnd, HDC dc)
{
    if (auto erase = g_erase.load())
        return erase(hwnd, dc);
    return 0;
}

void default_paint(HWND hwnd)
{
    auto begin = g_begin_paint.load();
    auto end = g_end_paint.load();
    if (begin && end) {
        // Both calls get the same zeroed block, so whatever begin leaves there reaches end.
        alignas(16) unsigned char paint[128] = {};
        begin(hwnd, paint);
        end(hwnd, paint);
    } else {
        // Without the service the update must still be cleared, or the window would stay due for
        // painting.
        ValidateRect(hwnd, nullptr);
    }
}

// The swap happens under the lock, the release of the old surface after it. For an unknown window
// nothing is stored or released.
void set_window_surface(HWND hwnd, void* surface, void (*release)(void*))
{
    void* old = nullptr;
    void (*old_release)(void*) = nullptr;
    {
        std::lock_guard lock(wm_mutex());
        auto w = window_locked(hwnd);
        if (!w)
            return;
        old = w->surface;
        old_release = w->surface_release;
        w->surface = surface;
        w->surface_release = release;
    }
    // Setting the same pointer again must not free the surface that is still in use.
    if (old && old != surface && old_release)
        old_release(old);
}

void* window_surface(HWND hwnd)
{
    std::lock_guard lock(wm_mutex());
    auto w = window_locked(hwnd);
    return w ? w->surface : nullptr;
}

// Takes and clears the update in one locked step, so an invalidation arriving afterwards starts a
// new update instead of being lost.
bool begin_paint_update(HWND hwnd, RECT& rect, bool& erase)
{
    std::lock_guard lock(wm_mutex());
    auto w = window_locked(hwnd);
    rect = RECT {};
    erase = false;
    if (!w || !w->has_update)
        return false;
    rect = w->update;
    erase = w->update_erase;
    w->has_update = false;
    w->update_erase = false;
    w->update = RECT {};
    return true;
}

void set_erase_handler(EraseHandler handler)
{
    g_erase.store(handler);
}

void set_paint_functions(BeginPaintFunction begin, EndPaintFunction end)
{
    g_begin_paint.store(begin);
    g_end_paint.store(end);
}

} // namespace platform

using namespace platform;

BOOL UpdateWindow(HWND hwnd)
{
    std::shared_ptr<Window> window;
    if (!local_window(hwnd, window))
        return FALSE;
    if (window->has_update && window_shown(hwnd))
        send(hwnd, WM_PAINT);
    return TRUE;
}

// Pending updates are kept as one bounding box: {0, 0, 10, 10} joined with {50, 50, 60, 60} gives
// {0, 0, 60, 60}.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase)
{
    std::lock_guard lock(wm_mutex());
    auto w = window_locked(hwnd);
    if (!w) {
        set_error(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    RECT client { 0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top };
    RECT r = rect ? *rect : client;
    // Clips to the client area: in a 100 by 50 window {-5, 10, 200, 40} becomes {0, 10, 100, 40}.
    // An empty result succeeds and marks nothing.
    r.left = std::max(r.left, client.left);
    r.top = std::max(r.top, client.top);
    r.right = std::min(r.right, client.right);
    r.bottom = std::min(r.bottom, client.bottom);
    if (r.right <= r.left || r.bottom <= r.top)
        return TRUE;
    if (w->has_update) {
        w->update.left = std::min(w->update.left, r.left);
        w->update.top = std::min(w->update.top, r.top);
        w->update.right = std::max(w->update.right, r.right);
        w->update.bottom = std::max(w->update.bottom, r.bottom);
    } else {
        w->update = r;
        w->has_update = true;
    }
    // An erase request sticks until the update is taken or validated.
    w->update_erase = w->update_erase || erase;
    w->queue->notify();
    advance_generation();
    return TRUE;
}

// A rectangle covering only part of the update changes nothing, as a single rectangle cannot
// describe the remainder.
BOOL ValidateRect(HWND hwnd, const RECT* rect)
{
    std::lock_guard lock(wm_mutex());
    auto w = window_locked(hwnd);
    if (!w) {
        set_error(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!rect
        || (rect->left <= w->update.left && rect->top <= w->update.top && rect->right >= w->update.right
            && rect->bottom >= w->update.bottom)) {
        w->has_update = false;
        w->update_erase = false;
        w->update = RECT {};
    }
    return TRUE;
}

// Only looks: the update stays pending, unlike with begin_paint_update.
BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL)
{
    std::lock_guard lock(wm_mutex());
    auto w = window_locked(hwnd);
    if (!w)
        return FALSE;
    if (rect)
        *rect = w->has_update ? w->update : RECT {};
    return w->has_update ? TRUE : FALSE;
}
