// Buttons: behaviours by action, looks, bound keys, stylus and key presses, check boxes,
// multi-state buttons and picture buttons.
#include "controls/control_button.h"
#include "controls_fixture.h"
#include "skin/form_impl.h"
#include "skin/key_codes.h"

using namespace controls_test;

namespace {

// Every control is 40 by 20, so a click at its centre is reported at its position plus 20,10:
// border at 50,0 gives 70,10. The gaps between neighbours let a test slide off a button without
// touching another.
const char* const g_source = R"(skin "Test"
workarea 240 268
bitmap wide
form Buttons
  point Size 200 200
  control plain Auto.Button
    point Position 0 0
    point Size 40 20
    string Text "Plain"
  end
  control border Auto.Button
    point Position 50 0
    point Size 40 20
    string Action "BORDER_TOP"
    string Bind "Del"
  end
  control volume Auto.Button
    point Position 100 0
    point Size 40 20
    string Bind "VOLUME_UP"
    point BindSize 12 8
  end
  control ok Auto.Button
    point Position 0 30
    point Size 40 20
    string Action "BUTTON_OK"
  end
  control ok2 Auto.Button
    point Position 50 30
    point Size 40 20
    string Action "BUTTON_SIMPLE_OK"
  end
  control yes Auto.Button
    point Position 100 30
    point Size 40 20
    string Action "BUTTON_YES"
  end
  control caption Auto.Button
    point Position 150 30
    point Size 40 20
    string Action "CAPTION"
    string Text "The title"
  end
  control sysmenu Auto.Button
    point Position 0 60
    point Size 40 20
    string Action "BUTTON_SYSMENU"
  end
  control cancel Auto.Button
    point Position 50 60
    point Size 40 20
    string Action "BUTTON_CANCEL"
  end
  control odd Auto.Button
    point Position 100 60
    point Size 40 20
    string Action "NO_SUCH_ACTION"
    string HAlignment "middle"
  end
  control picture Auto.Picture
    point Position 0 90
    point Size 40 20
    picture Picture wide
  end
  control check Auto.Button
    point Position 50 90
    point Size 40 20
  end
  control state Auto.Button
    point Position 100 90
    point Size 40 20
  end
end
)";

// The skin is compiled once for the suite, while each test gets its own Skin and form, so recorded
// events and changed states do not leak between tests.
class ButtonTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::filesystem::create_directories(host("skins"));
        // The bitmap must exist before compile, because the skin source names it.
        skinc_test::write_bmp(host("skins/wide.bmp"), 80, 20, 200, 10, 10);
        compile("buttons", g_source);
    }
    void SetUp() override
    {
        register_plain_controls();
        skin = std::make_unique<Skin>(device_skin("buttons"), SkinPair { 240, 320 }, SkinPair { 0, 0 });
        ASSERT_TRUE(skin->is_valid());
        form = std::make_unique<JournalForm>(*skin, u"Buttons");
        // The form starts with the focus so that a button can be focused;
        // LosingTheFocusEndsAKeyPressWithoutAClick takes it away again.
        form->set_has_focus(true);
    }
    void TearDown() override
    {
        // The form was built on a reference to the skin, so it goes first.
        form.reset();
        skin.reset();
    }
    ControlButton* button(const std::u16string& name) { return form->find<ControlButton>(name); }

    std::unique_ptr<Skin> skin;
    std::unique_ptr<JournalForm> form;
};

// The action picks a behaviour, and this decides whether the button is drawn, can be hit and can
// take the focus. The last row has an unknown action and must act like a plain button.
TEST_F(ButtonTest, BehavioursFollowTheAction)
{
    struct Case {
        const char16_t* name;
        bool drawn, focusable;
    } cases[] = {
        { u"plain", true, true },
        { u"border", false, false },
        { u"ok", false, false },
        { u"ok2", false, false },
        { u"yes", true, true },
        { u"caption", false, false },
        { u"sysmenu", false, false },
        { u"cancel", true, true },
        { u"odd", true, true },
    };
    for (const Case& c : cases) {
        ControlButton* b = button(c.name);
        ASSERT_NE(b, nullptr) << narrow(c.name);
        ASSERT_NE(b->behaviour(), nullptr) << narrow(c.name);
        EXPECT_EQ(b->behaviour()->drawn(), c.drawn) << narrow(c.name);
        EXPECT_EQ(b->behaviour()->focusable(), c.focusable) << narrow(c.name);
        // Names the base class to set its own flag. With that flag on, a false answer from
        // wants_focus() can come only from the behaviour.
        b->Control::set_wants_focus(true); // the loader made every skin-only control unfocusable
        EXPECT_EQ(b->wants_focus(), c.focusable) << narrow(c.name);
        // Five pixels in from the corner is well inside a button of 40 by 20, so a miss is due to
        // the behaviour and not to the point.
        const SkinPair centre { b->position().first + 5, b->position().second + 5 };
        EXPECT_EQ(b->hit_test(centre), c.drawn) << narrow(c.name);
    }
    EXPECT_EQ(button(u"odd")->action(), 0); // an unknown name leaves the action as it was
}

