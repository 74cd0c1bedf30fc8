// Hot keys are the device's: a key that a window of another process registered reaches that
// window from the process in front, and the registration goes with the window.
#include "temp_device.h"
#include "win/files.h"
#include "win/kernel.h"
#include "win/sync.h"
#include "win/user.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace platform {
// Declared by hand, so the signature has to be kept equal to the definition.
HWND deliver_key(UINT message, WPARAM virtual_key_or_char, LPARAM flags);
} // namespace platform

namespace {

// Copies a test program into the device's \Temp folder and returns its path as the device sees it.
// The name is widened byte by byte, so it must be plain ASCII.
std::u16string place_peer(const std::string& name)
{
    GetFileAttributesW(u"\\Temp"); // seeds the device
    std::filesystem::copy_file(std::string(WAVORIUM_TEST_PEERS) + "/platform_" + name,
        test_support::temp_device_root() + "/Temp/" + name + ".exe",
        std::filesystem::copy_options::skip_existing);
    return u"\\Temp\\" + std::u16string(name.begin(), name.end()) + u".exe";
}

TEST(DeviceHotKeys, AKeyHeldByAnotherProcessReachesItsWindow)
{
    // Both events are named, so that another process can open them, and are created before it
    // starts. Manual reset keeps them set once signalled, however late the other side looks.
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"hot-key-holder-ready");
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, u"hot-key-holder-done");
    std::u16string program = place_peer("hot_key_holder");
    std::u16string line;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessW(
        program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
    CloseHandle(pi.hThread);
    // The process is waited for as well: if it ends early, the wait returns at once with index 1
    // and the check fails without using up the 30 seconds.
    HANDLE both[] = { ready, pi.hProcess };
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 30000), WAIT_OBJECT_0);

    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"DeviceHotKeysTest";
    RegisterClassW(&wc);
    HWND form = CreateWindowExW(0, u"DeviceHotKeysTest", u"form", WS_POPUP | WS_VISIBLE, 0, 26, 10, 10,
        nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(RegisterHotKey(form, VK_APP4, MOD_WIN, VK_APP4)) << "the other process holds it";
    platform::deliver_key(WM_KEYDOWN, VK_APP4, 1);
    // The top two bits say that the key was down before and is now being released; the low 1 is
    // the repeat count.
    platform::deliver_key(WM_KEYUP, VK_APP4, LPARAM(0xC0000001));
    MSG msg;
    // A hot key is taken out of ordinary input, so the window in front must not see the press.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_KEYDOWN, WM_KEYUP, PM_REMOVE)) << "no key here";
    SetEvent(done); // the holder may go now that both the press and the lift were delivered
    // Stays 99 if the holder has to be terminated, so the check below fails in that case too.
    DWORD code = 99;
    if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    else
        TerminateProcess(pi.hProcess, 1);
    EXPECT_EQ(code, 0u) << "0: the hot key arrived; 10: it did not; 2: no registration";
    EXPECT_TRUE(RegisterHotKey(form, VK_APP4, MOD_WIN, VK_APP4)) << "the holder's window is gone";
    EXPECT_TRUE(UnregisterHotKey(form, VK_APP4));
    DestroyWindow(form);
    CloseHandle(pi.hProcess);
    CloseHandle(done);
    CloseHandle(ready);
}

TEST(DeviceHotKeys, TheShellHoldsTheButtonsUntilUnregisterFunc1TakesOne)
{
    // A folder of its own gives the program a device that no other test has changed.
    std::string folder = test_support::make_temp_folder("fresh_device");
    std::string command = "WAVORIUM_DEVICE='" + folder
        + "' WAVORIUM_AUDIO=null " WAVORIUM_TEST_PEERS "/platform_hot_key_holder --fresh-device";
    int status = std::system(command.c_str());
    // system() returns a wait status, and WEXITSTATUS has a meaning only after a normal exit.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the step that failed";
}

} // namespace
