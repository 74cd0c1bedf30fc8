// Hot keys and the application buttons: RegisterHotKey routes a key to its window as WM_HOTKEY,
// coredll's UnregisterFunc1 takes a key from whoever holds it, and the display's power escapes.
#include "user_test_support.h"
#include "win/gdi.h"

namespace platform {
// In these tests the flags take the layout of a key message's lParam: 1 is a first press, and
// 0xC0000001 is a release, whose two top bits say the key was down and is now going up.
HWND deliver_key(UINT message, WPARAM virtual_key_or_char, LPARAM flags);
bool screen_compose();
std::vector<uint32_t> screen_snapshot(int& width, int& height);
} // namespace platform

namespace {

using namespace user_test;

// Two windows share one rectangle, but only form is visible. Plain keys therefore go to form, and
// a message that reaches the hidden other can only come from its registration.
class HotKeys : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        form = CreateWindowExW(0, u"UserTestClass", u"form", WS_POPUP | WS_VISIBLE, 0, 26, 100, 80, nullptr,
            nullptr, nullptr, nullptr);
        other = CreateWindowExW(
            0, u"UserTestClass", u"other", WS_POPUP, 0, 26, 100, 80, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(form && other);
        // The shell holds the buttons until they are taken from it.
        for (UINT key = VK_APP1; key <= VK_APP5; ++key)
            unregister_func1()(MOD_WIN, key);
        // Creating the windows may queue messages. They are cleared here so that press reports
        // only what its own key caused.
        drain();
    }
    void TearDown() override
    {
        // The button tests use the key code as the hot key id (0xC3 is VK_APP3), so this loop
        // finds what they registered even if an ASSERT ended the test early. Ids that were never
        // registered just make the call fail, and that result is ignored.
        for (UINT key = VK_APP1; key <= VK_APP5; ++key) {
            UnregisterHotKey(form, int(key));
            UnregisterHotKey(other, int(key));
        }
        DestroyWindow(form);
        DestroyWindow(other);
        drain();
    }
    // PeekMessageW returns at once when the queue is empty, so this cannot block. Nothing calls
    // TranslateMessage, so keys produce no WM_CHAR here.
    void drain()
    {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
    // Presses and releases the key; the messages of it that reached the queue, as text.
    std::vector<std::string> press(UINT key)
    {
        // Both halves of the keystroke go in before the queue is read, so one call shows whether a
        // release added a message of its own.
        platform::deliver_key(WM_KEYDOWN, key, 1);
        platform::deliver_key(WM_KEYUP, key, LPARAM(0xC0000001));
        std::vector<std::string> seen;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // WM_HOTKEY carries the id in wParam, the modifiers in the low word of lParam and the
            // key in the high word. "other:hotkey 195 8 195" is thus id 0xC3, MOD_WIN and VK_APP3.
            if (msg.message == WM_HOTKEY)
                seen.push_back(name_of(msg.hwnd) + ":hotkey " + std::to_string(msg.wParam) + " "
                    + std::to_string(LOWORD(msg.lParam)) + " " + std::to_string(HIWORD(msg.lParam)));
            else if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP)
                seen.push_back(name_of(msg.hwnd) + (msg.message == WM_KEYDOWN ? ":down " : ":up ")
                    + std::to_string(msg.wParam));
            DispatchMessageW(&msg);
        }
        return seen;
    }
    // The function is found by name at run time. The cast goes through void (*)() because
    // compilers accept that type as a neutral step between unlike function types.
    UNREGISTERFUNC1PROC unregister_func1()
    {
        return reinterpret_cast<UNREGISTERFUNC1PROC>(
            reinterpret_cast<void (*)()>(GetProcAddressW(LoadLibraryW(u"coredll.dll"), u"UnregisterFunc1")));
    }
    HWND form = nullptr, other = nullptr;
};

TEST_F(HotKeys, ARegisteredButtonReachesItsWindowAsOneHotKeyAndNoKeys)
{
    // The plain key entries below name form, which holds only while form is in front.
    ASSERT_EQ(GetForegroundWindow(), form);
    EXPECT_EQ(press(VK_APP3), (std::vector<std::string> { "form:down 195", "form:up 195" }))
        << "unregistered, the button is a plain key";
    ASSERT_TRUE(RegisterHotKey(other, 0xC3, MOD_WIN, VK_APP3));
    EXPECT_EQ(press(VK_APP3), (std::vector<std::string> { "other:hotkey 195 8 195" }))
        << "to the registering window, also when another window is in front";
    // A registration covers one key: VK_APP1 still arrives as a plain key while VK_APP3 is taken.
    EXPECT_EQ(press(VK_APP1), (std::vector<std::string> { "form:down 193", "form:up 193" }));
    EXPECT_TRUE(UnregisterHotKey(other, 0xC3));
    EXPECT_EQ(press(VK_APP3), (std::vector<std::string> { "form:down 195", "form:up 195" }));
}

TEST_F(HotKeys, RegistrationErrors)
{
    EXPECT_FALSE(RegisterHotKey(nullptr, 1, MOD_WIN, VK_APP1));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
    ASSERT_TRUE(RegisterHotKey(form, 0xC1, MOD_WIN, VK_APP1));
    EXPECT_TRUE(RegisterHotKey(form, 0xC1, MOD_WIN, VK_APP1)) << "the same registration again";
    // The clash is over the modifier and key. The id belongs to the window, which is why other
    // cannot unregister 0xC1 although form holds that same id.
    EXPECT_FALSE(RegisterHotKey(other, 0xC1, MOD_WIN, VK_APP1)) << "a key another window holds";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_HOTKEY_ALREADY_REGISTERED));
    EXPECT_FALSE(UnregisterHotKey(other, 0xC1));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_HOTKEY_NOT_REGISTERED));
    // The refused calls above must leave form's registration as it was.
    EXPECT_EQ(press(VK_APP1), (std::vector<std::string> { "form:hotkey 193 8 193" }));
}

