// Menus and soft keys: the menu bar's buttons, commands, pictures and separators, drop-downs
// filled by the form, pop-up menus at a point, and the item collection.
#include "skin/form.h"
#include "skin/form_impl.h"
#include "skin/menu.h"
#include "skin/skin.h"
#include "skin_fixture.h"
#include "win/commctrl.h"
#include "win/menu.h"

#include <gtest/gtest.h>

using skin_test::compile_skin;
using skin_test::device;

namespace {

// Builds a form with a menu bar from this small skin, adds items to it, and reads the result back
// from the real toolbar control. Input goes in as window messages, and MenuForm records the
// commands and drop-down requests that come out. The fixture creates skin, form and main menu in
// that order, and bar() forces an update before it reads the buttons. Pop-up menus run their own
// modal loop, so a timer feeds them keys.
const char* const g_source = R"(skin "Test"
workarea 240 268
form Menus
  point Size 240 268
end
)";

void register_resources()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const UINT command = 40011;
    const LPCWSTR text = u"Empty";
    // Five ids are registered, which is the number of bars that can exist at once.
    for (UINT id = 117; id <= 121; ++id)
        RegisterResourceMenuBar(id, 1, &command, &text);
    // The strip is 272 / 16 = 17 pictures wide, so valid picture indexes are 0 to 16.
    std::vector<DWORD> strip(272 * 16, 0x00336699);
    RegisterResourceBitmap(115, 272, 16, strip.data());
}

class MenuForm : public Form {
public:
    MenuForm(Skin& skin)
        : Form(nullptr, skin, u"Menus", nullptr)
    {
    }
    bool execute_command(const std::u16string& name) override
    {
        commands.push_back(name);
        return true;
    }
    // Appends without clearing first. The drop-down test opens the menu twice and still counts
    // four entries, which shows that children from the previous opening do not pile up.
    void on_menu_popup(MenuItem& item) override
    {
        popups.push_back(item.id);
        MenuItem open(u"Open", u"&Open");
        MenuItem grey(u"Grey", u"Grey");
        grey.enabled = false;
        grey.separator_after = true;
        MenuItem checked(u"Checked", u"Checked");
        checked.checked = true;
        checked.shortcut = u"Ctrl+K";
        item.children.append(open);
        item.children.append(grey);
        item.children.append(checked);
    }
    std::vector<std::u16string> commands;
    std::vector<std::u16string> popups;
};

// A copy of the toolbar's own record that holds the text as a string, so it stays usable after the
// bar is rebuilt.
struct Button {
    int image, command;
    BYTE style, state;
    std::u16string text;
};

std::vector<Button> buttons_of(HWND bar)
{
    std::vector<Button> out;
    const LRESULT count = SendMessageW(bar, TB_BUTTONCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        TBBUTTON b {};
        SendMessageW(bar, TB_GETBUTTON, WPARAM(i), reinterpret_cast<LPARAM>(&b));
        // iString is read as a pointer to text; null becomes an empty string.
        out.push_back({ b.iBitmap, b.idCommand, b.fsStyle, b.fsState,
            b.iString ? std::u16string(reinterpret_cast<LPCWSTR>(b.iString)) : std::u16string() });
    }
    return out;
}

class MenuTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { compile_skin("menus.skin", g_source); }
    void SetUp() override
    {
        register_resources();
        skin = std::make_unique<Skin>(device("skins/menus.skin"), SkinPair { 240, 320 }, SkinPair { 0, 0 });
        form = std::make_unique<MenuForm>(*skin);
        main_menu = std::make_unique<ControlMenuMain>(*form, u"MenuMain", KIND_NONE);
    }
    // Goes in reverse order of creation, because the items and the main menu were built on the
    // form, and the form on the skin.
    void TearDown() override
    {
        items.clear();
        main_menu.reset();
        form.reset();
        skin.reset();
    }
    // The returned reference stays valid when more items are added, since the vector moves only
    // the owning pointers.
    ControlMenuItem& add(const std::u16string& name, int32_t position, const std::u16string& caption)
    {
        items.push_back(std::make_unique<ControlMenuItem>(*form, name, position, caption, u""));
        return *items.back();
    }
    MenuManagerImplPocket& manager()
    {
        return static_cast<MenuManagerImplPocket&>(form->window().menu_manager());
    }
    // Any message ends with the menu bar's update.
    std::vector<Button> bar()
    {
        // SendMessageW returns after the message is handled, so the bar is up to date when its
        // buttons are read.
        SendMessageW(form->hwnd(), WM_NULL, 0, 0);
        return buttons_of(manager().bar());
    }

    std::unique_ptr<Skin> skin;
    std::unique_ptr<MenuForm> form;
    std::unique_ptr<ControlMenuMain> main_menu;
    std::vector<std::unique_ptr<ControlMenuItem>> items;
};

