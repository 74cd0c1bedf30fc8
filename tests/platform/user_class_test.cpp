// Window classes: registration, look-up ignoring case, the built-in class.
#include "user_test_support.h"

namespace {

using namespace user_test;

TEST_F(WindowTest, ClassesRegisterOnceAndMatchIgnoringCase)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"usertestclass";
    // This relies on UserTestClass being registered already: the name differs only in case, so it
    // counts as a duplicate and yields 0.
    EXPECT_EQ(RegisterClassW(&wc), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_ALREADY_EXISTS));
    HWND hwnd = CreateWindowExW(
        0, u"USERTESTCLASS", u"w", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    char16_t name[64];
    // 13 counts the characters of UserTestClass without the terminator, and the name comes back in
    // its registered case.
    EXPECT_EQ(GetClassNameW(hwnd, name, 64), 13);
    EXPECT_EQ(std::u16string(name), u"UserTestClass");
    // Five slots hold four characters plus the terminator.
    EXPECT_EQ(GetClassNameW(hwnd, name, 5), 4) << "cut to the buffer, terminated";
    EXPECT_EQ(std::u16string(name), u"User");
    EXPECT_EQ(
        CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CANNOT_FIND_WND_CLASS));
    // Nothing here registers this name, so success shows that the class is built in.
    EXPECT_NE(CreateWindowExW(0, u"static", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    DestroyWindow(hwnd);
}

} // namespace
