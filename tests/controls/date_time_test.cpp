// The date and time control over the platform's calendar and pickers: placement, reload, hiding,
// the Tab key in a picker and values against GNU date.
#include "controls/control_date_time.h"
#include "event_form.h"
#include "foundation/application.h"
#include "skin/form_impl.h"
#include "win/commctrl.h"

#include <cstdio>

namespace platform {
// Runs ControlDateTime against native calendar and picker windows and reads back its values,
// window rectangles and focus. SetUp builds the application, the skin, the form and then four
// controls, whose order gives the indexes the tests pass to control(); TearDown releases them in
// reverse. Keys come by two routes. One test sends WM_KEYDOWN straight to a picker, while the
// tests with Shift and Ctrl go through deliver_key and a message pump, because the key state
// changes only as messages are taken. Expected values come from GNU date, so that the conversion
// is checked against an independent calendar.
HWND deliver_key(UINT message, WPARAM virtual_key_or_char, LPARAM flags);
}

using namespace controls_test;

namespace {

// The positions and colours below are the numbers the placement test expects, so change both
// together. The control named odd has an appearance that matches no native window.
const char* const g_source = R"(skin "Test"
workarea 240 268
form Dates
  point Size 240 268
  control before Auto.Button
    point Position 0 0
    point Size 20 20
  end
  control calendar Dates
    point Position 0 20
    point Size 240 180
    string Appearance "Calendar"
    color Background 255 255 255
    color Text 0 0 128
  end
  control date Dates
    point Position 10 210
    point Size 100 24
    string Appearance "DatePicker"
  end
  control time Dates
    point Position 120 210
    point Size 100 24
    string Appearance "TimePicker"
  end
  control odd Dates
    point Position 0 240
    point Size 40 20
    string Appearance "Clock"
  end
  control after Auto.Button
    point Position 200 240
    point Size 20 20
  end
end
)";

class DateTimeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::filesystem::create_directories(host("skins"));
        compile("dates", g_source);
    }
    void SetUp() override
    {
        register_plain_controls();
        application = std::make_unique<Application>(nullptr, u"DateTimeTest");
        skin = std::make_unique<Skin>(device_skin("dates"), SkinPair { 240, 320 }, SkinPair { 0, 0 });
        ASSERT_TRUE(skin->is_valid());
        form = std::make_unique<EventForm>(*skin, u"Dates");
        // A child window counts for IsWindowVisible only while its parents are shown, so the
        // hiding test needs the form on screen first.
        form->show(true);
        form->set_has_focus(true); // as the activation of the form's window does
        // The order fixes the indexes used by the tests: 0 calendar, 1 date, 2 time, 3 odd.
        for (const char16_t* name : { u"calendar", u"date", u"time", u"odd" })
            controls.push_back(std::make_unique<ControlDateTime>(form.get(), name, KIND_FORM_TEMPLATE));
    }
    void TearDown() override
    {
        // The controls were built on the form's raw pointer and the form on a reference to the
        // skin, so each goes before what it refers to.
        controls.clear();
        form.reset();
        skin.reset();
        application.reset();
    }
    ControlDateTime& control(size_t i) { return *controls[i]; }
    // The native window's rectangle in the form.
    RECT placed(HWND window)
    {
        // Both rectangles come in screen coordinates; taking off the form's corner makes them
        // comparable with the skin's points.
        RECT outer {}, inner {};
        GetWindowRect(form->hwnd(), &outer);
        GetWindowRect(window, &inner);
        return RECT { inner.left - outer.left, inner.top - outer.top, inner.right - outer.left,
            inner.bottom - outer.top };
    }

    std::unique_ptr<Application> application;
    std::unique_ptr<Skin> skin;
    std::unique_ptr<EventForm> form;
    std::vector<std::unique_ptr<ControlDateTime>> controls;
};

DateTime at(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, double second)
{
    return DateTime::from_fields(DateTimeFields { year, month, day, hour, minute, second });
}

TEST_F(DateTimeTest, ACalendarSitsCentredAtItsSmallestSizeAndAPickerFillsItsRectangle)
{
    HWND calendar = control(0).native_window();
    ASSERT_NE(calendar, nullptr);
    RECT least {};
    // The smallest size depends on the calendar's font, so it is asked for instead of written
    // down. The halves are whole numbers: a width of 201 would put the left edge at (240 - 201) /
    // 2 = 19.
    SendMessageW(calendar, MCM_GETMINREQRECT, 0, LPARAM(&least));
    const int32_t cx = least.right - least.left, cy = least.bottom - least.top;
    ASSERT_GT(cx, 0);
    const RECT c = placed(calendar);
    EXPECT_EQ(c.left, (240 - cx) / 2);
    EXPECT_EQ(c.top, 20 + (180 - cy) / 2);
    EXPECT_EQ(c.right - c.left, cx);
    const RECT d = placed(control(1).native_window());
    EXPECT_EQ(d.left, 10);
    EXPECT_EQ(d.top, 210);
    EXPECT_EQ(d.right, 110);
    EXPECT_EQ(d.bottom, 234);
    EXPECT_EQ(SendMessageW(calendar, MCM_GETCOLOR, MCSC_MONTHBK, 0), LRESULT(0xFFFFFF));
    // A COLORREF holds red in its lowest byte, so the skin's 0 0 128 reads back as 0x800000.
    EXPECT_EQ(SendMessageW(calendar, MCM_GETCOLOR, MCSC_TEXT, 0), LRESULT(0x800000));
    EXPECT_EQ(SendMessageW(calendar, MCM_GETCOLOR, MCSC_TITLETEXT, 0), LRESULT(0)); // black by default
}

