// The default window procedure and calls through a saved one.
#include "core/host_text.h"
#include "user/input_method.h"
#include "user/user_internal.h"

using namespace platform;

// Gives windows their default behaviour and lets a subclass procedure pass messages on to the one
// it replaced, with 0 for a null procedure. The text messages work on the window record under the
// window manager's lock, and a message without a case yields 0.
LRESULT CallWindowProcW(WNDPROC procedure, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    return procedure ? procedure(hwnd, message, wparam, lparam) : 0;
}

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_NCCREATE:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_SETTEXT: {
        std::lock_guard lock(wm_mutex());
        auto w = window_locked(hwnd);
        if (!w)
            return FALSE;
        w->text = std::u16string(text_view(reinterpret_cast<LPCWSTR>(lparam)));
        // The device table holds its own copy of the title for other processes, so it is refreshed
        // while the lock is still held.
        table_update(*w);
        advance_generation();
        return TRUE;
    }
    case WM_GETTEXT: {
        std::lock_guard lock(wm_mutex());
        auto w = window_locked(hwnd);
        return w ? copy_text(w->text, reinterpret_cast<LPWSTR>(lparam), int(wparam)) : 0;
    }
    case WM_GETTEXTLENGTH: {
        std::lock_guard lock(wm_mutex());
        auto w = window_locked(hwnd);
        return w ? LRESULT(w->text.size()) : 0;
    }
    case WM_IME_COMPOSITION:
        return default_composition(hwnd, lparam);
    case WM_ERASEBKGND:
        return default_erase(hwnd, reinterpret_cast<HDC>(wparam));
    case WM_PAINT:
        default_paint(hwnd);
        return 0;
    case WM_ACTIVATE:
        // Focus is taken only on activation; a window losing activation must not pull it back.
        if (LOWORD(wparam) != WA_INACTIVE)
            SetFocus(hwnd);
        return 0;
    default:
        return 0;
    }
}
