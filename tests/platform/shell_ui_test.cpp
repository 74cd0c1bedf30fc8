// The shell's user interface: native menus, pop-up menus and message boxes run modally, the
// program's resources, the menu bar's tool-bar messages, the gesture and the input panel.
#include "win/windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Exercises menus, message boxes, the menu bar, the hold gesture and the input panel on the test's
// own thread. A modal call returns only when somebody answers it, so a test first arms a timer,
// and the modal loop itself runs the timer's callback. The callback finds the open window by its
// class name and posts keys to it. The callbacks read g_class, g_keys and g_outer, so these must
// be set before the timer is armed. Calls that need no answer, such as the menu editing here, are
// checked directly.
TEST(ShellMenus, EditingCallsAndTheirAnswers)
{
    HMENU menu = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    EXPECT_TRUE(AppendMenuW(menu, MF_STRING, 10, u"Ten"));
    EXPECT_TRUE(AppendMenuW(menu, MF_SEPARATOR, 0, nullptr));
    EXPECT_TRUE(AppendMenuW(sub, MF_STRING | MF_CHECKED, 21, u"Twenty-one"));
    EXPECT_TRUE(AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"More"));
    EXPECT_TRUE(InsertMenuW(menu, 0, MF_BYPOSITION | MF_STRING, 5, u"Five"));
    EXPECT_EQ(GetMenuItemCount(menu), 4);
    EXPECT_EQ(EnableMenuItem(menu, 10, MF_GRAYED), DWORD(MF_ENABLED));
    EXPECT_EQ(EnableMenuItem(menu, 10, MF_ENABLED), DWORD(MF_GRAYED));
    EXPECT_EQ(CheckMenuItem(menu, 21, MF_UNCHECKED), DWORD(MF_CHECKED)); // found in the sub-menu
    EXPECT_EQ(EnableMenuItem(menu, 99, MF_GRAYED), DWORD(-1));
    EXPECT_TRUE(DeleteMenu(menu, 0, MF_BYPOSITION));
    EXPECT_FALSE(DeleteMenu(menu, 5, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuItemCount(menu), 3);
    EXPECT_TRUE(DestroyMenu(menu));
    EXPECT_EQ(GetMenuItemCount(sub), -1); // destroyed with the menu that held it
    EXPECT_FALSE(DestroyMenu(menu));
    EXPECT_FALSE(AppendMenuW(menu, MF_STRING, 1, u"x"));
}

// Posted in this order as soon as the window is found.
std::vector<WPARAM> g_keys;
// The class of the window that press looks for.
const char16_t* g_class = u"shell_popup_menu";
// Counts the timer runs in which press found its window.
int g_found = 0;

// Runs at each tick until the window exists. The timer is stopped before the keys are posted, so
// they are sent only once.
VOID CALLBACK press(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND window = FindWindowW(g_class, nullptr);
    if (!window)
        return;
    ++g_found;
    KillTimer(nullptr, id);
    for (WPARAM key : g_keys)
        PostMessageW(window, WM_KEYDOWN, key, 1);
}

// The class is registered once for the whole process. The window fills the space between the bars,
// from row 26 to 26 + 268 = 294, and the caller destroys it.
HWND make_owner()
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSW window_class {};
        window_class.lpfnWndProc = DefWindowProcW;
        window_class.lpszClassName = u"shell_ui_owner";
        RegisterClassW(&window_class);
        registered = true;
    }
    return CreateWindowExW(0, u"shell_ui_owner", u"Owner", WS_POPUP | WS_VISIBLE, 0, 26, 240, 268, nullptr,
        nullptr, nullptr, nullptr);
}

