// Focus, capture and the cursor.
#include "user_test_support.h"

namespace {

using namespace user_test;

TEST_F(WindowTest, FocusAndCaptureNotifyTheWindowsConcerned)
{
    HWND a = make(u"a");
    HWND b = make(u"b");
    // Discards the creation messages, so the comparison below sees focus entries alone.
    g_log.take();
    EXPECT_EQ(SetFocus(a), nullptr);
    EXPECT_EQ(SetFocus(b), a);
    EXPECT_EQ(GetFocus(), b);
    // The first SetFocus has no loser and logs one entry; the second tells a of its loss before b
    // of its gain.
    EXPECT_EQ(g_log.take(), (std::vector<std::string> { "a:setfocus", "a:killfocus", "b:setfocus" }));
    SetCapture(a);
    EXPECT_EQ(SetCapture(b), a);
    EXPECT_EQ(GetCapture(), b);
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), nullptr);
    // Losing capture is what gets logged: a loses it to b, then b loses it on release.
    EXPECT_EQ(g_log.take(), (std::vector<std::string> { "a:capturechanged", "b:capturechanged" }));
    DestroyWindow(b);
    EXPECT_EQ(GetFocus(), nullptr);
    DestroyWindow(a);
}

TEST_F(WindowTest, CursorsReturnThePreviousOne)
{
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
    ASSERT_NE(arrow, nullptr);
    ASSERT_NE(wait, nullptr);
    EXPECT_NE(arrow, wait);
    SetCursor(arrow);
    EXPECT_EQ(SetCursor(wait), arrow);
    EXPECT_EQ(GetCursor(), wait);
    EXPECT_EQ(SetCursor(arrow), wait);
    // Integer resource 1 names no predefined cursor, so loading it fails.
    EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(1)), nullptr);
}

} // namespace
