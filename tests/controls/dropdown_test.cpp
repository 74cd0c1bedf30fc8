// Drop-downs and combos: where the pop-up opens, the nested loop and what ends it, one selection
// change per opening that changed the choice, selection by program, and clicks of the parts.
#include "controls/control_dropdown.h"
#include "event_form.h"
#include "foundation/application.h"
#include "skin/form_impl.h"
#include "skin/key_codes.h"

#include <functional>

using namespace controls_test;

namespace {

// Opens combos, lets their nested message loop run to its end and checks the choice, the text and
// the events that are left. A click on the button returns only after the pop-up has closed, so a
// test cannot act on it from outside: StagedCombo hands the new pop-up to a step of the test,
// which usually posts the messages that will end the loop. A step that ends nothing would leave
// the test waiting. The form's take() returns the journal and empties it, so tests call it before
// the action they measure.
const char* const g_source = R"(skin "Test"
workarea 240 268
font small "9 0 0 0 Tahoma"
form Drops
  point Size 240 268
  control combo Combo
    point Position 10 10
    point Size 100 20
    string ButtonKind "DropButton"
    int ButtonWidth 20
    point DropdownSize 0 60
    string DropdownForm "Popup"
    string EditKind "DropText"
    string ListKind "DropList"
  end
  control low Combo
    point Position 10 240
    point Size 100 20
    string ButtonKind "DropButton"
    point DropdownSize 80 60
    string DropdownForm "Popup"
  end
  control tall Combo
    point Position 10 100
    point Size 100 20
    string ButtonKind "DropButton"
    point DropdownSize 50 200
    string DropdownForm "Popup"
  end
end
form Popup
  point Size 100 60
end
section DropButton
  string Action "NOTHING"
end
section DropText
  font Normal small
end
section DropList
  point Size 100 60
  string AnchorX "BOTH_SIDE"
  string AnchorY "BOTH_SIDE"
  int ItemHeight 20
end
)";

// A combo that runs a step inside its open pop-up (posted messages, calls) before the loop.
template <typename Base> class StagedCombo : public Base {
public:
    using Base::Base;
    std::function<void(FormDropdown&)> stage;
    // No pop-up opens at -1, -1, so a combo that never opened cannot pass for one that did.
    SkinPair opened_at { -1, -1 };
    SkinPair opened_size { -1, -1 };

    FormDropdown* create_dropdown_form(SkinPair point, SkinPair size) override
    {
        opened_at = point;
        opened_size = size;
        FormDropdown* popup = Base::create_dropdown_form(point, size);
        // The step runs after the pop-up exists and before its loop: posted messages wait in the
        // queue for that loop, while direct calls on the pop-up act at once.
        if (stage)
            stage(*popup);
        return popup;
    }
};

// Posts the key instead of sending it, so that the pop-up's own loop takes it; a sent key would be
// handled before that loop had begun.
void post_key(FormDropdown& popup, UINT virtual_key)
{
    PostMessageW(popup.hwnd(), WM_KEYDOWN, virtual_key, 0);
    PostMessageW(popup.hwnd(), WM_KEYUP, virtual_key, 0);
}

class DropdownTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::filesystem::create_directories(host("skins"));
        compile("drops", g_source);
    }
    void SetUp() override
    {
        application = std::make_unique<Application>(nullptr, u"DropTest");
        skin = std::make_unique<Skin>(device_skin("drops"), SkinPair { 240, 320 }, SkinPair { 0, 0 });
        ASSERT_TRUE(skin->is_valid());
        form = std::make_unique<EventForm>(*skin, u"Drops");
        form->show(true);
        combo = std::make_unique<StagedCombo<ControlComboStrings>>(form.get(), u"combo", KIND_FORM_TEMPLATE);
        combo->strings = { u"one", u"two", u"three" };
        // The strings are assigned straight to a member, so the shown text has to be brought up to
        // date by hand.
        combo->update_text();
        // Drops whatever the set-up reported, so that tests start with an empty journal.
        form->take();
    }
    void TearDown() override
    {
        // The combo was built on the form's raw pointer, so it goes first.
        combo.reset();
        form.reset();
        skin.reset();
        application.reset();
    }

    std::unique_ptr<Application> application;
    std::unique_ptr<Skin> skin;
    std::unique_ptr<EventForm> form;
    std::unique_ptr<StagedCombo<ControlComboStrings>> combo;
};

