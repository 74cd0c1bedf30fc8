// Windows: creation and destruction, text and window longs, z-order, geometry, showing, finding.
#include "user_test_support.h"

namespace {

using namespace user_test;

// Checks window behaviour by comparing return values, state read back and the messages that
// logging_proc writes to the shared g_log. SetUp registers the class and empties the log; make()
// creates 100x50 windows at the origin, hidden unless WS_VISIBLE is passed. Because take() returns
// the entries and clears them, a call after the setup leaves the next comparison with just the
// messages of the step under test. Tests destroy their windows before ending: a leftover top-level
// window could change the neighbours and matches that the z-order and lookup tests expect.
TEST_F(WindowTest, CreationSendsCreateSizeMove)
{
    HWND hwnd = make(u"a");
    EXPECT_EQ(g_log.take(), (std::vector<std::string> { "a:create", "a:size", "a:move" }));
    RECT r;
    EXPECT_TRUE(GetClientRect(hwnd, &r));
    EXPECT_EQ(r.right, 100);
    EXPECT_EQ(r.bottom, 50);
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_FALSE(IsWindowVisible(hwnd));
    DestroyWindow(hwnd);
    EXPECT_FALSE(IsWindow(hwnd));
}

// Returning -1 from WM_CREATE vetoes the window, so CreateWindowExW gives null; other messages get
// default handling.
LRESULT CALLBACK refusing_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_CREATE)
        return -1;
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

TEST_F(WindowTest, CreateResultMinusOneRefusesTheWindow)
{
    EXPECT_EQ(make_of_class(u"Refusing", refusing_proc), nullptr);
}

TEST_F(WindowTest, DestroyOrderOwnedFirstThenParentBeforeChildrenAndNcDestroyChildrenFirst)
{
    HWND owner = make(u"owner");
    HWND child = make(u"child", WS_CHILD, owner);
    HWND grandchild = make(u"grand", WS_CHILD, child);
    // With WS_POPUP the parent argument makes an owner, while WS_CHILD above makes a true child.
    // The two are torn down differently.
    HWND owned = make(u"owned", WS_POPUP, owner);
    (void)grandchild;
    g_log.take();
    EXPECT_EQ(GetParent(child), owner);
    EXPECT_EQ(GetParent(owned), owner) << "a pop-up's parent is its owner";
    EXPECT_EQ(GetWindow(owned, GW_OWNER), owner);
    EXPECT_TRUE(DestroyWindow(owner));
    // The owned pop-up goes completely first. WM_DESTROY then travels down from owner to
    // grandchild, and WM_NCDESTROY comes back up.
    EXPECT_EQ(g_log.take(),
        (std::vector<std::string> { "owned:destroy", "owned:ncdestroy", "owner:destroy", "child:destroy",
            "grand:destroy", "grand:ncdestroy", "child:ncdestroy", "owner:ncdestroy" }));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(IsWindow(owned));
}

TEST_F(WindowTest, OnlyTheOwningThreadDestroys)
{
    HWND hwnd = make(u"mine");
    std::thread other([&] {
        EXPECT_FALSE(DestroyWindow(hwnd));
        // The last error is kept per thread, so it has to be read inside the lambda.
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    });
    other.join();
    EXPECT_TRUE(IsWindow(hwnd));
    DestroyWindow(hwnd);
}

TEST_F(WindowTest, TextAndWindowLongs)
{
    HWND hwnd = make(u"title");
    EXPECT_EQ(GetWindowTextLengthW(hwnd), 5);
    EXPECT_TRUE(SetWindowTextW(hwnd, u"new title"));
    // Room for three characters and the terminator: "new title" is cut to "new", and the result 3
    // leaves out the terminator.
    char16_t text[4];
    EXPECT_EQ(GetWindowTextW(hwnd, text, 4), 3);
    EXPECT_EQ(std::u16string(text), u"new");
    int value = 5;
    EXPECT_EQ(SetWindowLongW(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(&value)), 0);
    EXPECT_EQ(reinterpret_cast<int*>(GetWindowLongW(hwnd, GWL_USERDATA)), &value) << "pointers survive";
    // Offset 4 lies inside the 8 extra bytes the class reserves; offset 8 is the first one past
    // them.
    EXPECT_EQ(SetWindowLongW(hwnd, 4, 77), 0);
    EXPECT_EQ(GetWindowLongW(hwnd, 4), 77);
    EXPECT_EQ(GetWindowLongW(hwnd, 8), 0) << "beyond cbWndExtra";
    EXPECT_EQ(DWORD(GetWindowLongW(hwnd, GWL_STYLE)) & WS_POPUP, WS_POPUP);
    DestroyWindow(hwnd);
}

WNDPROC g_previous = nullptr;
// Forwards to g_previous, which must already hold the replaced procedure when a message arrives.
// The added 1 proves that both procedures ran.
LRESULT CALLBACK subclass_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_USER + 1)
        return CallWindowProcW(g_previous, hwnd, message, wparam, lparam) + 1;
    return CallWindowProcW(g_previous, hwnd, message, wparam, lparam);
}

