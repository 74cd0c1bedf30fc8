// The display power manager: the display goes off after the idle interval while the window is in
// front, a key press or tap lights it, and it is never switched with the interval 0 or behind.
#include "app/power_manager.h"

#include "foundation/stopwatch.h"
#include "win/gdi.h"
#include "win/user.h"

#include <gtest/gtest.h>

namespace {

// The tests send WM_TIMER with this id themselves; the same message with idle_timer + 1 must leave
// the display alone.
const uint32_t idle_timer = 77;

HWND make_window(const char16_t* name)
{
    // A class name can be registered only once in a process, and every test makes windows, so the
    // flag lets later calls skip it.
    static bool registered = false;
    if (!registered) {
        WNDCLASSW window_class {};
        window_class.lpfnWndProc = DefWindowProcW;
        window_class.lpszClassName = u"power_manager_test";
        RegisterClassW(&window_class);
        registered = true;
    }
    return CreateWindowExW(0, u"power_manager_test", name, WS_POPUP | WS_VISIBLE, 0, 26, 10, 10, nullptr,
        nullptr, nullptr, nullptr);
}

// Asks the display driver instead of the manager, so the manager's own answer can be checked
// against the device. PowerState starts at 0, which is not VideoPowerOn, so a query that fills in
// nothing reads as off.
bool screen_is_on()
{
    HDC dc = GetDC(nullptr);
    VIDEO_POWER_MANAGEMENT power { sizeof(VIDEO_POWER_MANAGEMENT), 1, 0 };
    ExtEscape(dc, GETPOWERMANAGEMENT, 0, nullptr, sizeof power, reinterpret_cast<LPSTR>(&power));
    ReleaseDC(nullptr, dc);
    return power.PowerState == VideoPowerOn;
}

class PowerManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        window = make_window(u"form");
        ASSERT_NE(window, nullptr);
        SetForegroundWindow(window);
        manager = new PowerManagerImpl(window, idle_timer);
    }
    void TearDown() override
    {
        // The manager goes before the window it was given, and the display is read only after its
        // destructor has run.
        delete manager;
        DestroyWindow(window);
        EXPECT_TRUE(screen_is_on()) << "the destructor lit the display";
    }
    // Ticks until the display goes off or a while has passed; whether it went off.
    bool tick_until_dark(double seconds)
    {
        Stopwatch waited;
        while (waited.elapsed() < seconds) {
            // SendMessageW returns once the message is handled, so the state can be read at once
            // and no message loop is needed.
            SendMessageW(window, WM_TIMER, idle_timer, 0);
            if (!manager->display_is_on())
                return true;
        }
        return false;
    }
    HWND window = nullptr;
    PowerManagerImpl* manager = nullptr;
};

TEST_F(PowerManagerTest, IdleInFrontSwitchesOffAndAKeyOrTapLightsIt)
{
    ASSERT_EQ(GetForegroundWindow(), window);
    manager->set_idle_interval(0.001);
    ASSERT_TRUE(tick_until_dark(10.0));
    EXPECT_FALSE(screen_is_on());
    struct Case {
        UINT message;
    } wakers[] = { { WM_KEYDOWN }, { WM_LBUTTONDOWN } };
    for (const Case& c : wakers) {
        // Each waker starts from a dark display, so the key press cannot make the tap pass.
        manager->set_display_on(false);
        ASSERT_FALSE(manager->is_display_on());
        SendMessageW(window, c.message, 0, 0);
        EXPECT_TRUE(manager->is_display_on()) << c.message;
    }
    SendMessageW(window, WM_TIMER, idle_timer + 1, 0);
    EXPECT_TRUE(manager->is_display_on()) << "another timer is not the idle check";
    // Leaves the display off on purpose: TearDown then proves that the destructor lights it.
    manager->set_display_on(false);
}

TEST_F(PowerManagerTest, NeverWithIntervalZeroOrBehindAnotherWindow)
{
    manager->set_idle_interval(0);
    EXPECT_FALSE(tick_until_dark(0.05));
    HWND other = make_window(u"other");
    ASSERT_NE(other, nullptr);
    SetForegroundWindow(other);
    ASSERT_EQ(GetForegroundWindow(), other);
    manager->set_idle_interval(0.001);
    // The 0.05 seconds of ticks are fifty times the interval of 0.001, so a clock that kept
    // running would switch the display off here.
    EXPECT_FALSE(tick_until_dark(0.05)) << "the idle clock restarts at every tick behind another window";
    DestroyWindow(other);
}

} // namespace