TEST(ShellMenus, TrackPopupMenuReturnsTheChosenCommandOrNothing)
{
    HWND owner = make_owner();
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 1, u"One");
    AppendMenuW(menu, MF_STRING | MF_GRAYED, 2, u"Two");
    AppendMenuW(menu, MF_STRING, 3, u"Three\tCtrl+3");
    g_class = u"shell_popup_menu";
    // The first Down highlights One, the second passes Two and lands on Three, so Return answers
    // 3.
    g_keys = { VK_DOWN, VK_DOWN, VK_RETURN }; // the greyed entry is skipped
    SetTimer(nullptr, 0, 20, press);
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 20, 40, owner, nullptr), 3);
    g_keys = { VK_ESCAPE };
    SetTimer(nullptr, 0, 20, press);
    // With TPM_RETURNCMD a menu that is closed without a choice answers 0.
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 20, 40, owner, nullptr), 0);
    // Without TPM_RETURNCMD the choice reaches the owner as WM_COMMAND.
    g_keys = { VK_DOWN, VK_RETURN };
    SetTimer(nullptr, 0, 20, press);
    EXPECT_TRUE(TrackPopupMenuEx(menu, 0, 20, 40, owner, nullptr));
    MSG message;
    // The command is waiting in the owner's queue after the call, so it was posted and not sent.
    ASSERT_TRUE(PeekMessageW(&message, owner, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(message.wParam, 1u);
    EXPECT_EQ(FindWindowW(u"shell_popup_menu", nullptr), nullptr); // gone after the run
    DestroyMenu(menu);
    DestroyWindow(owner);
}

// The first menu window seen. Each test that uses it sets it to null before arming the timer.
HWND g_outer = nullptr;

// Works in stages over several ticks. The first tick that sees a menu remembers it and posts the
// keys that open the sub-menu. Ticks that still find the same window do nothing, and the first
// other window is taken for the sub-menu.
VOID CALLBACK walk_into_sub_menu(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND top = FindWindowW(u"shell_popup_menu", nullptr);
    if (!top)
        return;
    if (!g_outer) {
        g_outer = top;
        PostMessageW(top, WM_KEYDOWN, VK_DOWN, 1);
        PostMessageW(top, WM_KEYDOWN, VK_RIGHT, 1); // opens the sub-menu
    } else if (top != g_outer) {
        // The timer has to run until the sub-menu is found, so it is stopped here and not in the
        // first stage.
        KillTimer(nullptr, id);
        PostMessageW(top, WM_KEYDOWN, VK_DOWN, 1); // from the first item, highlighted on opening
        PostMessageW(top, WM_KEYDOWN, VK_RETURN, 1);
    }
}

TEST(ShellMenus, AChoiceInASubMenuIsTheAnswer)
{
    HWND owner = make_owner();
    HMENU menu = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    AppendMenuW(sub, MF_STRING, 21, u"Twenty-one");
    AppendMenuW(sub, MF_STRING, 22, u"Twenty-two");
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"More");
    AppendMenuW(menu, MF_STRING, 1, u"One");
    g_outer = nullptr;
    SetTimer(nullptr, 0, 20, walk_into_sub_menu);
    // Opening highlights 21 and Down moves on to 22. An answer of 21 would mean that nothing was
    // highlighted when Down came.
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 20, 40, owner, nullptr), 22);
    EXPECT_EQ(FindWindowW(u"shell_popup_menu", nullptr), nullptr);
    DestroyMenu(menu);
    DestroyWindow(owner);
}

TEST(ShellMenus, RightOnAPlainItemDoesNothing)
{
    HWND owner = make_owner();
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 1, u"One");
    AppendMenuW(menu, MF_STRING, 2, u"Two");
    g_class = u"shell_popup_menu";
    // Down highlights One, Right leaves it, Down goes to Two and Return answers 2. Had Right moved
    // the highlight or closed the menu, the answer would differ.
    g_keys = { VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN };
    SetTimer(nullptr, 0, 20, press);
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 20, 40, owner, nullptr), 2);
    DestroyMenu(menu);
    DestroyWindow(owner);
}

// Goes the same two stages as walk_into_sub_menu but presses Return in the sub-menu without moving
// first, so the answer tells what was highlighted on opening.
VOID CALLBACK enter_in_sub_menu(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND top = FindWindowW(u"shell_popup_menu", nullptr);
    if (!top)
        return;
    if (!g_outer) {
        g_outer = top;
        PostMessageW(top, WM_KEYDOWN, VK_DOWN, 1);
        PostMessageW(top, WM_KEYDOWN, VK_RIGHT, 1);
    } else if (top != g_outer) {
        KillTimer(nullptr, id);
        PostMessageW(top, WM_KEYDOWN, VK_RETURN, 1); // what is highlighted
        // Should nothing be highlighted, both menus close and the answer is 0.
        PostMessageW(top, WM_KEYDOWN, VK_ESCAPE, 1);
        PostMessageW(g_outer, WM_KEYDOWN, VK_ESCAPE, 1);
    }
}

