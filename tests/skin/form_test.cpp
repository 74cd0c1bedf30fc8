// Forms and their native windows: placement, the dirty rectangle and back buffer, keys and text,
// the tap-and-hold, closing, command lines, OK buttons, focus order and modal runs with timers.
#include "control_probe.h"
#include "foundation/registry.h"
#include "skin/button_impl.h"
#include "skin/dialog_skin.h"
#include "skin/form.h"
#include "skin/form_impl.h"
#include "skin/key_codes.h"
#include "skin/skin.h"
#include "skin_fixture.h"

#include "../../platform/src/presenter/input.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace probe_test;
using skin_test::compile_skin;
using skin_test::device;

namespace {

// Runs real forms with native windows and checks the window state, the pixels and the events that
// arrive at probe controls. Input goes in as window messages: a sent message is handled before
// SendMessageW returns, while a posted one waits until Form::pump_messages() or a modal loop takes
// it, and several tests depend on that difference. TestForm records paints, close queries and
// command lines and lets a test hook into timers. The Dlg template leaves the point 80,50 free of
// controls, which the pixel tests rely on.
const char* const g_source = R"(skin "Test"
workarea 240 268
form Dlg
  point Size 100 60
  int StartPosition 4
  control first Auto.Button
    point Position 0 0
    point Size 40 20
    int TabOrder 2
  end
  control second Auto.Button
    point Position 50 0
    point Size 40 20
    int TabOrder 1
  end
  control third Auto.Button
    point Position 0 30
    point Size 40 20
    int TabOrder 3
  end
end
form Placed
  point Size 100 60
  int StartPositionX 1
  int StartPositionY 3
end
form Rejecting
  point Size 100 60
  control loud Auto.Button
    point Size 10 10
    int Visible 1
    int WantFocus 0
  end
  control quiet Auto.Button
    point Size 10 10
  end
end
form Popup
  point Size 50 40
  int StartPosition 6
end
form Dropdown
  point Size 200 100
  int StartPosition 4
end
form Fixed
  point Size 100 60
  int StartPosition 2
  int StartPositionX 6
end
)";

// A form that behaves like its base class but keeps a record. Tests steer it through allow_close
// and timer_handler.
class TestForm : public Form {
public:
    TestForm(Form* parent, Skin& skin, const std::u16string& name)
        : Form(parent, skin, name, nullptr)
    {
    }

    void paint(Canvas& canvas, SkinPair position, SkinPair size) override
    {
        // Noted before the base class paints, so the list holds the exact rectangle asked for, not
        // what the children made of it.
        painted.emplace_back(position, size);
        Form::paint(canvas, position, size);
    }
    bool can_close() override
    {
        // Counts refusals as well as consents.
        ++close_queries;
        return allow_close;
    }
    void on_command_line(const std::u16string& text) override { command_lines.push_back(text); }
    void on_timer(uint32_t id) override
    {
        // The base class goes first, so its own timer work is done even when the handler closes
        // the form.
        Form::on_timer(id);
        if (timer_handler)
            timer_handler(id);
    }

    std::vector<std::pair<SkinPair, SkinPair>> painted;
    std::vector<std::u16string> command_lines;
    int close_queries = 0;
    bool allow_close = true;
    // May stay empty. It gets the ids of all timers that reach the form, so handlers compare the
    // id with the one set_timer() gave them.
    std::function<void(uint32_t)> timer_handler;
};

class FormTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { compile_skin("forms.skin", g_source); }
    void SetUp() override
    {
        // Has to precede the first form, whose constructor already creates its controls.
        set_auto_control_maker(make_probe);
        journal().clear();
        skin = std::make_unique<Skin>(device("skins/forms.skin"), SkinPair { 240, 320 }, SkinPair { 0, 0 });
        ASSERT_TRUE(skin->is_valid());
    }
    void TearDown() override { set_auto_control_maker(nullptr); }

    // Forms take this by reference. They are locals of the test bodies, so they are gone before it
    // is.
    std::unique_ptr<Skin> skin;
};

// Screen coordinates of the outer window, whereas the control and mouse positions in these tests
// are relative to the form.
RECT window_rect(const Form& form)
{
    RECT r {};
    GetWindowRect(form.hwnd(), &r);
    return r;
}

