// Composed text from the input method: the focus window's WM_IME_COMPOSITION, the Imm calls that
// read the result, results kept apart in order, and the characters a window that ignores it gets.
#include "win/windows.h"

#include "../../platform/src/presenter/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the windows saw, one entry per WM_IME_COMPOSITION or WM_CHAR.
struct Seen {
    std::vector<std::u16string> results; // read whole, as a form reads it
    std::vector<LONG> lengths; // the byte length asked for first
    std::vector<std::u16string> truncated; // the same result read into a three-byte buffer
    std::vector<LONG> after_release; // the length once the context was released
    std::u16string characters;
};
// Global because a window procedure is a plain function with no access to the fixture. SetUp
// replaces it before each test.
Seen g_seen;

// Reads the same result three times, for its length, into a short buffer and whole, and then
// releases the context. Reading must not use the result up; releasing does. Returning 1 without
// calling DefWindowProcW keeps the text from also arriving as characters.
LRESULT CALLBACK reading_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_IME_COMPOSITION && (lparam & GCS_RESULTSTR)) {
        HIMC context = ImmGetContext(hwnd);
        EXPECT_NE(context, nullptr);
        // A null buffer of length 0 asks for the size in bytes, so three UTF-16 units answer 6.
        const LONG bytes = ImmGetCompositionStringW(context, GCS_RESULTSTR, nullptr, 0);
        g_seen.lengths.push_back(bytes);
        char16_t small[2] = {};
        // Three bytes hold one and a half units, so a return of 2 is expected, and cut / 2 keeps
        // one unit.
        const LONG cut = ImmGetCompositionStringW(context, GCS_RESULTSTR, small, 3);
        g_seen.truncated.emplace_back(small, size_t(cut > 0 ? cut / 2 : 0));
        std::u16string text(size_t(bytes > 0 ? bytes / 2 : 0), u'\0');
        const LONG read = ImmGetCompositionStringW(context, GCS_RESULTSTR, text.data(), DWORD(bytes));
        // Errors are negative. They become an empty string here instead of a huge size_t.
        text.resize(size_t(read > 0 ? read / 2 : 0));
        g_seen.results.push_back(text);
        EXPECT_EQ(ImmGetCompositionStringW(context, GCS_COMPSTR, nullptr, 0), 0) << "nothing being composed";
        EXPECT_TRUE(ImmReleaseContext(hwnd, context));
        // A second context shows what is waiting after the release: 8 bytes during the first
        // message of the two-result test, 0 during the last.
        HIMC again = ImmGetContext(hwnd);
        g_seen.after_release.push_back(ImmGetCompositionStringW(again, GCS_RESULTSTR, nullptr, 0));
        // This release must not use up the waiting result, since the next message still has to
        // read it whole.
        ImmReleaseContext(hwnd, again);
        return 1;
    }
    if (message == WM_CHAR)
        g_seen.characters.push_back(char16_t(wparam));
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

// Leaves the composition to the default handling and keeps the characters it gets.
LRESULT CALLBACK plain_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_CHAR)
        g_seen.characters.push_back(char16_t(wparam));
    // The default handling is what turns the composed result into WM_CHAR messages.
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT CALLBACK passing_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Reads the result, then passes the message on as a form's hook does.
    if (message == WM_IME_COMPOSITION && (lparam & GCS_RESULTSTR)) {
        // The order matters: the result is read and released first, so the default handling finds
        // nothing left to turn into characters.
        LRESULT handled = reading_proc(hwnd, message, wparam, lparam);
        DefWindowProcW(hwnd, message, wparam, lparam);
        return handled;
    }
    return reading_proc(hwnd, message, wparam, lparam);
}

// Runs until the queue is empty, so messages posted during a dispatch, such as characters from the
// default handling, are handled in the same call.
void pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