TEST_F(MenuTest, ButtonsInPriorityOrderWithCommandsFromOneHundred)
{
    // Created out of order on purpose: positions 2, 1, 2 must come out as first, second, also.
    add(u"second", 2, u"Second");
    add(u"first", 1, u"&First");
    add(u"also", 2, u"Also");
    const std::vector<Button> buttons = bar();
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[0].text, u"First"); // the ampersand is not shown
    EXPECT_EQ(buttons[1].text, u"Second");
    EXPECT_EQ(buttons[2].text, u"Also"); // equal positions keep their order of creation
    EXPECT_EQ(buttons[0].command, 100);
    EXPECT_EQ(buttons[0].style, TBSTYLE_AUTOSIZE);
    EXPECT_EQ(buttons[0].image, I_IMAGENONE);

    // Three buttons own the ids 100 to 102, so 99 and 103 are the nearest ids on either side and
    // must run nothing.
    SendMessageW(form->hwnd(), WM_COMMAND, 99, 0);
    SendMessageW(form->hwnd(), WM_COMMAND, 103, 0);
    EXPECT_TRUE(form->commands.empty());
    // 101 is the second button from the left, and the form receives the item's name, not its
    // caption.
    SendMessageW(form->hwnd(), WM_COMMAND, 101, 0);
    EXPECT_EQ(form->commands, std::vector<std::u16string>({ u"second" }));
}

TEST_F(MenuTest, PicturesAndSeparators)
{
    add(u"a", 1, u"A").set_wince_bug_resource_id(3);
    add(u"b", 2, u"").set_wince_bug_resource_id(17);
    items.back()->set_separator(true);
    add(u"c", 3, u"C").set_separator(true);
    const std::vector<Button> buttons = bar();
    ASSERT_EQ(buttons.size(), 4u); // a, b, separator, c: the last gets no separator
    EXPECT_GE(buttons[0].image, 0);
    EXPECT_EQ(buttons[1].image, I_IMAGENONE); // one beyond the strip of 17
    EXPECT_EQ(buttons[1].style, 0); // no text: not autosized
    EXPECT_EQ(buttons[2].style, TBSTYLE_SEP);
    // The separator has command 0 and so does not use up an id.
    EXPECT_EQ(buttons[2].command, 0);
    EXPECT_EQ(buttons[3].text, u"C");
}

TEST_F(MenuTest, HiddenItemsLeaveTheBarAndComeBackInOrder)
{
    add(u"a", 1, u"A");
    ControlMenuItem& b = add(u"b", 2, u"B");
    add(u"c", 3, u"C");
    b.set_visible(false);
    std::vector<Button> buttons = bar();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[1].text, u"C");
    b.set_visible(true);
    buttons = bar();
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[1].text, u"B");
    // A disabled item keeps its place on the bar and only loses the enabled bit, unlike a hidden
    // one.
    b.set_enabled(false);
    buttons = bar();
    EXPECT_EQ(buttons[1].state & TBSTATE_ENABLED, 0);
}