// Left is (240 - 100) / 2 = 70. The stretched window is 268 high instead of the template's 60, and
// the form's own size has to follow the window.
TEST_F(FormTest, PlacementByStartPositions)
{
    TestForm placed(nullptr, *skin, u"Placed");
    RECT r = window_rect(placed);
    EXPECT_EQ(r.left, 70); // centred in the 240-pixel work area
    EXPECT_EQ(r.top, 26); // at the work area's top, under the 26-pixel bar
    EXPECT_EQ(r.bottom - r.top, 268); // as high as the work area
    EXPECT_EQ(placed.size(), SkinPair(100, 268)); // the window's size laid the form out

    TestForm corner(nullptr, *skin, u"Dlg");
    r = window_rect(corner);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 26);
    EXPECT_EQ(r.right - r.left, 100);

    // Moves the parent off the work area's corner first, so that the second form has a parent in
    // an unusual place when it is placed again.
    MoveWindow(corner.hwnd(), 5, 50, 80, 40, FALSE);
    TestForm fixed(&corner, *skin, u"Fixed");
    const RECT before = window_rect(fixed);
    fixed.place(); // X 6: nothing moves, whatever Y says
    const RECT after = window_rect(fixed);
    EXPECT_EQ(before.left, after.left);
    EXPECT_EQ(before.top, after.top);
}

// The corners decide: 10,10 to 15,15 and 30,40 to 40,50 join to 10,10 to 40,50, which is 30 by 40.
// The paint comes as one call for that rectangle, not two, and empties the dirty area.
TEST_F(FormTest, TwoInvalidationsRepaintTheirUnion)
{
    TestForm form(nullptr, *skin, u"Dlg");
    // UpdateWindow paints at once rather than through the queue, so the first full paint is out of
    // the way before the recording starts.
    UpdateWindow(form.hwnd());
    ASSERT_FALSE(form.painted.empty()); // the first paint draws the whole form into a new back buffer
    EXPECT_EQ(form.painted.back(), std::make_pair(SkinPair(0, 0), SkinPair(100, 60)));
    form.painted.clear();
    form.invalidate({ 10, 10 }, { 5, 5 });
    form.invalidate({ 30, 40 }, { 10, 10 });
    EXPECT_EQ(form.window().dirty_position(), SkinPair(10, 10));
    EXPECT_EQ(form.window().dirty_size(), SkinPair(30, 40));
    UpdateWindow(form.hwnd());
    ASSERT_EQ(form.painted.size(), 1u);
    EXPECT_EQ(form.painted[0], std::make_pair(SkinPair(10, 10), SkinPair(30, 40)));
    EXPECT_EQ(form.window().dirty_size(), SkinPair(0, 0));
}

// The mark is painted straight onto the window, behind the form's back. If the kept buffer is
// copied, the old pixel returns without a single call to paint().
TEST_F(FormTest, ARepaintWithoutDirtyAreaCopiesTheKeptBackBuffer)
{
    TestForm form(nullptr, *skin, u"Dlg");
    UpdateWindow(form.hwnd());
    HDC dc = GetDC(form.hwnd());
    const COLORREF kept = GetPixel(dc, 80, 50);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT mark { 78, 48, 82, 52 };
    FillRect(dc, &mark, red);
    DeleteObject(red);
    // Makes sure the mark really shows; without it the last check would pass on an untouched
    // pixel.
    ASSERT_NE(GetPixel(dc, 80, 50), kept);
    form.painted.clear();
    InvalidateRect(form.hwnd(), nullptr, FALSE); // the window asks for paint, the form has nothing dirty
    UpdateWindow(form.hwnd());
    EXPECT_TRUE(form.painted.empty());
    EXPECT_EQ(GetPixel(dc, 80, 50), kept);
    ReleaseDC(form.hwnd(), dc);
}

// The registry value is set back to 0 before the first paint, yet the form still paints
// unbuffered, so the choice is made during construction. Resetting it this early also keeps a
// later failed assertion from leaving the switch on for other tests.
TEST_F(FormTest, FlickerSwitchPaintsWithoutTheBackBufferOverMagenta)
{
    ASSERT_TRUE(reg_set_dword(u"HKEY_CURRENT_USER\\Software\\Tesmar", u"Flicker", 1));
    TestForm form(nullptr, *skin, u"Dlg");
    ASSERT_TRUE(reg_set_dword(u"HKEY_CURRENT_USER\\Software\\Tesmar", u"Flicker", 0));
    UpdateWindow(form.hwnd());
    ASSERT_FALSE(form.painted.empty());
    HDC dc = GetDC(form.hwnd());
    EXPECT_EQ(GetPixel(dc, 80, 50), RGB(255, 0, 255)); // nothing of the form covers it
    ReleaseDC(form.hwnd(), dc);
    TestForm buffered(nullptr, *skin, u"Dlg");
    UpdateWindow(buffered.hwnd());
    dc = GetDC(buffered.hwnd());
    EXPECT_EQ(GetPixel(dc, 80, 50), RGB(0, 255, 255)); // a new back buffer starts cyan
    ReleaseDC(buffered.hwnd(), dc);
}

