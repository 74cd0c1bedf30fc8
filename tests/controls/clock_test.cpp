// The clock: the text and indicators of a time, the mode switch and the disabled indicator looks.
#include "controls/control_clock.h"
#include "event_form.h"

#include <cmath>
#include <limits>

using namespace controls_test;

namespace {

// Main is only the parent; the clock comes from the Clock section, whose template is ClockFace.
// chkMinutes has no disabled pictures on purpose, so that drawing it has to fall back to Normal.
const char* const g_source = R"(skin "Test"
workarea 240 268
bitmap glyphs
bitmap off
bitmap on
bitmap grey
form Main
  point Size 240 100
end
section Clock
  point Position 10 10
  point Size 200 40
  string FormTemplate "ClockFace"
end
form ClockFace
  point Size 200 40
  control lcdClock Digits
    point Position 0 0
    point Size 100 20
    picture Symbol0 glyphs 0 0 0 0 10 20 10 20
    picture Symbol1 glyphs 0 0 0 0 10 20 10 20
    picture Symbol2 glyphs 0 0 0 0 10 20 10 20
    picture Symbol5 glyphs 0 0 0 0 10 20 10 20
    picture Symbol6 glyphs 0 0 0 0 10 20 10 20
    picture SymbolColon glyphs 0 0 0 0 4 20 4 20
  end
  control chkMode Check
    point Position 110 0
    point Size 20 20
    picture Normal on
    picture Disabled off
    picture CheckedDisabled grey
  end
  control chkHours Check
    point Position 140 0
    point Size 20 20
    picture Normal on
    picture Disabled off
    picture CheckedDisabled grey
  end
  control chkMinutes Check
    point Position 170 0
    point Size 20 20
    picture Normal on
  end
end
)";

// The solid colours of the bitmaps written below, with the last component in the low byte: 200 is
// C8 and 128 is 80.
constexpr uint32_t ON = 0x00C800, OFF = 0x0000C8, GREY = 0x808080;

// Puts the clock on an otherwise empty form that records events, with a new skin, form and clock
// for each test.
class ClockTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::filesystem::create_directories(host("skins"));
        skinc_test::write_bmp(host("skins/glyphs.bmp"), 10, 20, 0, 0, 0);
        skinc_test::write_bmp(host("skins/on.bmp"), 4, 4, 0, 200, 0);
        skinc_test::write_bmp(host("skins/off.bmp"), 4, 4, 0, 0, 200);
        skinc_test::write_bmp(host("skins/grey.bmp"), 4, 4, 128, 128, 128);
        // Compiled after the four bitmaps are written, since the source names them.
        compile("clock", g_source);
    }
    void SetUp() override
    {
        skin = std::make_unique<Skin>(device_skin("clock"), SkinPair { 240, 320 }, SkinPair { 0, 0 });
        ASSERT_TRUE(skin->is_valid());
        form = std::make_unique<EventForm>(*skin, u"Main");
        clock = std::make_unique<ControlClock>(form.get(), u"Clock", KIND_GLOBAL);
    }
    void TearDown() override
    {
        // Torn down in the reverse order of SetUp: the clock holds on to the form, and the form to
        // the skin.
        clock.reset();
        form.reset();
        skin.reset();
    }

    std::unique_ptr<Skin> skin;
    std::unique_ptr<EventForm> form;
    std::unique_ptr<ControlClock> clock;
};

