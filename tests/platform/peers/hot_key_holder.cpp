// A process of the device that registers the application button 4 as a hot key of its window,
// sets the event "hot-key-holder-ready" and ends when the hot key arrives with its id and
// lParam MAKELPARAM(MOD_WIN, VK_APP4) and the event "hot-key-holder-done" is set (exit code 0),
// or after 30 seconds (exit code 10); 2 when the window or the registration failed. It waits for
// "hot-key-holder-done" so that its window, and the registration with it, outlives the key's
// lift, which the registration takes too.
//   hot_key_holder --fresh-device: on a device no program has run on, checks that the shell holds
//   the button (the registration fails, a press reaches nobody) until UnregisterFunc1 takes it;
//   0 when so, else the number of the failed step.
#include "win/kernel.h"
#include "win/sync.h"
#include "win/user.h"

#include <cstring>

namespace platform {
HWND deliver_key(UINT message, WPARAM virtual_key_or_char, LPARAM flags);
} // namespace platform

namespace {

int check_fresh_device(HWND window)
{
    if (RegisterHotKey(window, VK_APP4, MOD_WIN, VK_APP4)
        || GetLastError() != ERROR_HOTKEY_ALREADY_REGISTERED)
        return 3;
    if (platform::deliver_key(WM_KEYDOWN, VK_APP4, 1) != nullptr)
        return 4;
    platform::deliver_key(WM_KEYUP, VK_APP4, LPARAM(0xC0000001));
    MSG msg;
    if (PeekMessageW(&msg, nullptr, WM_KEYDOWN, WM_HOTKEY, PM_REMOVE))
        return 5;
    auto take = reinterpret_cast<UNREGISTERFUNC1PROC>(
        reinterpret_cast<void (*)()>(GetProcAddressW(LoadLibraryW(u"coredll.dll"), u"UnregisterFunc1")));
    if (!take || !take(MOD_WIN, VK_APP4))
        return 6;
    if (!RegisterHotKey(window, VK_APP4, MOD_WIN, VK_APP4))
        return 7;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"HotKeyHolder";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(
        0, u"HotKeyHolder", u"holder", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    if (!window)
        return 2;
    if (argc > 1 && std::strcmp(argv[1], "--fresh-device") == 0)
        return check_fresh_device(window);
    auto take = reinterpret_cast<UNREGISTERFUNC1PROC>(
        reinterpret_cast<void (*)()>(GetProcAddressW(LoadLibraryW(u"coredll.dll"), u"UnregisterFunc1")));
    if (!take || !take(MOD_WIN, VK_APP4) || !RegisterHotKey(window, VK_APP4, MOD_WIN, VK_APP4))
        return 2;
    SetEvent(CreateEventW(nullptr, TRUE, FALSE, u"hot-key-holder-ready"));
    MSG msg;
    for (DWORD start = GetTickCount(); GetTickCount() - start < 30000;) {
        if (PeekMessageW(&msg, window, WM_HOTKEY, WM_HOTKEY, PM_REMOVE)) {
            if (msg.wParam == VK_APP4 && msg.lParam == MAKELPARAM(MOD_WIN, VK_APP4)) {
                HANDLE done = CreateEventW(nullptr, TRUE, FALSE, u"hot-key-holder-done");
                return WaitForSingleObject(done, 30000) == WAIT_OBJECT_0 ? 0 : 10;
            }
        } else {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        }
    }
    return 10;
}