// Four messages may lead to just two commands, both with the same name. They are sent, not posted,
// so the list is complete without pumping.
TEST_F(FormTest, ScreenChangesReachTheFormAsACommand)
{
    struct CommandForm : TestForm {
        using TestForm::TestForm;
        // Returns true as if the command were handled and does not call the base class, so the
        // test sees the names alone.
        bool execute_command(const std::u16string& name) override
        {
            commands.push_back(name);
            return true;
        }
        std::vector<std::u16string> commands;
    } form(nullptr, *skin, u"Dlg");
    SendMessageW(form.hwnd(), WM_WININICHANGE, 0x3002, 0);
    SendMessageW(form.hwnd(), WM_SCREEN_CHECK, 47, 0);
    SendMessageW(form.hwnd(), WM_WININICHANGE, 224, 0); // the input panel: placed again, no command
    SendMessageW(form.hwnd(), WM_WININICHANGE, 0xF2, 0);
    EXPECT_EQ(form.commands, std::vector<std::u16string>({ u"#ScreenResolution#", u"#ScreenResolution#" }));
}

// The focused control is offered the character first and gets the key only if it refuses the text.
// Keys arrive in the form's own numbering: 'A' is 20 here, not its virtual key code.
TEST_F(FormTest, PrintableKeyArrivesAsTextFirstThenAsKey)
{
    TestForm form(nullptr, *skin, u"Dlg");
    Probe* first = child(form, u"first");
    first->set_wants_focus(true);
    form.set_has_focus(true);
    form.set_focused_child(first);
    journal().clear();
    PostMessageW(form.hwnd(), WM_KEYDOWN, 'A', 1);
    Form::pump_messages();
    ASSERT_EQ(journal().size(), 2u);
    // Checks the start of the line only, so the letter and its case are left open.
    EXPECT_EQ(journal()[0].rfind("first text ", 0), 0u) << journal()[0];
    EXPECT_EQ(journal()[1], "first key 20");

    journal().clear();
    first->accept_text = true;
    PostMessageW(form.hwnd(), WM_KEYDOWN, 'B', 1);
    Form::pump_messages();
    ASSERT_EQ(journal().size(), 1u); // taken as text: no key
    first->accept_text = false;

    journal().clear();
    PostMessageW(form.hwnd(), WM_CHAR, 'x', 1); // a character without its key
    Form::pump_messages();
    EXPECT_EQ(journal(), std::vector<std::string>({ "first text x", "first key 0" }));

    journal().clear();
    PostMessageW(form.hwnd(), WM_KEYDOWN, VK_ESCAPE, 1);
    Form::pump_messages();
    // Looks at the last line alone, so the check holds whether or not some text comes before the
    // key.
    EXPECT_EQ(journal().back(), "first key 11");
}

// The probe refuses the text, and still no key follows, unlike with a typed character. Two
// compositions stay two texts and are not joined.
TEST_F(FormTest, ComposedTextArrivesAsOneTextAndNoKey)
{
    TestForm form(nullptr, *skin, u"Dlg");
    Probe* first = child(form, u"first");
    first->set_wants_focus(true);
    form.set_has_focus(true);
    form.set_focused_child(first);
    // compose_text() takes no window, so the form needs the input focus for the text to reach it.
    SetForegroundWindow(form.hwnd());
    SetFocus(form.hwnd());
    journal().clear();
    platform::compose_text(u"abc"); // as the input method hands it over
    platform::compose_text(u"de");
    Form::pump_messages();
    EXPECT_EQ(journal(), std::vector<std::string>({ "first text abc", "first text de" }));
}