TEST_F(HotKeys, UnregisterFunc1TakesTheKeyFromItsHolder)
{
    UNREGISTERFUNC1PROC take = unregister_func1();
    ASSERT_NE(take, nullptr);
    ASSERT_TRUE(RegisterHotKey(other, 0xC2, MOD_WIN, VK_APP2));
    // Shows that form cannot get the key while other holds it, so its success further down is owed
    // to the call in between.
    ASSERT_FALSE(RegisterHotKey(form, 0xC2, MOD_WIN, VK_APP2));
    EXPECT_TRUE(take(MOD_WIN, VK_APP2));
    // Success for a free key is what lets SetUp make this call for all five buttons without
    // knowing their state.
    EXPECT_TRUE(take(MOD_WIN, VK_APP2)) << "a key nobody holds";
    EXPECT_FALSE(UnregisterHotKey(other, 0xC2)) << "the holder lost it";
    ASSERT_TRUE(RegisterHotKey(form, 0xC2, MOD_WIN, VK_APP2));
    EXPECT_EQ(press(VK_APP2), (std::vector<std::string> { "form:hotkey 194 8 194" }));
}

TEST_F(HotKeys, AModifiedHotKeyNeedsItsModifierHeld)
{
    ASSERT_TRUE(RegisterHotKey(form, 7, MOD_CONTROL, 'K'));
    EXPECT_EQ(press('K'), (std::vector<std::string> { "form:down 75", "form:up 75" }));
    // Control is delivered apart from press and its own messages are drained, so the next list
    // holds only what 'K' caused. The 2 in that list is MOD_CONTROL.
    platform::deliver_key(WM_KEYDOWN, VK_CONTROL, 1);
    drain();
    EXPECT_EQ(press('K'), (std::vector<std::string> { "form:hotkey 7 2 75" }));
    // Without this release the modifier would still count as held in later tests.
    platform::deliver_key(WM_KEYUP, VK_CONTROL, LPARAM(0xC0000001));
    drain();
    // Id 7 lies outside the ids TearDown goes through, so it is given back here.
    UnregisterHotKey(form, 7);
}

TEST(DisplayPower, TheEscapesSwitchTheDisplayAndReadItBack)
{
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    DWORD escape = SETPOWERMANAGEMENT;
    // QUERYESCSUPPORT takes the number of another escape as its four input bytes. A positive
    // answer means supported and 0 means unknown.
    EXPECT_GT(ExtEscape(screen, QUERYESCSUPPORT, 4, reinterpret_cast<LPCSTR>(&escape), 0, nullptr), 0);
    escape = GETPOWERMANAGEMENT;
    EXPECT_GT(ExtEscape(screen, QUERYESCSUPPORT, 4, reinterpret_cast<LPCSTR>(&escape), 0, nullptr), 0);
    escape = 6149;
    EXPECT_EQ(ExtEscape(screen, QUERYESCSUPPORT, 4, reinterpret_cast<LPCSTR>(&escape), 0, nullptr), 0);
    auto state = [&] {
        // The state starts at 0, so the value returned is the one the escape wrote.
        VIDEO_POWER_MANAGEMENT out { sizeof(VIDEO_POWER_MANAGEMENT), 1, 0 };
        EXPECT_GT(
            ExtEscape(screen, GETPOWERMANAGEMENT, 0, nullptr, sizeof out, reinterpret_cast<LPSTR>(&out)), 0);
        return out.PowerState;
    };
    // Hands back the raw result: positive when the state was taken, negative when the escape is
    // known but the state is refused.
    auto set = [&](ULONG power) {
        VIDEO_POWER_MANAGEMENT in { sizeof(VIDEO_POWER_MANAGEMENT), 1, power };
        return ExtEscape(screen, SETPOWERMANAGEMENT, sizeof in, reinterpret_cast<LPCSTR>(&in), 0, nullptr);
    };
    // The screen is composed before the snapshot so that the pixels reflect the latest power
    // state. A count of 0 means every pixel is black.
    auto lit_pixels = [] {
        platform::screen_compose();
        int width = 0, height = 0;
        size_t lit = 0;
        for (uint32_t pixel : platform::screen_snapshot(width, height))
            lit += pixel != 0;
        return lit;
    };
    EXPECT_EQ(state(), ULONG(VideoPowerOn));
    EXPECT_GT(lit_pixels(), 0u) << "the lit screen shows its bars";
    EXPECT_GT(set(VideoPowerOff), 0);
    EXPECT_EQ(state(), ULONG(VideoPowerOff));
    EXPECT_EQ(lit_pixels(), 0u) << "a dark display shows black";
    EXPECT_LT(set(9), 0) << "no such state";
    // A refused state must leave the previous one in force.
    EXPECT_EQ(state(), ULONG(VideoPowerOff));
    EXPECT_GT(set(VideoPowerOn), 0);
    EXPECT_EQ(state(), ULONG(VideoPowerOn));
    EXPECT_GT(lit_pixels(), 0u);
    ReleaseDC(nullptr, screen);
}

TEST(IdleTimer, EveryResetIsCounted)
{
    // The counter may already have moved in this process, so only the difference is checked.
    DWORD before = platform_idle_timer_resets();
    SystemIdleTimerReset();
    SystemIdleTimerReset();
    EXPECT_EQ(platform_idle_timer_resets(), before + 2);
}

} // namespace
