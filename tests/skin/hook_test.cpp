// Window hooks: the chain runs newest first, a cleared pass-on flag skips the window's own
// procedure, and WM_DESTROY detaches every hook.
#include "skin/window_hook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Windows made by make_window get Hook objects attached, and WM_USER + 7 or a destroy is then sent
// through them. The hooks and own_procedure append to this one shared list, so a test that reads
// it clears it after attaching and just before the message it measures. Return values are checked
// beside the order, since the number shows whose answer won.
std::vector<std::string> g_calls;

LRESULT CALLBACK own_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_USER + 7) {
        g_calls.push_back("own");
        return 5;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

class Hook : public WindowHook {
public:
    Hook(std::string name, bool consume, LRESULT answer)
        : m_name(std::move(name))
        , m_consume(consume)
        , m_answer(answer)
    {
    }
    LRESULT on_message(UINT message, WPARAM, LPARAM, bool& pass_on) override
    {
        if (message == WM_DESTROY)
            g_calls.push_back(m_name + " destroy");
        // Other messages leave pass_on alone, so the window's own procedure still handles creation
        // and destruction.
        if (message != WM_USER + 7)
            return 0;
        g_calls.push_back(m_name);
        if (m_consume)
            pass_on = false;
        return m_answer;
    }

private:
    std::string m_name;
    bool m_consume;
    LRESULT m_answer;
};

HWND make_window()
{
    // A class name can be registered once per process, and the tests share this one.
    static bool registered = false;
    if (!registered) {
        WNDCLASSW window_class {};
        window_class.lpfnWndProc = own_procedure;
        window_class.lpszClassName = u"hook_test";
        RegisterClassW(&window_class);
        registered = true;
    }
    return CreateWindowExW(0, u"hook_test", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

TEST(WindowHook, NewestFirstThenTheOwnProcedure)
{
    HWND window = make_window();
    Hook first("first", false, 1), second("second", false, 2);
    first.attach(window);
    second.attach(window);
    g_calls.clear();
    // Both hooks answer, with 2 and 1, but neither clears pass_on, so the 5 of own_procedure wins.
    EXPECT_EQ(SendMessageW(window, WM_USER + 7, 0, 0), 5);
    EXPECT_EQ(g_calls, std::vector<std::string>({ "second", "first", "own" }));
    second.detach();
    first.detach();
    // With the last hook gone the window has its original procedure back.
    EXPECT_EQ(GetWindowLongW(window, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(&own_procedure));
    DestroyWindow(window);
}

TEST(WindowHook, AConsumingHookSkipsTheOwnProcedureButNotOlderHooks)
{
    HWND window = make_window();
    Hook older("older", true, 11), middle("middle", false, 0), newer("newer", true, 22);
    older.attach(window);
    middle.attach(window);
    newer.attach(window);
    g_calls.clear();
    // Every hook runs; the last one called that consumed it gives the answer.
    EXPECT_EQ(SendMessageW(window, WM_USER + 7, 0, 0), 11);
    EXPECT_EQ(g_calls, std::vector<std::string>({ "newer", "middle", "older" }));
    DestroyWindow(window);
}

TEST(WindowHook, DestroyDetachesEveryHook)
{
    HWND window = make_window();
    // Counts are compared with this baseline, not with fixed numbers.
    const size_t before = hooked_window_count();
    Hook a("a", false, 0), b("b", false, 0);
    a.attach(window);
    b.attach(window);
    // Two hooks on one window make one entry.
    EXPECT_EQ(hooked_window_count(), before + 1);
    g_calls.clear();
    DestroyWindow(window);
    EXPECT_EQ(g_calls, std::vector<std::string>({ "b destroy", "a destroy" }));
    EXPECT_EQ(a.window(), nullptr);
    EXPECT_EQ(b.window(), nullptr);
    EXPECT_EQ(hooked_window_count(), before);
}

TEST(WindowHook, AWindowWithoutAnEntryAnswersZero)
{
    // This handle was never hooked, so there is no older procedure to call.
    EXPECT_EQ(hook_window_proc(reinterpret_cast<HWND>(0x1234), WM_USER + 7, 0, 0), 0);
}

} // namespace