TEST_F(DropdownTest, ThePopUpOpensBelowOrAboveWhereItFits)
{
    struct Case {
        const char16_t* name;
        SkinPair point, size;
    };
    // Both the form and the work area are 268 high. The first combo ends at 10 + 20 = 30 and opens
    // there. The low one would reach 260 + 60 = 320, so it opens at 240 - 60 = 180. The tall one
    // would reach 120 + 200 = 320 below and start at 100 - 200 = -100 above, so it stays below.
    const Case cases[] = {
        { u"combo", { 10, 30 }, { 100, 60 } }, // width 0: the control's width
        { u"low", { 10, 180 }, { 80, 60 } }, // no room below, room above
        { u"tall", { 10, 120 }, { 50, 200 } }, // room on neither side: below
    };
    for (const Case& c : cases) {
        ControlComboStrings dropdown(form.get(), c.name, KIND_FORM_TEMPLATE);
        SkinPair point, size;
        // Computes the rectangle without opening anything, so no step is needed here.
        dropdown.popup_rect(point, size);
        EXPECT_EQ(point, c.point) << narrow(c.name);
        EXPECT_EQ(size, c.size) << narrow(c.name);
    }
}

TEST_F(DropdownTest, TheButtonStandsAtTheRightEndBesideTheText)
{
    // The control spans x 10 to 110; a button 20 wide starts at 90 and leaves 80 for the text.
    EXPECT_EQ(combo->button().position(), SkinPair(90, 10));
    EXPECT_EQ(combo->button().size(), SkinPair(20, 20));
    EXPECT_EQ(combo->text_part().size(), SkinPair(80, 20));
}

TEST_F(DropdownTest, OpeningWithoutAChangeSendsOnlyTheClosing)
{
    combo->select(1);
    form->take();
    // Enter closes the pop-up with the choice still on row 1, so no selection change may follow.
    combo->stage = [](FormDropdown& popup) { post_key(popup, VK_RETURN); };
    combo->button().click();
    EXPECT_FALSE(combo->is_open());
    EXPECT_EQ(combo->opened_at, SkinPair(10, 30));
    EXPECT_EQ(form->take(), std::vector<std::string> { "dropdown_closed combo" });
}

TEST_F(DropdownTest, AChangeInThePopUpIsReportedOnceAfterTheClosing)
{
    combo->select(0);
    form->take();
    // Two steps down move the choice from 0 to 2, yet one change is expected, and it comes after
    // the closing.
    combo->stage = [](FormDropdown& popup) {
        post_key(popup, VK_DOWN);
        post_key(popup, VK_DOWN);
        post_key(popup, VK_RETURN);
    };
    combo->button().click();
    EXPECT_EQ(combo->selected_index(), 2);
    EXPECT_EQ(combo->text_part().text(), u"three");
    EXPECT_EQ(
        form->take(), (std::vector<std::string> { "dropdown_closed combo", "selection_changed combo" }));
    EXPECT_EQ(combo->list(), nullptr);
}

TEST_F(DropdownTest, ATapOnARowClosesThePopUpAndPassesTheCellOn)
{
    combo->stage = [](FormDropdown& popup) {
        // Rows are 20 high, so y 30 falls into row 1; the journal gives the cell as column 0, row
        // 1.
        PostMessageW(popup.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 30));
        PostMessageW(popup.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(20, 30));
    };
    combo->button().click();
    EXPECT_EQ(combo->selected_index(), 1);
    EXPECT_EQ(form->take(),
        (std::vector<std::string> {
            "cell_down DropList 0,1", "dropdown_closed combo", "selection_changed combo" }));
}

TEST_F(DropdownTest, AQuitDuringThePopUpClosesItAndReachesTheOuterLoop)
{
    // The nested loop is the one that takes the quit message. It has to post it again with the
    // same exit code, or the outer loop would never learn of it.
    combo->stage = [](FormDropdown&) { PostQuitMessage(7); };
    combo->button().click();
    EXPECT_FALSE(combo->is_open());
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, UINT(WM_QUIT));
    EXPECT_EQ(message.wParam, WPARAM(7));
    EXPECT_EQ(form->take(), std::vector<std::string> { "dropdown_closed combo" });
}

