// A process of the device with the window "PostTarget": it sets the event "post-receiver-ready"
// once the window exists and ends when three WM_USER + 8 have arrived (exit code 0), or after
// 30 seconds with 10 + the number that arrived.
#include "win/kernel.h"
#include "win/sync.h"
#include "win/user.h"

int main()
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"PostTarget";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(
        0, u"PostTarget", u"target", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    if (!window)
        return 2;
    SetEvent(CreateEventW(nullptr, TRUE, FALSE, u"post-receiver-ready"));
    int received = 0;
    MSG msg;
    for (DWORD start = GetTickCount(); received < 3 && GetTickCount() - start < 30000;) {
        if (PeekMessageW(&msg, window, WM_USER + 8, WM_USER + 8, PM_REMOVE))
            ++received;
        else
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    return received == 3 ? 0 : 10 + received;
}
