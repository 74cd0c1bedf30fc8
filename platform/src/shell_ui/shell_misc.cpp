// The shell's small services: the Done button, the tap-and-hold gesture, the input panel and the
// common controls' initialisation.
#include "commctrl/date_controls.h"
#include "core/screen_profile.h"
#include "screen/screen.h"
#include "shell_ui/shell_ui.h"

#include "win/kernel.h"

#include <algorithm>
#include <cstdlib>

using namespace platform;

// Answers programs' calls to the shell and holds the rule by which nested modal loops end.
// ends_inner_loop posts a loop-ending message again before it returns true, so each enclosing loop
// meets it in turn; its caller must then leave its own loop without dispatching the message.
// SHRecognizeGesture depends on this while it pumps messages during a hold. The input panel calls
// report a panel that is permanently off.
bool platform::ends_inner_loop(const MSG& message)
{
    if (message.message == WM_QUIT) {
        // Quitting belongs to the thread and not to a window, so it is renewed with its exit code
        // and not through PostMessageW.
        PostQuitMessage(int(message.wParam));
        return true;
    }
    if (message.message == end_loop_message) {
        PostMessageW(message.hwnd, message.message, message.wParam, message.lParam);
        return true;
    }
    return false;
}

BOOL SHDoneButton(HWND window, DWORD state)
{
    if (!IsWindow(window))
        return FALSE;
    if (state == SHDB_SHOW)
        set_done_button(window, true);
    else if (state == SHDB_HIDE)
        set_done_button(window, false);
    else
        return FALSE;
    return TRUE;
}

DWORD SHRecognizeGesture(SHRGINFO* info)
{
    if (!info || !IsWindow(info->hwndClient))
        return 0;
    const DWORD hold = (info->dwFlags & SHRG_RETURNCMD) ? GN_CONTEXTMENU : 0;
    if (GetKeyState(VK_RBUTTON) & 0x8000)
        return hold; // the second button is a hold at once
    // The finger may drift by a fifth of the unit: 5, 7 or 10 pixels for units of 26, 35 and 52.
    const int slack = std::max(3, shell_unit() / 5);
    const DWORD start = GetTickCount();
    const DWORD delay = (info->dwFlags & SHRG_LONGDELAY) ? 800 : 500;
    for (;;) {
        MSG message;
        // Only peeked at, so the button-up stays queued for the window.
        if (PeekMessageW(&message, info->hwndClient, WM_LBUTTONUP, WM_LBUTTONUP, PM_NOREMOVE))
            return 0; // lifted: a tap, which the window handles itself
        while (PeekMessageW(&message, info->hwndClient, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_NOREMOVE)) {
            const int x = int16_t(LOWORD(message.lParam)), y = int16_t(HIWORD(message.lParam));
            if (std::abs(x - info->ptDown.x) > slack || std::abs(y - info->ptDown.y) > slack)
                return 0;
            // A move within the slack is removed, or the loop would peek at the same one forever;
            // a move beyond it stays queued for the window.
            PeekMessageW(&message, info->hwndClient, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE);
        }
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32.
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= delay)
            return hold;
        // The thread's other messages go on meanwhile.
        bool quit = false;
        // The two ranges leave out the mouse messages, which must stay queued for the tests at the
        // top of the loop.
        while (PeekMessageW(&message, nullptr, 0, WM_MOUSEFIRST - 1, PM_REMOVE)
            || PeekMessageW(&message, nullptr, WM_MOUSELAST + 1, 0xFFFFFFFF, PM_REMOVE)) {
            if (ends_inner_loop(message)) {
                quit = true;
                break;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (quit)
            return 0;
        // Sleeps until input arrives, for at most 20 ms or what is left of the delay: at 490 of
        // 500 ms it waits 10. The return above guarantees that the difference is positive.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, std::min<DWORD>(delay - elapsed, 20), QS_ALLINPUT);
    }
}

BOOL SHSipInfo(UINT action, UINT, void* info, UINT)
{
    if (action == SPI_SETSIPINFO)
        return TRUE;
    if (action != SPI_GETSIPINFO || !info)
        return FALSE;
    auto* sip = static_cast<SIPINFO*>(info);
    const ScreenProfile& screen = screen_profile();
    sip->fdwFlags = SIPF_OFF;
    // The desktop lies between the two bars, and the panel is an empty rectangle on its lower
    // edge. On a 240 by 320 screen with bars of 26, the desktop is rows 26 to 294 and the panel
    // starts and ends at 294.
    sip->rcVisibleDesktop = RECT { 0, screen.bar_height, screen.width, screen.height - screen.bar_height };
    sip->rcSipRect
        = RECT { 0, screen.height - screen.bar_height, screen.width, screen.height - screen.bar_height };
    sip->dwImDataSize = 0;
    sip->pvImData = nullptr;
    return TRUE;
}

BOOL SHSipPreference(HWND, SIPSTATE)
{
    return TRUE; // no input panel on this device
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init)
{
    if (!init)
        return FALSE;
    if (init->dwICC & ICC_DATE_CLASSES) {
        // The static's initialiser registers both date classes once, at the first request for
        // them; other class flags succeed without any action.
        static const bool registered = [] {
            register_month_calendar();
            register_date_picker();
            return true;
        }();
        (void)registered;
    }
    return TRUE;
}