class ComposedText : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_seen = Seen {};
        // The result of registering is ignored in register_class: from the second test on the
        // classes already exist, and a repeated registration simply fails.
        register_class(u"ImmFrame", DefWindowProcW);
        register_class(u"ImmReader", passing_proc);
        register_class(u"ImmPlain", plain_proc);
        frame = CreateWindowExW(0, u"ImmFrame", u"frame", WS_VISIBLE, 0, 26, 240, 268, nullptr, nullptr,
            GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(frame, nullptr);
        // Composed text goes to the focus window, so the frame comes to the front before a test
        // gives a child the focus.
        SetForegroundWindow(frame);
    }
    void TearDown() override
    {
        DestroyWindow(frame);
        pump();
    }
    static void register_class(const char16_t* name, WNDPROC procedure)
    {
        WNDCLASSW info {};
        info.lpfnWndProc = procedure;
        info.hInstance = GetModuleHandleW(nullptr);
        info.lpszClassName = name;
        RegisterClassW(&info);
    }
    HWND child(const char16_t* class_name)
    {
        return CreateWindowExW(0, class_name, u"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, frame, nullptr,
            GetModuleHandleW(nullptr), nullptr);
    }
    HWND frame = nullptr;
};

TEST_F(ComposedText, TheFocusWindowReadsEachResultInOrder)
{
    HWND reader = child(u"ImmReader");
    ASSERT_NE(reader, nullptr);
    SetFocus(reader);
    // Both results are composed before any message is handled, so they have to queue up without
    // merging.
    platform::compose_text(u"\u65E5\u672C\u8A9E");
    platform::compose_text(u"ab\U0001F600"); // a surrogate pair is two units of one result
    pump();
    ASSERT_EQ(g_seen.results.size(), 2u);
    EXPECT_EQ(g_seen.results[0], u"\u65E5\u672C\u8A9E");
    EXPECT_EQ(g_seen.results[1], u"ab\U0001F600");
    // The first text has 3 units, 6 bytes. The second has a, b and a surrogate pair, 4 units or 8
    // bytes.
    EXPECT_EQ(g_seen.lengths, (std::vector<LONG> { 6, 8 })) << "lengths in bytes";
    EXPECT_EQ(g_seen.truncated[0], u"\u65E5") << "a short buffer gets whole units only";
    EXPECT_EQ(g_seen.truncated[1], u"a");
    EXPECT_EQ(g_seen.after_release, (std::vector<LONG> { 8, 0 }))
        << "a released result is done with; the next one waits";
    EXPECT_TRUE(g_seen.characters.empty()) << "no characters besides the composition";
}

TEST_F(ComposedText, AWindowThatLeavesItToTheDefaultGetsCharacters)
{
    HWND plain = child(u"ImmPlain");
    ASSERT_NE(plain, nullptr);
    SetFocus(plain);
    platform::compose_text(u"xy");
    platform::compose_text(u"z");
    pump();
    EXPECT_EQ(g_seen.characters, u"xyz");
    HIMC context = ImmGetContext(plain);
    // The default handling must use each result up, or the next reader would get old text.
    EXPECT_EQ(ImmGetCompositionStringW(context, GCS_RESULTSTR, nullptr, 0), 0) << "nothing left over";
    ImmReleaseContext(plain, context);
}

TEST_F(ComposedText, BadContextsAndIndexes)
{
    EXPECT_EQ(ImmGetContext(nullptr), nullptr);
    EXPECT_EQ(ImmGetContext(reinterpret_cast<HWND>(0x7FFF0001)), nullptr);
    // An unknown context is an error, which callers can tell from the 0 that means no result.
    EXPECT_EQ(ImmGetCompositionStringW(reinterpret_cast<HIMC>(0x7FFF0001), GCS_RESULTSTR, nullptr, 0),
        IMM_ERROR_GENERAL);
    HIMC context = ImmGetContext(frame);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(ImmGetCompositionStringW(context, GCS_RESULTSTR, nullptr, 0), 0) << "no result yet";
    EXPECT_EQ(ImmGetCompositionStringW(context, 0x0001, nullptr, 0), IMM_ERROR_GENERAL);
    HWND other = child(u"ImmPlain");
    // A release with the wrong window must fail without harming the context, which its own window
    // then releases.
    EXPECT_FALSE(ImmReleaseContext(other, context)) << "another window's context";
    EXPECT_TRUE(ImmReleaseContext(frame, context));
    DestroyWindow(other);
}

} // namespace