TEST(ShellMenus, ASubMenuOpenedByKeyHighlightsItsFirstEnabledItem)
{
    HWND owner = make_owner();
    HMENU menu = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    // The separator and the greyed entry come before 22, so both must be passed over for the
    // answer to be 22.
    AppendMenuW(sub, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(sub, MF_STRING | MF_GRAYED, 21, u"Twenty-one");
    AppendMenuW(sub, MF_STRING, 22, u"Twenty-two");
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"More");
    g_outer = nullptr;
    SetTimer(nullptr, 0, 20, enter_in_sub_menu);
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 20, 40, owner, nullptr), 22);
    DestroyMenu(menu);
    DestroyWindow(owner);
}

TEST(ShellMenus, OtherMessagesGoOnDuringAPopupMenu)
{
    HWND owner = make_owner();
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 1, u"One");
    // A timer callback is a plain function and its lambda can capture nothing, so the counter is
    // static. It is set to 0 separately because a static keeps its value when the test is
    // repeated.
    static int ticks = 0;
    ticks = 0;
    const UINT_PTR counter = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) { ++ticks; });
    g_class = u"shell_popup_menu";
    g_keys = {};
    // Closes the menu after about 150 ms. At one tick each 10 ms that leaves room for some 15
    // counts, far more than the check below asks for on a slow machine.
    const UINT_PTR closer = SetTimer(nullptr, 0, 150, [](HWND, UINT, UINT_PTR id, DWORD) {
        if (HWND window = FindWindowW(u"shell_popup_menu", nullptr)) {
            KillTimer(nullptr, id);
            PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 1);
        }
    });
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 20, 40, owner, nullptr), 0);
    KillTimer(nullptr, counter);
    // Stops the closing timer also when the menu ended before the timer found it.
    KillTimer(nullptr, closer);
    EXPECT_GT(ticks, 3);
    DestroyMenu(menu);
    DestroyWindow(owner);
}

TEST(ShellMessageBox, EnterClosesItAndItAnswersOk)
{
    HWND owner = make_owner();
    g_class = u"shell_message_box";
    g_keys = { VK_RETURN };
    g_found = 0;
    SetTimer(nullptr, 0, 20, press);
    EXPECT_EQ(MessageBoxW(owner, u"Something happened", u"Caption", MB_OK), IDOK);
    // Exactly one: the box was found, and press stopped its timer then.
    EXPECT_EQ(g_found, 1);
    EXPECT_TRUE(IsWindowEnabled(owner)); // the owner is enabled again
    EXPECT_EQ(FindWindowW(u"shell_message_box", nullptr), nullptr);
    DestroyWindow(owner);
}

TEST(ShellResources, BitmapsIconsAndMenuBarsByNumber)
{
    // One DWORD for each pixel, 34 * 2 = 68 in all.
    std::vector<DWORD> pixels(34 * 2, 0x00123456);
    EXPECT_TRUE(RegisterResourceBitmap(4115, 34, 2, pixels.data()));
    // A bitmap without width is refused.
    EXPECT_FALSE(RegisterResourceBitmap(4116, 0, 2, pixels.data()));
    HBITMAP bitmap = LoadBitmapW(nullptr, MAKEINTRESOURCEW(4115));
    ASSERT_NE(bitmap, nullptr);
    BITMAP info {};
    // GetObjectW answers with the number of bytes it filled in.
    ASSERT_EQ(GetObjectW(bitmap, sizeof info, &info), int(sizeof info));
    EXPECT_EQ(info.bmWidth, 34);
    EXPECT_EQ(info.bmHeight, 2);
    DeleteObject(bitmap);
    EXPECT_EQ(LoadBitmapW(nullptr, MAKEINTRESOURCEW(4117)), nullptr);
    // Null until the icon is registered under this number two lines on.
    EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(4116)), nullptr);
    EXPECT_TRUE(RegisterResourceIcon(4116, 2, 2, pixels.data()));
    EXPECT_NE(LoadIconW(nullptr, MAKEINTRESOURCEW(4116)), nullptr);
}