TEST_F(WindowTest, SubclassingThroughTheWindowProcedure)
{
    HWND hwnd = make(u"sub");
    g_previous = reinterpret_cast<WNDPROC>(
        SetWindowLongW(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(subclass_proc)));
    EXPECT_EQ(g_previous, logging_proc);
    // logging_proc doubles 10 to 20 and the subclass adds 1; once the old procedure is restored
    // the result is 20 again.
    EXPECT_EQ(SendMessageW(hwnd, WM_USER + 1, 10, 0), 21);
    SetWindowLongW(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous));
    EXPECT_EQ(SendMessageW(hwnd, WM_USER + 1, 10, 0), 20);
    DestroyWindow(hwnd);
}

TEST_F(WindowTest, ZOrderOfTopLevelWindowsAndSiblings)
{
    HWND a = make(u"a");
    HWND b = make(u"b");
    EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), a) << "a new window goes on top";
    // The zero position and size are ignored because of the two SWP flags; without them the window
    // would shrink to nothing.
    SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
    SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), nullptr);
    EXPECT_EQ(GetWindow(b, GW_HWNDLAST), a);
    SetWindowPos(a, b, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), a) << "right below the window given";
    HWND c1 = make(u"c1", WS_CHILD, a);
    HWND c2 = make(u"c2", WS_CHILD, a);
    EXPECT_EQ(GetWindow(a, GW_CHILD), c2);
    EXPECT_EQ(GetWindow(c2, GW_HWNDNEXT), c1);
    SetWindowPos(c2, c1, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(a, GW_CHILD), c1);
    DestroyWindow(a);
    DestroyWindow(b);
}

TEST_F(WindowTest, GeometryOfChildrenFollowsTheParent)
{
    HWND parent = CreateWindowExW(
        0, u"UserTestClass", u"p", WS_POPUP, 10, 20, 200, 100, nullptr, nullptr, nullptr, nullptr);
    HWND child = CreateWindowExW(
        0, u"UserTestClass", u"c", WS_CHILD, 5, 6, 50, 40, parent, nullptr, nullptr, nullptr);
    RECT r;
    // The parent's origin plus the child's offset: 10 + 5 = 15 and 20 + 6 = 26.
    GetWindowRect(child, &r);
    EXPECT_EQ(r.left, 15);
    EXPECT_EQ(r.top, 26);
    g_log.take();
    EXPECT_TRUE(MoveWindow(parent, 30, 40, 200, 100, TRUE));
    // The child keeps its offset within the parent, so it gets no WM_MOVE of its own although its
    // screen position changes.
    EXPECT_EQ(g_log.take(), (std::vector<std::string> { "p:move" }));
    GetWindowRect(child, &r);
    EXPECT_EQ(r.left, 35);
    EXPECT_EQ(r.bottom, 86);
    POINT p { 0, 0 };
    ClientToScreen(child, &p);
    EXPECT_EQ(p.x, 35);
    MoveWindow(child, 5, 6, 60, 40, TRUE);
    EXPECT_EQ(g_log.take(), (std::vector<std::string> { "c:size" }));
    DestroyWindow(parent);
}

TEST_F(WindowTest, ShowHideEnable)
{
    HWND parent = make(u"p");
    HWND child = make(u"c", WS_CHILD | WS_VISIBLE, parent);
    EXPECT_FALSE(IsWindowVisible(child)) << "its parent is hidden";
    // ShowWindow returns whether the window was visible before, not whether the call succeeded.
    EXPECT_FALSE(ShowWindow(parent, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(child));
    EXPECT_EQ(GetForegroundWindow(), parent);
    EXPECT_EQ(GetActiveWindow(), parent);
    EXPECT_TRUE(ShowWindow(parent, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(parent));
    EXPECT_NE(GetForegroundWindow(), parent);
    EXPECT_FALSE(EnableWindow(child, FALSE));
    EXPECT_FALSE(IsWindowEnabled(child));
    EXPECT_TRUE(EnableWindow(child, TRUE)) << "it was disabled";
    DestroyWindow(parent);
}

TEST_F(WindowTest, FindWindowByClassAndTitle)
{
    HWND a = make(u"alpha");
    HWND b = make(u"beta");
    // Class names match regardless of case, unlike titles.
    EXPECT_EQ(FindWindowW(u"usertestclass", u"alpha"), a);
    EXPECT_EQ(FindWindowW(nullptr, u"beta"), b);
    EXPECT_EQ(FindWindowW(u"UserTestClass", nullptr), b) << "the topmost match";
    EXPECT_EQ(FindWindowW(u"UserTestClass", u"ALPHA"), nullptr) << "titles compare exactly";
    DestroyWindow(a);
    DestroyWindow(b);
}

} // namespace
