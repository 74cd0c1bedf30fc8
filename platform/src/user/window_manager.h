// What the drawing service, the compositor and the presenter need of the window manager.
#pragma once

#include "win/user.h"

#include <cstdint>
#include <string>
#include <vector>

// Division of work between the window manager and the drawing service:
// - The window manager keeps every window's update rectangle (InvalidateRect, ValidateRect,
//   GetUpdateRect, UpdateWindow) and synthesises WM_PAINT for a visible window that has one.
// - The drawing service implements BeginPaint, EndPaint, GetDC and ReleaseDC. BeginPaint calls
//   begin_paint_update() to take (and clear) the update rectangle, sends WM_ERASEBKGND itself when
//   the erase flag is set, and draws into the surface that it attached to the window's top-level
//   window with set_window_surface().
// - DefWindowProcW answers WM_ERASEBKGND through the erase handler the drawing service installs
//   (set_erase_handler); without one it answers 0. DefWindowProcW's WM_PAINT calls BeginPaint and
//   EndPaint when the drawing service provides them, else it validates the window.
// - The presenter delivers stylus and key input with deliver_mouse() and deliver_key(); the
//   window manager routes it (capture, hit test, focus), synthesises WM_LBUTTONDBLCLK for classes
//   with CS_DBLCLKS and posts the messages to the windows' threads.
// Every function here may be called from any thread.

namespace platform {

struct WindowInfo {
    HWND hwnd = nullptr;
    HWND parent = nullptr; // null for a top-level window
    HWND owner = nullptr;
    RECT rect {}; // screen coordinates
    bool visible = false; // the window's own WS_VISIBLE
    bool enabled = true;
    DWORD style = 0;
    DWORD ex_style = 0;
    DWORD thread_id = 0;
    std::u16string text;
    std::u16string class_name;
    HBRUSH background = nullptr; // the class's hbrBackground
};

// The top-level windows of this process, in z-order (top first).
std::vector<WindowInfo> process_top_level_windows();
// The children of a window of this process, in z-order (top first); not their children.
std::vector<WindowInfo> child_windows(HWND parent);
// A window of this process; false when it does not exist here.
bool window_info(HWND window, WindowInfo& info);
// The top-level window a window of this process belongs to (itself when it is top-level).
HWND top_level_of(HWND window);
// The window is visible and so are all its ancestors.
bool window_shown(HWND window);
// Grows by one at every change that can alter the picture of the screen: a window shown,
// hidden, moved, sized, raised, created, destroyed, retitled, invalidated, the foreground or the
// cursor changed. The compositor compares it with the value it drew.
uint64_t window_generation();
// Called (on the changing thread, outside the window manager's locks) after each such change.
void set_window_change_listener(void (*listener)());

// The drawing service's per-window slot. The release function runs when the window is destroyed
// (after WM_NCDESTROY) or when another surface replaces it.
void set_window_surface(HWND window, void* surface, void (*release)(void* surface));
void* window_surface(HWND window);

// BeginPaint's part: the window's update rectangle (client coordinates) and whether it asked for
// erasing; the update rectangle is cleared. False when the window has none (rect then empty).
bool begin_paint_update(HWND window, RECT& rect, bool& erase);

typedef LRESULT (*EraseHandler)(HWND window, HDC dc);
void set_erase_handler(EraseHandler handler);
typedef HDC (*BeginPaintFunction)(HWND window, void* paint);
typedef BOOL (*EndPaintFunction)(HWND window, const void* paint);
// Lets DefWindowProcW's WM_PAINT paint through the drawing service (the paint record is a
// PAINTSTRUCT, 64 bytes are enough).
void set_paint_functions(BeginPaintFunction begin, EndPaintFunction end);

// Input from the presenter, in screen coordinates. message: WM_LBUTTONDOWN, WM_LBUTTONUP,
// WM_MOUSEMOVE (WM_LBUTTONDOWN becomes WM_LBUTTONDBLCLK when the class has CS_DBLCLKS and the
// press follows the previous one on the same window within 500 ms and 4 pixels), or
// WM_LBUTTONDBLCLK for the second press of a double tap whatever the interval (a plain press for
// a class without CS_DBLCLKS). Goes to the capture window, else the deepest enabled visible
// window under the point in this process; moves and the lift off every window go to the window
// the press went to. right_button: the press is made with the host's right button (VK_RBUTTON is
// down with it: the hold gesture answers at once). Returns the window that got it (null: none).
HWND deliver_mouse(UINT message, POINT screen_point, WPARAM key_flags, bool right_button);
HWND deliver_mouse(UINT message, POINT screen_point, WPARAM key_flags); // with the left button
// WM_KEYDOWN / WM_KEYUP / WM_CHAR to the focus window of the foreground window's thread (else
// the foreground window) in this process. GetAsyncKeyState follows WM_KEYDOWN and WM_KEYUP at
// once, GetKeyState when the program takes them from its queue.
HWND deliver_key(UINT message, WPARAM virtual_key_or_char, LPARAM flags);

// The capture and focus window of this process (whatever thread), null when none.
HWND process_capture();
HWND process_focus();

// The cursor the program set last is the wait cursor (LoadCursorW(NULL, IDC_WAIT)).
bool wait_cursor_shown();

} // namespace platform
