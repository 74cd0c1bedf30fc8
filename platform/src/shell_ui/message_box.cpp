// MessageBoxW: a small box in the shell's look with a caption, the text and an OK button, run
// modally while the thread's other messages go on.
#include "core/screen_profile.h"
#include "shell_ui/shell_ui.h"

#include <algorithm>
#include <mutex>

namespace platform {

namespace {

// Runs the box as a nested message loop around a BoxState that lives on the caller's stack.
// MessageBoxW sizes the box from the measured text, creates the window, stores a pointer to the
// state in its user data and pumps messages until done is set. box_proc turns input into changes
// of pressed and done, and paint_box draws from the same state. The rectangle ok is worked out
// once, in client coordinates, and serves both drawing and hit testing. The pointer has to be
// cleared before the state goes out of scope.
struct BoxState {
    std::u16string caption;
    std::u16string text;
    RECT ok {};
    bool pressed = false;
    bool done = false;
};

HFONT box_font(bool bold)
{
    // Scales with the bar height but stays readable: units of 26, 35 and 52 give 12, 16 and 24
    // pixels, and no unit gives less than 10.
    return shell_font(std::max(10, shell_unit() * 12 / 26), bold);
}

void paint_box(HWND window, HDC dc, const BoxState& state)
{
    RECT client {};
    GetClientRect(window, &client);
    const int unit = shell_unit();
    // Must stay the same formula as in MessageBoxW, which wraps and measures the text with this
    // padding; otherwise the text would wrap differently from its measured height.
    const int pad = std::max(4, unit * 6 / 26);
    shell_fill(dc, client, RGB(255, 255, 255));
    shell_fill(dc, RECT { 0, 0, client.right, unit }, RGB(0x1F, 0x3F, 0x7F));
    shell_text(dc, RECT { pad, 0, client.right - pad, unit }, state.caption, box_font(true),
        RGB(255, 255, 255), DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    shell_text(dc, RECT { pad, unit + pad, client.right - pad, state.ok.top - pad }, state.text,
        box_font(false), RGB(0, 0, 0), DT_LEFT | DT_WORDBREAK);
    shell_fill(dc, state.ok, state.pressed ? RGB(0x1F, 0x3F, 0x7F) : RGB(0xD8, 0xD8, 0xD8));
    shell_text(dc, state.ok, u"OK", box_font(true), state.pressed ? RGB(255, 255, 255) : RGB(0, 0, 0),
        DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The one-pixel frame comes last because the white ground and the caption strip both reach the
    // window's edges and would cover it.
    shell_fill(dc, RECT { 0, 0, client.right, 1 }, RGB(0, 0, 0));
    shell_fill(dc, RECT { 0, client.bottom - 1, client.right, client.bottom }, RGB(0, 0, 0));
    shell_fill(dc, RECT { 0, 0, 1, client.bottom }, RGB(0, 0, 0));
    shell_fill(dc, RECT { client.right - 1, 0, client.right, client.bottom }, RGB(0, 0, 0));
}

bool inside(const RECT& r, POINT p)
{
    // Right and bottom are exclusive, as in FillRect, so exactly the painted pixels of the button
    // react.
    return p.x >= r.left && p.y >= r.top && p.x < r.right && p.y < r.bottom;
}

LRESULT CALLBACK box_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    auto* state = reinterpret_cast<BoxState*>(GetWindowLongW(window, GWL_USERDATA));
    // Messages that arrive while the window is being created, or after MessageBoxW has cleared the
    // pointer, have no state and get default handling.
    if (!state)
        return DefWindowProcW(window, message, wparam, lparam);
    // The casts keep the sign, so a point left of or above the client area stays negative instead
    // of becoming a large positive number.
    const POINT p { int16_t(LOWORD(lparam)), int16_t(HIWORD(lparam)) };
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        if (dc)
            paint_box(window, dc, *state);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        // Claims the erasing as done, since paint_box fills the whole client area itself.
        return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        state->pressed = inside(state->ok, p);
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_LBUTTONUP:
        // A press counts only if it both began and ended on the button; sliding off before lifting
        // cancels it.
        if (state->pressed && inside(state->ok, p))
            state->done = true;
        state->pressed = false;
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_KEYDOWN:
        if (wparam == VK_RETURN || wparam == VK_ESCAPE || wparam == VK_SPACE)
            state->done = true;
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

const char16_t g_box_class[] = u"shell_message_box";

} // namespace

} // namespace platform

using namespace platform;

// The type flags are ignored. Returns 0 if the window could not be created, otherwise IDOK, even
// when a loop-ending message closed the box.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT)
{
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSW window_class {};
        window_class.lpfnWndProc = box_proc;
        window_class.lpszClassName = g_box_class;
        RegisterClassW(&window_class);
    });
    BoxState state;
    state.caption = caption ? caption : u"";
    state.text = text ? text : u"";
    const ScreenProfile& screen = screen_profile();
    const int unit = shell_unit();
    const int pad = std::max(4, unit * 6 / 26);
    const int width = screen.width - 2 * pad;
    // The text's height when wrapped into the box.
    HDC measure = GetDC(nullptr);
    HGDIOBJ previous = SelectObject(measure, box_font(false));
    // The same width as paint_box gives the text; DT_CALCRECT then sets the bottom to the wrapped
    // height without drawing.
    RECT text_box { 0, 0, width - 2 * pad, 0 };
    DrawTextW(measure, state.text.c_str(), int(state.text.size()), &text_box,
        DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(measure, previous);
    ReleaseDC(nullptr, measure);
    const int area = screen.height - 2 * screen.bar_height;
    // Caption strip, gap, text, gap, button, gap. With unit 26, pad 6 and 40 pixels of text this
    // is 110; paint_box then has rows 32 to 72 for the text, exactly 40. Longer text is cut off
    // once the box fills the area between the bars.
    const int height = std::min(area, unit + pad + int(text_box.bottom) + pad + unit + pad);
    const int button_width = unit * 3;
    state.ok = RECT { width - pad - button_width, height - pad - unit, width - pad, height - pad };
    const int top = screen.bar_height + (area - height) / 2;
    HWND previous_focus = GetFocus();
    HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, g_box_class, state.caption.c_str(),
        WS_POPUP, pad, top, width, height, owner, nullptr, nullptr, nullptr);
    if (!window)
        return 0;
    SetWindowLongW(window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(&state));
    // Remembered so that an owner that was already disabled is not enabled on the way out.
    const bool owner_enabled = owner && IsWindowEnabled(owner);
    if (owner_enabled)
        EnableWindow(owner, FALSE);
    ShowWindow(window, SW_SHOWNA);
    SetFocus(window);
    MSG message;
    while (!state.done) {
        // No window filter, so the thread's other windows keep working. The -1 test comes first
        // because a failed call leaves no message to examine, and WM_QUIT is caught by
        // ends_inner_loop, which posts it again for the outer loop.
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == -1 || ends_inner_loop(message))
            break;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // Detached before DestroyWindow, so that messages sent during destruction no longer reach the
    // state.
    SetWindowLongW(window, GWL_USERDATA, 0);
    // The loop dispatched other windows' messages, which may have destroyed the owner; the same
    // holds for the earlier focus window below.
    if (owner_enabled && IsWindow(owner))
        EnableWindow(owner, TRUE);
    DestroyWindow(window);
    if (previous_focus && IsWindow(previous_focus))
        SetFocus(previous_focus);
    return IDOK;
}