// The tab orders are 2, 1 and 3 for first, second and third, so the focus starts at "second" and
// goes on to "first" and "third". The third Tab wraps to "second", where a bare container would
// let the focus go.
TEST_F(FormTest, TabMovesTheFocusByTabOrderAndWraps)
{
    TestForm form(nullptr, *skin, u"Dlg");
    for (Control* c : form.children())
        c->set_wants_focus(true);
    form.set_has_focus(true);
    EXPECT_EQ(form.focused_child()->name(), u"second");
    std::vector<std::u16string> order;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(form.on_key_down(KEY_TAB));
        order.push_back(form.focused_child()->name());
    }
    EXPECT_EQ(order, std::vector<std::u16string>({ u"first", u"third", u"second" }));
}

// The form takes the native capture on the press, so a release outside the window would still
// reach it, and gives it up on the release.
TEST_F(FormTest, PressCapturesTheStylusAndReleaseFreesIt)
{
    TestForm form(nullptr, *skin, u"Dlg");
    journal().clear();
    SendMessageW(form.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(GetCapture(), form.hwnd());
    SendMessageW(form.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(7, 6));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(journal(), std::vector<std::string>({ "first enter", "first down0 5,5 0", "first up0 7,6 0" }));
    journal().clear();
    // A double click arrives as a press with flag 1, and its release carries the 1 as well
    // although WM_LBUTTONUP does not say so. There is no second "enter", because the control is
    // still hovered from the first tap.
    SendMessageW(form.hwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageW(form.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(journal(), std::vector<std::string>({ "first down0 5,5 1", "first up0 5,5 1" }));
}

// On a control with gestures the press is not passed on at once: the form waits inside the message
// to see whether the stylus stays down. If it does, the control gets a hold press and its release,
// both before SendMessageW returns, and no ordinary press.
TEST_F(FormTest, TapAndHoldOnAGestureControlIsAHoldPress)
{
    TestForm form(nullptr, *skin, u"Dlg");
    child(form, u"first")->set_gestures(true);
    journal().clear();
    const auto start = std::chrono::steady_clock::now();
    SendMessageW(form.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5)); // nothing lifts the stylus
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(450));
    EXPECT_EQ(journal(), std::vector<std::string>({ "first enter", "first down2 5,5", "first up2 5,5" }));

    journal().clear();
    // The release must be queued before the press is sent. The press is handled first all the
    // same, and while waiting it finds the release in the queue; the other way round it would wait
    // the full time and become a hold.
    PostMessageW(form.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5)); // lifted at once: a tap
    SendMessageW(form.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    Form::pump_messages();
    EXPECT_EQ(journal(), std::vector<std::string>({ "first down0 5,5 0", "first up0 5,5 0" }));
}

// Tick 1 asks for a close that is refused, and tick 3 allows it and closes, which makes two
// queries. That tick 3 comes at all shows that the modal loop outlived the refusal.
TEST_F(FormTest, CloseRefusedKeepsTheLoopRunning)
{
    TestForm form(nullptr, *skin, u"Dlg");
    form.allow_close = false;
    int ticks = 0;
    bool visible_after_refusal = false;
    const uint32_t timer = form.set_timer(0.05);
    form.timer_handler = [&](uint32_t id) {
        if (id != timer)
            return;
        ++ticks;
        // Posted, so the request is handled by the modal loop after this handler has returned.
        if (ticks == 1)
            PostMessageW(form.hwnd(), WM_CLOSE, 0, 0);
        if (ticks == 3) {
            // Has to be read in here, since the form is hidden once do_modal() returns.
            visible_after_refusal = form.is_window_visible();
            form.allow_close = true;
            form.close();
        }
    };
    form.do_modal();
    form.kill_timer(timer);
    EXPECT_TRUE(visible_after_refusal);
    EXPECT_EQ(form.close_queries, 2);
    EXPECT_FALSE(form.is_window_visible());
    EXPECT_GE(ticks, 3);
}

// The lines are queued when they arrive and handled later from the message loop, the last one
// first. Only messages with the data value 0 count; the one with 7 is dropped.
TEST_F(FormTest, CommandLinesHandedOverAreHandledNewestFirst)
{
    TestForm form(nullptr, *skin, u"Dlg");
    auto hand_over = [&](const std::u16string& text, ULONG_PTR data) {
        // The length is in bytes and covers no terminating null. The text is a temporary that dies
        // after the call, so the form needs a copy of its own for the later handling.
        COPYDATASTRUCT copy { data, DWORD(text.size() * 2), const_cast<char16_t*>(text.data()) };
        SendMessageW(form.hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
    };
    hand_over(u"first.wav", 0);
    hand_over(u"second.wav", 0);
    hand_over(u"ignored", 7);
    EXPECT_EQ(form.window().pending_command_lines(), 2u);
    Form::pump_messages();
    EXPECT_EQ(form.command_lines, std::vector<std::u16string>({ u"second.wav", u"first.wav" }));
    SendMessageW(form.hwnd(), WM_COMMAND_LINE, 0, 0); // nothing pending: nothing happens
    EXPECT_EQ(form.command_lines.size(), 2u);
}

// The least a window needs of an OK button: an action, a control whose enabled and visible state
// is looked at, and a click that is counted.
class OkButton : public ButtonHost {
public:
    explicit OkButton(Control& control)
        : m_control(control)
    {
    }
    Control& button_control() override { return m_control; }
    int32_t button_action() const override { return ACTION_BUTTON_OK; }
    const std::u16string& button_text() const override { return m_text; }
    bool click() override
    {
        ++clicks;
        return true;
    }
    int clicks = 0;

private:
    Control& m_control;
    std::u16string m_text;
};

// The window goes through the registered buttons in order and skips those whose control is
// disabled or hidden. The first IDOK finds nothing usable and clicks nobody; the second passes
// over two and clicks the third.
TEST_F(FormTest, OkButtonClicksTheFirstEnabledVisibleOne)
{
    TestForm form(nullptr, *skin, u"Dlg");
    OkButton disabled(*child(form, u"first")), hidden(*child(form, u"second")),
        usable(*child(form, u"third"));
    child(form, u"first")->set_enabled(false);
    child(form, u"second")->set_visible(false);
    form.window().register_button_ok(&disabled);
    form.window().register_button_ok(&hidden);
    SendMessageW(form.hwnd(), WM_COMMAND, IDOK, 0);
    EXPECT_EQ(disabled.clicks + hidden.clicks, 0);
    form.window().register_button_ok(&usable);
    SendMessageW(form.hwnd(), WM_COMMAND, IDOK, 0);
    EXPECT_EQ(usable.clicks, 1);
    EXPECT_EQ(disabled.clicks + hidden.clicks, 0);
    // The window was given pointers to locals that are destroyed before the form, so they have to
    // be taken out here.
    form.window().unregister_button_ok(&disabled);
    form.window().unregister_button_ok(&hidden);
    form.window().unregister_button_ok(&usable);
    EXPECT_EQ(form.window().ok_button_count(), 0u);
}

// The dialog's loop must also serve the timers of the form it disables. Nominally the main timer
// fires 0.2 / 0.02 = 10 times before the dialog's first tick; asking for more than 2 leaves room
// for slow timers.
TEST_F(FormTest, ModalRunKeepsTheParentsTimerGoing)
{
    TestForm main(nullptr, *skin, u"Dlg");
    int main_ticks = 0;
    const uint32_t main_timer = main.set_timer(0.02);
    main.timer_handler = [&](uint32_t id) {
        if (id == main_timer)
            ++main_ticks;
    };
    TestForm dialog(&main, *skin, u"Placed");
    // -1 means that the dialog's timer has not fired yet; the handler uses it to act on the first
    // tick only.
    int ticks_while_modal = -1;
    const uint32_t dialog_timer = dialog.set_timer(0.2);
    EXPECT_GT(dialog_timer, main_timer); // ids only grow
    dialog.timer_handler = [&](uint32_t id) {
        if (id != dialog_timer || ticks_while_modal >= 0)
            return;
        ticks_while_modal = main_ticks;
        EXPECT_FALSE(IsWindowEnabled(main.hwnd())); // the other form is disabled meanwhile
        dialog.close();
    };
    dialog.do_modal();
    dialog.kill_timer(dialog_timer);
    main.kill_timer(main_timer);
    EXPECT_GT(ticks_while_modal, 2);
    EXPECT_TRUE(IsWindowEnabled(main.hwnd()));
    EXPECT_EQ(Form::modal_form(), nullptr);
}

// Counts from the size found at the start, so forms that live elsewhere do not matter. New forms
// go to the end of the list.
TEST_F(FormTest, FormListFollowsConstructionAndDestruction)
{
    const size_t before = Form::forms().size();
    {
        TestForm a(nullptr, *skin, u"Dlg");
        TestForm b(nullptr, *skin, u"Dlg");
        ASSERT_EQ(Form::forms().size(), before + 2);
        EXPECT_EQ(Form::forms()[before + 1], &b);
    }
    EXPECT_EQ(Form::forms().size(), before);
}

// Global because a Win32 timer callback gets no pointer to the test's own data.
int g_boxes = 0;

// Runs while the form's constructor is stuck in a message box: the box's own message loop delivers
// the timer. The box is found by its window class, counted and answered with Return, which lets
// the constructor go on.
VOID CALLBACK acknowledge(HWND, UINT, UINT_PTR, DWORD)
{
    if (HWND box = FindWindowW(u"shell_message_box", nullptr)) {
        ++g_boxes;
        PostMessageW(box, WM_KEYDOWN, VK_RETURN, 1);
    }
}

// "loud" sets Visible and WantFocus, which makes the two boxes; "quiet" sets neither and adds
// none. Both are reported while the form is being built, so the timer has to run before the
// constructor starts.
TEST_F(FormTest, EachUnsupportedPropertyGetsOneBoxAndTheControlKeepsItsDefaults)
{
    g_boxes = 0;
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, acknowledge);
    TestForm form(nullptr, *skin, u"Rejecting");
    KillTimer(nullptr, timer);
    EXPECT_EQ(g_boxes, 2);
    Probe* loud = child(form, u"loud");
    ASSERT_NE(loud, nullptr);
    EXPECT_TRUE(loud->own_visible());
    EXPECT_TRUE(loud->own_enabled());
    EXPECT_FALSE(loud->gestures());
}

// The owner sits at 0,26, so its client point 10,10 is 10,36 on the screen. The pop-up holds the
// capture, and that is how a tap outside it can reach it at all.
TEST_F(FormTest, PopupFormClosesOnATapOutside)
{
    TestForm owner(nullptr, *skin, u"Dlg");
    FormCombo combo(owner, *skin, u"Popup", nullptr, { 10, 10 }, { 50, 40 });
    RECT r = window_rect(combo);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 36); // the owner's client point on the screen
    EXPECT_EQ(GetParent(combo.hwnd()), nullptr);
    EXPECT_EQ(GetCapture(), combo.hwnd());
    EXPECT_TRUE(combo.is_window_visible());
    journal().clear();
    // 70 lies beyond the pop-up's width of 50. For the owner the point is 80,15, on its control
    // "second", so an empty journal proves that the tap was not passed on. It is posted first
    // because do_modal() blocks until the pop-up closes.
    PostMessageW(combo.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(70, 5)); // right of the pop-up
    combo.do_modal(); // ends when the pop-up closes
    EXPECT_NE(GetCapture(), combo.hwnd());
    EXPECT_TRUE(journal().empty()); // the tap went nowhere else
}