TEST(ShellMenuBar, ToolBarMessagesAndImageStrips)
{
    HWND owner = make_owner();
    SHMENUBARINFO info {};
    info.cbSize = sizeof info;
    info.hwndParent = owner;
    info.nToolBarId = 4200; // no such resource
    // The same request succeeds below once the resource exists, so the missing number is the only
    // reason for this failure.
    EXPECT_FALSE(SHCreateMenuBar(&info));
    const UINT command = 40011;
    const LPCWSTR text = u"Empty";
    ASSERT_TRUE(RegisterResourceMenuBar(4200, 1, &command, &text));
    ASSERT_TRUE(SHCreateMenuBar(&info));
    HWND bar = info.hwndMB;
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0), 1);
    EXPECT_TRUE(SendMessageW(bar, TB_DELETEBUTTON, 0, 0));
    // The bar's only button is already gone, so there is none at index 0.
    EXPECT_FALSE(SendMessageW(bar, TB_DELETEBUTTON, 0, 0));
    // 48 by 16 pixels hold three images of 16 by 16 side by side.
    std::vector<DWORD> strip(48 * 16, 0x00FF0000);
    RegisterResourceBitmap(4201, 48, 16, strip.data());
    // The answer is the index of the first image added: 0 for an empty bar, 3 for the next strip
    // as three are there already, and -1 for an unknown bitmap.
    EXPECT_EQ(CommandBar_AddBitmap(bar, nullptr, 4201, 3, 16, 16), 0);
    EXPECT_EQ(CommandBar_AddBitmap(bar, nullptr, 4201, 3, 16, 16), 3);
    EXPECT_EQ(CommandBar_AddBitmap(bar, nullptr, 9999, 3, 16, 16), -1);
    std::u16string caption = u"Go";
    TBBUTTON button {};
    button.iBitmap = 1;
    button.idCommand = 100;
    button.fsState = TBSTATE_ENABLED;
    // The text is handed over as a pointer in an integer field, and it is read back below in the
    // same way.
    button.iString = reinterpret_cast<INT_PTR>(caption.c_str());
    EXPECT_TRUE(SendMessageW(bar, TB_INSERTBUTTON, 0, reinterpret_cast<LPARAM>(&button)));
    caption = u"changed"; // the bar keeps its own copy of the text
    TBBUTTON read {};
    EXPECT_TRUE(SendMessageW(bar, TB_GETBUTTON, 0, reinterpret_cast<LPARAM>(&read)));
    EXPECT_EQ(read.idCommand, 100);
    EXPECT_EQ(std::u16string(reinterpret_cast<LPCWSTR>(read.iString)), u"Go");
    EXPECT_TRUE(CommandBar_Destroy(bar));
    EXPECT_FALSE(IsWindow(bar));
    DestroyWindow(owner);
}