// Hiding affects drawing, stylus and focus only; the bound key and the command with the button's
// own name still work.
TEST_F(ButtonTest, AHiddenButtonStillTakesItsKeyAndCommand)
{
    ControlButton* border = button(u"border");
    EXPECT_TRUE(border->accepts_key(KEY_DEL));
    EXPECT_TRUE(form->on_key_down(KEY_DEL));
    EXPECT_TRUE(form->on_key_up(KEY_DEL));
    EXPECT_TRUE(border->execute_command(u"border"));
    EXPECT_FALSE(border->execute_command(u"plain"));
    // The key gives the first three events: one press event going down, one coming up, then the
    // click. The command adds only a click, and the refused one adds nothing.
    EXPECT_EQ(form->events,
        std::vector<std::string>(
            { "press border", "press border", "click border 0 70,10", "click border 0 70,10" }));
}

// A bound key needs no focus, and its click has no stylus point, so it is reported at the centre:
// 100 + 20 and 0 + 10.
TEST_F(ButtonTest, BoundKeyClicksAtTheCentreWithoutFocus)
{
    ControlButton* volume = button(u"volume");
    EXPECT_FALSE(volume->is_focused());
    EXPECT_TRUE(form->on_key_down(KEY_VOLUME_UP));
    EXPECT_TRUE(volume->is_pressed());
    EXPECT_TRUE(form->on_key_up(KEY_VOLUME_UP));
    EXPECT_EQ(
        form->events, std::vector<std::string>({ "press volume", "press volume", "click volume 0 120,10" }));
    // No control binds this key, so the form does not take it.
    EXPECT_FALSE(form->on_key_down(KEY_VOLUME_DOWN));
}

TEST_F(ButtonTest, SlidingOffBeforeTheReleaseClicksNothing)
{
    form->on_button_down({ 5, 5 }, 0);
    // x = 45 lies between plain, which ends at 40, and border, which starts at 50. The second
    // press event is the button coming up as the stylus leaves it.
    form->on_mouse_move({ 45, 5 });
    form->on_button_up({ 45, 5 }, 0);
    EXPECT_EQ(form->events, std::vector<std::string>({ "press plain", "press plain" }));
}

// The key and the stylus hold the button down separately. It counts as one press until both have
// let go.
TEST_F(ButtonTest, EnterAndStylusTogetherClickOnceAtTheLastRelease)
{
    ControlButton* plain = button(u"plain");
    // The loader turned focus off for this control, so it must be allowed again before set_focus()
    // can work.
    plain->Control::set_wants_focus(true);
    plain->set_focus();
    ASSERT_TRUE(plain->is_focused());
    EXPECT_TRUE(form->on_key_down(KEY_ENTER));
    form->on_button_down({ 5, 5 }, 0);
    form->on_button_up({ 6, 6 }, 0);
    // Still one event: the stylus did not press it a second time, and lifting it did not release
    // the button while Enter is down.
    EXPECT_EQ(form->events, std::vector<std::string>({ "press plain" }));
    EXPECT_TRUE(form->on_key_up(KEY_ENTER));
    // The key is released last, so the click is at the centre, 20,10, and not at the stylus point
    // 6,6.
    EXPECT_EQ(
        form->events, std::vector<std::string>({ "press plain", "press plain", "click plain 0 20,10" }));
}

TEST_F(ButtonTest, LosingTheFocusEndsAKeyPressWithoutAClick)
{
    ControlButton* plain = button(u"plain");
    plain->Control::set_wants_focus(true);
    plain->set_focus();
    form->on_key_down(KEY_ENTER);
    // No key-up is sent. The loss of focus alone must release the button, which gives the second
    // press event but no click.
    form->set_has_focus(false);
    EXPECT_FALSE(plain->is_pressed());
    EXPECT_EQ(form->events, std::vector<std::string>({ "press plain", "press plain" }));
}

TEST_F(ButtonTest, DisabledButtonIsNotClicked)
{
    ControlButton* plain = button(u"plain");
    plain->set_enabled(false);
    // click() tells the caller that it was refused, and nothing is recorded.
    EXPECT_FALSE(plain->click());
    EXPECT_EQ(plain->look_index(), ButtonStyles::DISABLED);
    EXPECT_TRUE(form->events.empty());
}