TEST_F(MenuTest, DropDownIsFilledByTheFormEachTimeItOpens)
{
    items.push_back(std::make_unique<ControlMenuPopup>(*form, u"File", 1, u"File", u""));
    const std::vector<Button> buttons = bar();
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0].style, TBSTYLE_DROPDOWN | TBSTYLE_NO_DROPDOWN_ARROW | TBSTYLE_AUTOSIZE);
    TBBUTTON raw {};
    SendMessageW(manager().bar(), TB_GETBUTTON, 0, reinterpret_cast<LPARAM>(&raw));
    // The button carries the handle of its drop-down in dwData, which is the handle the system
    // would pass when opening it.
    HMENU menu = reinterpret_cast<HMENU>(raw.dwData);
    for (int round = 0; round < 2; ++round) {
        // The low word holds the button's command id, 100, and tells the form which drop-down to
        // fill.
        SendMessageW(form->hwnd(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(100, 0));
        EXPECT_EQ(GetMenuItemCount(menu), 4); // three items and the separator after "Grey"
    }
    EXPECT_EQ(form->popups, std::vector<std::u16string>({ u"File", u"File" }));
    // EnableMenuItem and CheckMenuItem return the previous state, so these calls read what the
    // fill had set. Ids go on from the button's 100: Open 101, Grey 102, Checked 103, with none
    // for the separator.
    EXPECT_EQ(EnableMenuItem(menu, 102, MF_GRAYED), DWORD(MF_GRAYED)); // "Grey" is greyed
    EXPECT_EQ(CheckMenuItem(menu, 103, MF_CHECKED), DWORD(MF_CHECKED));
    SendMessageW(form->hwnd(), WM_COMMAND, 101, 0);
    EXPECT_EQ(form->commands, std::vector<std::u16string>({ u"Open" }));
    // An id that is not a drop-down's button does nothing.
    SendMessageW(form->hwnd(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(99, 0));
    EXPECT_EQ(form->popups.size(), 2u);
}

// Keys for the next pop-up; a timer callback has no argument to carry them.
std::vector<WPARAM> g_keys;

VOID CALLBACK send_keys(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND popup = FindWindowW(u"shell_popup_menu", nullptr);
    // The pop-up may not exist yet; the timer keeps running and tries again at the next tick.
    if (!popup)
        return;
    // Stopped before posting, so the keys go in once.
    KillTimer(nullptr, id);
    for (WPARAM key : g_keys)
        PostMessageW(popup, WM_KEYDOWN, key, 1);
}

TEST_F(MenuTest, PopupAtAPointReturnsTheChosenIdOrNothing)
{
    MenuItem context(u"context", u"");
    context.children.append(MenuItem(u"Cut", u"Cut"));
    MenuItem grey(u"Copy", u"Copy");
    grey.enabled = false;
    context.children.append(grey);
    context.children.append(MenuItem(u"Paste", u"Paste").set_owner(main_menu.get()));

    g_keys = { VK_ESCAPE };
    // Must be set before popup(), which does not return until the menu closes; the callback runs
    // from the message loop inside it.
    SetTimer(nullptr, 0, 30, send_keys);
    // Starts as a real pointer, so the null after Escape proves that popup() wrote it.
    Control* owner = main_menu.get();
    EXPECT_EQ(context.popup(*form, { 10, 10 }, &owner), u"");
    EXPECT_EQ(owner, nullptr);

    g_keys = { VK_DOWN, VK_DOWN, VK_RETURN }; // the greyed item is skipped
    SetTimer(nullptr, 0, 30, send_keys);
    EXPECT_EQ(context.popup(*form, { 10, 10 }, &owner), u"Paste");
    EXPECT_EQ(owner, main_menu.get());
}

TEST_F(MenuTest, AtMostFiveMenuBarsExistAtOnce)
{
    // The child process runs the test afresh from the start instead of continuing from a fork of
    // this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::vector<std::unique_ptr<MenuForm>> forms;
            std::vector<std::unique_ptr<ControlMenuMain>> menus;
            for (int i = 0; i < 6; ++i) {
                forms.push_back(std::make_unique<MenuForm>(*skin));
                menus.push_back(std::make_unique<ControlMenuMain>(*forms.back(), u"MenuMain", KIND_NONE));
                // The message makes each form build its bar, and the sixth has no id left.
                SendMessageW(forms.back()->hwnd(), WM_NULL, 0, 0);
            }
            std::exit(7);
        },
        [](int status) { return status != 7 << 8 && WIFEXITED(status); }, "");
    SendMessageW(form->hwnd(), WM_NULL, 0, 0);
    EXPECT_NE(manager().bar(), nullptr);
    // Read while the bar still holds its id, so destroying the form must raise the count by
    // exactly one.
    const size_t free_ids = free_menu_bar_ids();
    main_menu.reset();
    form.reset(); // the bar's id goes back to the pool
    EXPECT_EQ(free_menu_bar_ids(), free_ids + 1);
}

TEST(VBCollection, AppendsAndFindsById)
{
    MenuItem root(u"root", u"");
    root.children.append(MenuItem(u"a", u"A"));
    root.children.append(MenuItem(u"b", u"B"));
    EXPECT_EQ(root.children[u"b"].caption, u"B");
    EXPECT_EQ(root.children.at(0).id, u"a");
    MenuItem copy = root;
    copy.children.at(0).caption = u"changed";
    EXPECT_EQ(root.children.at(0).caption, u"A"); // copying copies the whole tree
    // The address is only compared, never followed.
    root.set_default_owner(reinterpret_cast<Control*>(0x10));
    EXPECT_EQ(root.children.at(1).owner, reinterpret_cast<Control*>(0x10));
}

TEST(VBCollectionDeathTest, MissingIdAndBadPositionAreFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    MenuItem root(u"root", u"");
    // The predicate accepts any status: what counts is that the process ends instead of returning
    // an item.
    EXPECT_EXIT(
        root.children[u"none"], [](int) { return true; }, "");
    EXPECT_EXIT(
        root.children.at(-1), [](int) { return true; }, "");
}

} // namespace