TEST(ShellGesture, ALiftedStylusIsNoHold)
{
    HWND owner = make_owner();
    // The lift is in the queue before the gesture is asked for, so the stylus cannot be held.
    PostMessageW(owner, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    SHRGINFO info { sizeof(SHRGINFO), owner, POINT { 5, 5 }, SHRG_RETURNCMD };
    EXPECT_EQ(SHRecognizeGesture(&info), 0u);
    MSG message;
    // The message must be taken out here, or the next call would see the lift again and answer 0.
    EXPECT_TRUE(PeekMessageW(&message, owner, WM_LBUTTONUP, WM_LBUTTONUP, PM_REMOVE)); // left for the window
    const DWORD start = GetTickCount();
    EXPECT_EQ(SHRecognizeGesture(&info), DWORD(GN_CONTEXTMENU));
    // With no stylus message waiting, the call answers only after the holding time has passed. The
    // unsigned difference stays right when the tick count wraps around.
    EXPECT_GE(GetTickCount() - start, 450u);
    // From (5, 5) to (40, 5) is 35 pixels, too far for a hold.
    PostMessageW(owner, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(40, 5)); // moved away
    EXPECT_EQ(SHRecognizeGesture(&info), 0u);
    EXPECT_EQ(SHRecognizeGesture(nullptr), 0u);
    DestroyWindow(owner);
}

// The shell's own modal loops end at a message that ends every loop and leave it in the queue
// for the loop further out: a program's form closed meanwhile must not stay in its modal loop.
TEST(ShellModalLoops, EndAtQuitAndTheLoopEndingMessageAndPostThemAgain)
{
    struct Ending {
        const char* name;
        UINT message;
    };
    const Ending endings[] = { { "the loop-ending message", WM_USER + 33 }, { "WM_QUIT", WM_QUIT } };
    // Lambdas without captures convert to this plain function pointer, which lets one table hold
    // three different modal calls.
    struct Loop {
        const char* name;
        void (*run)(HWND owner);
    };
    const Loop loops[] = {
        { "the hold gesture",
            [](HWND owner) {
                SHRGINFO info { sizeof(SHRGINFO), owner, POINT { 5, 5 }, SHRG_RETURNCMD };
                EXPECT_EQ(SHRecognizeGesture(&info), 0u) << "no hold once the loop is ended";
            } },
        { "a pop-up menu",
            [](HWND owner) {
                HMENU menu = CreatePopupMenu();
                AppendMenuW(menu, MF_STRING, 1, u"One");
                EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 20, 40, owner, nullptr), 0);
                DestroyMenu(menu);
            } },
        { "a message box", [](HWND owner) { MessageBoxW(owner, u"Something happened", u"Caption", MB_OK); } },
    };
    // Two endings and three loops give six rounds, each with an owner window of its own.
    for (const Ending& ending : endings) {
        for (const Loop& loop : loops) {
            SCOPED_TRACE(std::string(loop.name) + " and " + ending.name);
            HWND owner = make_owner();
            // Should the loop go on, Escape ends it after a while, and the test fails.
            const UINT_PTR rescue = SetTimer(nullptr, 0, 3000, [](HWND, UINT, UINT_PTR, DWORD) {
                for (const char16_t* name : { u"shell_popup_menu", u"shell_message_box" })
                    if (HWND window = FindWindowW(name, nullptr))
                        PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 1);
            });
            // The ending is posted before the loop starts, so the loop meets it in the queue. Both
            // kinds carry 7 as wParam, which lets one check below serve for both.
            if (ending.message == WM_QUIT)
                PostQuitMessage(7);
            else
                PostMessageW(owner, ending.message, 7, 8);
            loop.run(owner);
            KillTimer(nullptr, rescue);
            EXPECT_EQ(FindWindowW(u"shell_popup_menu", nullptr), nullptr);
            EXPECT_EQ(FindWindowW(u"shell_message_box", nullptr), nullptr);
            MSG message {};
            // No window is given because WM_QUIT belongs to the thread and not to a window.
            // Removing the message also keeps it from ending the next round's loop.
            ASSERT_TRUE(PeekMessageW(&message, nullptr, ending.message, ending.message, PM_REMOVE))
                << "posted again";
            EXPECT_EQ(message.wParam, 7u);
            // The window message must come back complete, with its window and both parameters;
            // WM_QUIT has only the exit code to compare.
            if (ending.message != WM_QUIT) {
                EXPECT_EQ(message.hwnd, owner);
                EXPECT_EQ(message.lParam, 8);
            }
            DestroyWindow(owner);
        }
    }
}

TEST(ShellInputPanel, TheDesktopHasNone)
{
    SIPINFO sip {};
    sip.cbSize = sizeof sip;
    ASSERT_TRUE(SHSipInfo(SPI_GETSIPINFO, 0, &sip, 0));
    EXPECT_EQ(sip.fdwFlags & SIPF_ON, 0u);
    // The visible area lies between the two bars of 26 rows: 26 to 294 on a screen 320 high.
    EXPECT_EQ(sip.rcVisibleDesktop.top, 26);
    EXPECT_EQ(sip.rcVisibleDesktop.bottom, 320 - 26);
    // Asking for the panel succeeds although there is none to show.
    EXPECT_TRUE(SHSipPreference(nullptr, SIP_UP));
    // Without a window there is nothing that could carry the button.
    EXPECT_FALSE(SHDoneButton(nullptr, SHDB_SHOW));
    INITCOMMONCONTROLSEX init { sizeof init, ICC_DATE_CLASSES };
    EXPECT_TRUE(InitCommonControlsEx(&init));
}

} // namespace