TEST_F(ButtonTest, OkButtonsShowTheDoneButtonAndTheShellsOkClicksTheFirst)
{
    // ok, ok2 and yes are registered; rebuilding the behaviours registered them again.
    EXPECT_EQ(form->window().ok_button_count(), 3u);
    // SendMessageW returns only after the window has handled the command, so the events can be
    // checked at once. The clicked button is one that is not drawn.
    SendMessageW(form->hwnd(), WM_COMMAND, IDOK, 0);
    EXPECT_EQ(form->events, std::vector<std::string>({ "click ok 0 20,40" }));
    form->events.clear();
    // A disabled button keeps its place in the list but is passed over, so the next one gets the
    // click.
    button(u"ok")->set_enabled(false);
    SendMessageW(form->hwnd(), WM_COMMAND, IDOK, 0);
    EXPECT_EQ(form->events, std::vector<std::string>({ "click ok2 0 70,40" }));
}

TEST_F(ButtonTest, CaptionButtonNamesTheWindow)
{
    char16_t title[64] = {};
    GetWindowTextW(form->hwnd(), title, 64);
    EXPECT_EQ(std::u16string(title), u"The title");
    // The button's text goes to the window title when the form loads and again on each change.
    button(u"caption")->set_text(u"Renamed");
    GetWindowTextW(form->hwnd(), title, 64);
    EXPECT_EQ(std::u16string(title), u"Renamed");
}

TEST_F(ButtonTest, PictureIsScaledDownToFitAndCentred)
{
    ControlPicture* picture = form->find<ControlPicture>(u"picture");
    ASSERT_NE(picture, nullptr);
    SkinPair position, size;
    picture->picture_rect(position, size);
    // The picture is 80 by 20 in a space of 40 by 20, so the width halves it to 40 by 10. The 10
    // rows left over are split evenly, which moves the top from 90 to 95.
    EXPECT_EQ(size, SkinPair(40, 10));
    EXPECT_EQ(position, SkinPair(0, 95));
    EXPECT_FALSE(picture->hit_test({ 10, 100 }));
    EXPECT_FALSE(picture->wants_focus());
}

TEST_F(ButtonTest, CheckBoxReportsItsNewStateBeforeTheClick)
{
    // Built by hand on the form, taking its place from the skin entry of the same name: 50,90
    // gives a click at 70,100.
    ControlCheck check(form.get(), u"check", KIND_FORM_TEMPLATE);
    std::vector<bool> seen;
    EXPECT_TRUE(check.click());
    EXPECT_TRUE(check.is_checked());
    EXPECT_EQ(form->events, std::vector<std::string>({ "selected check", "click check 0 70,100" }));
    check.set_checked(true); // unchanged: no event
    EXPECT_EQ(form->events.size(), 2u);
    // The text belongs to the checked state and shows at once because the box is checked. The
    // unchecked state has none, so it shows an empty text.
    check.set_state_text(u"On", true);
    EXPECT_EQ(check.text(), u"On");
    check.set_checked(false);
    EXPECT_EQ(check.text(), u"");
}

// With three states the valid values are 0 to 2, and a click on the last goes back to 0.
TEST_F(ButtonTest, ThreeStateButtonCycles)
{
    ControlState state(3, form.get(), u"state", KIND_FORM_TEMPLATE);
    std::vector<int32_t> states;
    for (int i = 0; i < 3; ++i) {
        state.click();
        states.push_back(state.state());
    }
    EXPECT_EQ(states, std::vector<int32_t>({ 1, 2, 0 }));
    // 3 is just past the last state and must not become the current one.
    state.set_state(3);
    EXPECT_EQ(state.state(), 0);
    state.set_state(2);
    EXPECT_EQ(state.state(), 2);
}

TEST(ButtonNames, AlignmentAndActionTables)
{
    // Starts at a value that no lookup here returns. An unknown name leaves the code alone, so a
    // failed first lookup would show as 7.
    int32_t code = 7;
    horizontal_alignment_from_name(u"RIGHT", code);
    EXPECT_EQ(code, 2);
    horizontal_alignment_from_name(u"right", code);
    EXPECT_EQ(code, 2);
    vertical_alignment_from_name(u"BOTTOM", code);
    EXPECT_EQ(code, 2);
    action_from_name(u"BUTTON_SIMPLE_OK", code);
    EXPECT_EQ(code, 18);
    action_from_name(u"CORNER_TOP_RIGHT", code);
    EXPECT_EQ(code, 9);
}

} // namespace