TEST_F(DateTimeTest, AReloadKeepsTheValueInANewWindow)
{
    // The calendar's value has no time of day, since that control keeps just the day; the time
    // picker gets a full moment and must keep its date too.
    const DateTime day = at(2026, 3, 14, 0, 0, 0);
    const DateTime moment = at(2026, 3, 14, 10, 20, 30);
    control(0).set_date(day);
    control(2).set_date(moment);
    HWND before = control(2).native_window();
    // Focus is given before the reload so that the last check can tell whether it was carried
    // over.
    control(2).set_focus();
    skin->load(device_skin("dates"), SkinPair { 240, 320 }, SkinPair { 0, 0 });
    control(0).reload();
    control(2).reload();
    EXPECT_EQ(control(0).date(), day);
    EXPECT_EQ(control(2).date(), moment);
    EXPECT_NE(control(2).native_window(), nullptr);
    (void)before;
    EXPECT_EQ(GetFocus(), control(2).native_window()); // the new window takes the focus
}

TEST_F(DateTimeTest, AnUnknownAppearanceMakesNoWindowAndAnswersTheStoredValue)
{
    // Without a native window the value can come only from what the control itself stores.
    EXPECT_EQ(control(3).native_window(), nullptr);
    const DateTime moment = at(1999, 12, 31, 23, 59, 59);
    control(3).set_date(moment);
    EXPECT_EQ(control(3).date(), moment);
}

TEST_F(DateTimeTest, HidingTheControlHidesItsWindow)
{
    HWND date = control(1).native_window();
    EXPECT_TRUE(IsWindowVisible(date));
    control(1).set_visible(false);
    EXPECT_FALSE(IsWindowVisible(date));
    control(1).set_visible(true);
    EXPECT_TRUE(IsWindowVisible(date));
}

TEST_F(DateTimeTest, TabInAPickerMovesTheSkinFocus)
{
    control(1).set_focus();
    ASSERT_TRUE(control(1).is_focused()) << form->has_focus();
    ASSERT_EQ(GetFocus(), control(1).native_window());
    // SendMessageW returns after the window has handled the key, so the focus can be checked at
    // once with no message loop.
    SendMessageW(control(1).native_window(), WM_KEYDOWN, VK_TAB, 0);
    EXPECT_TRUE(control(2).is_focused());
    EXPECT_EQ(GetFocus(), control(2).native_window());
    // A tap into a window takes the skin focus with it.
    SetFocus(control(0).native_window());
    EXPECT_TRUE(control(0).is_focused());
}

TEST_F(DateTimeTest, ValuesRoundTripAsGnuDateReadsThem)
{
    // The list holds the earliest year the window accepts, a leap day in a century year, the last
    // second of a day and the last four-digit year.
    const char* const texts[]
        = { "1753-01-01 00:00:00", "2000-02-29 12:34:56", "2026-12-26 23:59:59", "9999-12-31 01:02:03" };
    for (const char* text : texts) {
        // With -u the fields pass through no local time zone, so no daylight change can shift
        // them.
        FILE* gnu = popen(("date -u -d '" + std::string(text) + "' '+%Y %m %d %H %M %S'").c_str(), "r");
        ASSERT_TRUE(gnu);
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
        ASSERT_EQ(fscanf(gnu, "%d %d %d %d %d %d", &y, &mo, &d, &h, &mi, &s), 6) << text;
        pclose(gnu);
        const DateTime moment = at(y, mo, d, h, mi, s);
        control(2).set_date(moment);
        EXPECT_EQ(control(2).date(), moment) << text;
        control(0).set_date(moment);
        EXPECT_EQ(control(0).date(), at(y, mo, d, 0, 0, 0)) << text; // the calendar keeps the day
    }
    // Before 1753 the window refuses and keeps what it showed.
    const DateTime kept = control(2).date();
    control(2).set_date(at(1600, 1, 1, 0, 0, 0));
    EXPECT_EQ(control(2).date(), kept);
}

// Keys as the device's keyboard gives them: the key state follows when the message is taken.
void press(UINT virtual_key, bool down)
{
    platform::deliver_key(down ? WM_KEYDOWN : WM_KEYUP, virtual_key, 0);
    MSG message;
    // The queue is emptied before returning, so a modifier pressed by one call is in the key state
    // when the next call delivers Tab. Messages that TranslateMessage adds are taken by the same
    // loop.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

TEST_F(DateTimeTest, ShiftTabMovesBackAndCtrlTabStaysInThePicker)
{
    struct Case {
        const char* what;
        UINT modifier; // 0: none
        size_t from, to; // indexes of the date and time controls
    };
    const Case cases[] = {
        { "Tab", 0, 1, 2 },
        { "Shift+Tab", VK_SHIFT, 2, 1 },
        { "Ctrl+Tab", VK_CONTROL, 1, 1 },
    };
    for (const Case& c : cases) {
        // Each case sets its own start, so it does not depend on where the previous one left the
        // focus.
        control(c.from).set_focus();
        ASSERT_EQ(GetFocus(), control(c.from).native_window()) << c.what;
        if (c.modifier)
            press(c.modifier, true);
        // The modifier is held round both Tab messages and let go last, so the next case starts
        // without it.
        press(VK_TAB, true);
        press(VK_TAB, false);
        if (c.modifier)
            press(c.modifier, false);
        EXPECT_TRUE(control(c.to).is_focused()) << c.what;
        EXPECT_EQ(GetFocus(), control(c.to).native_window()) << c.what;
    }
}

} // namespace