TEST_F(DropdownTest, AnotherLoopsEndClosesThePopUpAndIsHandedBack)
{
    // The message is addressed to the form's window, not to the pop-up, so it belongs to another
    // loop: it ends this one and must still be in the queue afterwards.
    combo->stage = [this](FormDropdown&) { PostMessageW(form->hwnd(), WM_END_LOOP, 0, 0); };
    combo->button().click();
    EXPECT_FALSE(combo->is_open());
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_END_LOOP, WM_END_LOOP, PM_REMOVE));
    EXPECT_EQ(message.hwnd, form->hwnd());
    EXPECT_FALSE(PeekMessageW(&message, nullptr, WM_END_LOOP, WM_END_LOOP, PM_REMOVE))
        << "the pop-up's own loop end is dropped";
}

TEST_F(DropdownTest, KeyCode8ClosesThePopUpAndKeepsTheRowReached)
{
    combo->select(0);
    form->take();
    // The keys are given directly, so closing is asked for before the loop starts and must still
    // end it. The move from row 0 to row 1 is kept.
    combo->stage = [](FormDropdown& popup) {
        popup.on_key_down(KEY_DOWN);
        EXPECT_TRUE(popup.on_key_down(KEY_ESC));
    };
    combo->button().click();
    EXPECT_EQ(combo->selected_index(), 1);
    EXPECT_EQ(
        form->take(), (std::vector<std::string> { "dropdown_closed combo", "selection_changed combo" }));
}

TEST_F(DropdownTest, EnterOnTheDropDownOpensIt)
{
    // The posted Enter ends the nested loop that the key below starts.
    combo->stage = [](FormDropdown& popup) { post_key(popup, VK_RETURN); };
    EXPECT_TRUE(combo->on_key_down(KEY_ENTER));
    EXPECT_EQ(form->take(), std::vector<std::string> { "dropdown_closed combo" });
}

TEST_F(DropdownTest, SelectingByProgramWhileClosed)
{
    // With no pop-up open, the change is reported at once and not after a closing.
    combo->select(2);
    EXPECT_EQ(combo->text_part().text(), u"three");
    EXPECT_EQ(form->take(), std::vector<std::string> { "selection_changed combo" });
    combo->select(2);
    combo->select(7); // beyond the items: shown as nothing
    EXPECT_EQ(combo->text_part().text(), u"");

    ControlComboTurnOff turn_off(form.get(), u"combo", KIND_FORM_TEMPLATE);
    // Empties the journal of the calls above, so that the last check sees the turn-off combo
    // alone.
    form->take();
    turn_off.select(3);
    EXPECT_EQ(turn_off.text_part().text(), u"TurnOffTime10sec");
    turn_off.select(-1);
    EXPECT_EQ(turn_off.text_part().text(), u"TurnOffTimeNever") << "none shows the first item";
    EXPECT_TRUE(form->take().empty()) << "the turn-off combo passes nothing on";
}

TEST_F(DropdownTest, SelectValueAtLeast)
{
    ControlComboTurnOff turn_off(form.get(), u"combo", KIND_FORM_TEMPLATE);
    // Pairs of a wanted value and the expected index. The first item that is large enough wins: 7
    // goes to index 3, the 10 second item. No item reaches 61, so it falls back to index 0, the
    // one shown as never.
    const std::pair<int32_t, int32_t> cases[] = { { 7, 3 }, { 61, 0 }, { 0, 0 }, { 60, 5 }, { 3, 2 } };
    for (auto [value, index] : cases) {
        turn_off.select_value_at_least(value);
        EXPECT_EQ(turn_off.selected_index(), index) << value;
    }
    // With no items there is nothing to fall back to, so the index is -1.
    turn_off.items.clear();
    turn_off.select_value_at_least(5);
    EXPECT_EQ(turn_off.selected_index(), -1);
}

TEST_F(DropdownTest, ClicksOfOtherPartsGoNoFurther)
{
    // The combo reacts to its button; a click of the text part neither opens the pop-up nor
    // reaches the form.
    combo->on_click(&combo->text_part(), ClickEvent {});
    EXPECT_TRUE(form->take().empty());
    EXPECT_FALSE(combo->is_open());
}

} // namespace
