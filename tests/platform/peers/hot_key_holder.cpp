// A process of the device that registers the application button 4 as a hot key of its window,
// sets the event "hot-key-holder-ready" and ends when the hot key arrives with its id and
// lParam MAKELPARAM(MOD_WIN, VK_APP4) (exit code 0), or after 30 seconds (exit code 10); 2 when
// the window or the registration failed.
#include "win/kernel.h"
#include "win/sync.h"
#include "win/user.h"

int main()
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"HotKeyHolder";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(
        0, u"HotKeyHolder", u"holder", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    if (!window || !RegisterHotKey(window, VK_APP4, MOD_WIN, VK_APP4))
        return 2;
    SetEvent(CreateEventW(nullptr, TRUE, FALSE, u"hot-key-holder-ready"));
    MSG msg;
    for (DWORD start = GetTickCount(); GetTickCount() - start < 30000;) {
        if (PeekMessageW(&msg, window, WM_HOTKEY, WM_HOTKEY, PM_REMOVE)) {
            if (msg.wParam == VK_APP4 && msg.lParam == MAKELPARAM(MOD_WIN, VK_APP4))
                return 0;
        } else {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        }
    }
    return 10;
}