// Below one hour the clock shows minutes and seconds, from one hour on hours and minutes: 3725 s
// is 1 h 2 min 5 s, shown as 01:02. At most one indicator is lit, and it tells which of the two
// forms is meant.
TEST_F(ClockTest, TextsAndIndicatorsOfTimes)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double seconds;
        const char16_t* text;
        bool hours, minutes;
    };
    const Case cases[] = {
        { 0, u"00:00", false, false },
        { 0.9, u"00:00", false, false }, // truncated
        { 65.9, u"01:05", false, true },
        { 3599, u"59:59", false, true },
        { 3600, u"01:00", true, false }, // one hour, no minutes
        { 3725, u"01:02", true, false }, // the seconds are not shown
        { 100 * 3600, u"00:00", true, false }, // the last two digits of the hours
        { -5, u"00:00", false, false }, // never "00:-5"
        { std::nan(""), u"00:00", false, false },
        { inf, u"00:00", false, false },
        { 1e12, u"00:00", false, false },
    };
    // One clock goes through all rows, so each must also undo the last: 3599 lights the minutes
    // and 3600 has to turn them off.
    for (const Case& c : cases) {
        // The second time belongs to the other mode. If it were shown by mistake, the text would
        // be 00:07.
        clock->set_times(c.seconds, 7);
        EXPECT_EQ(clock->lcd().text(), c.text) << c.seconds;
        EXPECT_EQ(clock->hours_check().is_checked(), c.hours) << c.seconds;
        EXPECT_EQ(clock->minutes_check().is_checked(), c.minutes) << c.seconds;
    }
}

// The indicators are check boxes used as lamps, so they are disabled from the start, while the
// digits stay enabled.
TEST_F(ClockTest, TheSkinTextStaysUntilTheFirstTimeAndTheIndicatorsAreDisabled)
{
    EXPECT_EQ(clock->lcd().text(), u"");
    EXPECT_TRUE(clock->is_elapsed_mode());
    EXPECT_FALSE(clock->mode_check().is_enabled());
    EXPECT_FALSE(clock->hours_check().is_enabled());
    EXPECT_FALSE(clock->minutes_check().is_enabled());
    EXPECT_TRUE(clock->lcd().is_enabled());
}

// set_times stores both times, so a change of mode can show the other one without a new call.
TEST_F(ClockTest, SwitchingTheModeShowsTheStoredOtherTimeOnce)
{
    clock->set_times(65, 3725);
    EXPECT_EQ(clock->lcd().text(), u"01:05");
    // Throws away the events that setting the times caused, so that the next take() holds only
    // those of the switch.
    form->take();
    clock->set_mode(false);
    EXPECT_FALSE(clock->is_elapsed_mode());
    // The box is checked for the other time, so it is the opposite of is_elapsed_mode().
    EXPECT_TRUE(clock->mode_check().is_checked());
    EXPECT_EQ(clock->lcd().text(), u"01:02");
    EXPECT_TRUE(clock->hours_check().is_checked());
    // chkMode's change goes up through the panel; then the indicators' own changes.
    const std::vector<std::string> events = form->take();
    // Must stop the test when there are no events, because front() on an empty vector is
    // undefined.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "selection_changed chkMode");
    // Setting the mode it already has must cause no events at all.
    clock->set_mode(false);
    EXPECT_TRUE(form->take().empty());
    clock->set_mode(true);
    EXPECT_EQ(clock->lcd().text(), u"01:05");
}

TEST_F(ClockTest, TheIndicatorsCannotBeClickedAndDrawTheirDisabledLooks)
{
    // More than an hour, so the hours indicator is checked while the other two are not. The
    // painted colours below depend on this.
    clock->set_times(3725, 0);
    const SkinPair at = clock->hours_check().position();
    // Sent to the clock, as a real click would be, at a point inside the 20 by 20 indicator.
    // Neither it nor the mode may change.
    clock->on_button_down({ at.first + 5, at.second + 5 }, 0);
    clock->on_button_up({ at.first + 5, at.second + 5 }, 0);
    EXPECT_TRUE(clock->hours_check().is_checked());
    EXPECT_FALSE(clock->mode_check().is_checked());

    Painted p(240, 100);
    clock->paint(p.canvas, { 0, 0 }, { 240, 100 });
    // Each bitmap has a single colour, so one pixel near the indicator's corner tells which
    // picture was drawn.
    auto colour_of
        = [&](ControlCheck& check) { return p.at(check.position().first + 2, check.position().second + 2); };
    EXPECT_EQ(colour_of(clock->mode_check()), OFF); // "Disabled"
    EXPECT_EQ(colour_of(clock->hours_check()), GREY); // "Checked" + "Disabled"
    EXPECT_EQ(colour_of(clock->minutes_check()), ON); // no disabled looks: the Normal one
}

} // namespace