// The template's own placement (the work area's corner, its size) does not move a pop-up shown at
// a point and size when it is activated or the screen changes.
TEST_F(FormTest, APopupFormKeepsThePointAndSizeItIsShownAt)
{
    TestForm owner(nullptr, *skin, u"Dlg");
    FormCombo combo(owner, *skin, u"Dropdown", nullptr, { 10, 10 }, { 50, 40 });
    // Both messages can make a form place itself. With the template's values the window would jump
    // to 0,26 and grow to 200 by 100. The message number is printed to tell the two cases apart.
    for (UINT message : { UINT(WM_ACTIVATE), UINT(WM_WININICHANGE) }) {
        SendMessageW(combo.hwnd(), message, message == WM_ACTIVATE ? WA_ACTIVE : 224, 0);
        const RECT r = window_rect(combo);
        EXPECT_EQ(r.left, 10) << message;
        EXPECT_EQ(r.top, 36) << message;
        EXPECT_EQ(r.right - r.left, 50) << message;
        EXPECT_EQ(r.bottom - r.top, 40) << message;
    }
    EXPECT_EQ(combo.size(), SkinPair(50, 40));
}

// Compares addresses, so a second skin with equal content would fail.
TEST(DialogSkin, OneSkinForTheWholeProcess)
{
    Skin& first = dialog_skin();
    EXPECT_EQ(&first, &dialog_skin());
}

// The screen is 320 high. 26 are taken at the top and 320 - 26 - 268 = 26 remain at the bottom.
// The result equals the work area that the test skins declare.
TEST(WorkArea, BarsByDpi)
{
    SkinPair origin, size;
    get_work_area(true, origin, size);
    EXPECT_EQ(origin, SkinPair(0, 26));
    EXPECT_EQ(size, SkinPair(240, 268));
    int dpi = 0;
    EXPECT_EQ(get_screen_size(&dpi), SkinPair(240, 320));
    EXPECT_EQ(dpi, 96);
}

} // namespace
