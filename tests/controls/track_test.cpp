// Value bars: values under the stylus, thumb and fill geometry, painting by orientation, events,
// the bookmark marks, the speed text and the lamp's phase.
#include "audio/bookmark.h"
#include "controls/control_track.h"
#include "event_form.h"

#include <cmath>
#include <limits>

using namespace controls_test;

namespace {

// Builds small value controls from the skin text below and checks what they return, paint and
// report. The suite writes the bitmaps and compiles the skin once; each test then gets its own
// skin and form and makes its controls on that form by the names used here. Pixel tests paint on a
// canvas and compare single pixels, while event tests read the strings the form gathered. The
// expected numbers follow from the positions and sizes in this text, so a change here moves them
// too.
const char* const g_source = R"(skin "Test"
workarea 240 268
bitmap red
bitmap green
bitmap blue
bitmap mark
form Bars
  point Size 240 200
  control right Progress
    point Position 10 10
    point Size 110 20
    int TrackSize 10
    picture Background blue
    picture Progress green
    picture Track red
  end
  control up Progress
    point Position 10 40
    point Size 20 100
    int Orientation 2
    picture Background blue
    picture Progress green
    picture Progress2 red
  end
  control left Progress
    point Position 40 40
    point Size 100 20
    int Orientation 1
    picture Background blue
    picture Progress green
  end
  control down Progress
    point Position 150 40
    point Size 20 110
    int Orientation 0
    int TrackSize 10
  end
  control odd Progress
    point Position 40 70
    point Size 100 20
    int Orientation 7
    picture Background blue
    picture Progress green
    picture Track red
  end
  control flat Progress
    point Position 40 100
    point Size 10 20
    int TrackSize 10
  end
  control marks Bookmarks
    point Position 10 160
    point Size 110 20
    int TrackSize 10
    picture Background blue
    picture Bookmark mark
  end
  control speed Speed
    point Position 130 160
    point Size 60 20
    color Normal 0 0 0
    color Highlighted 200 0 0
  end
  control lamp Lamp
    point Position 200 160
    point Size 20 20
    picture On red
    picture Off blue
  end
end
)";

// Packed as 0xRRGGBB and equal to the channels given to write_bmp below (200 is 0xC8), so both
// places must change together.
constexpr uint32_t RED = 0xC80000, GREEN = 0x00C800, BLUE = 0x0000C8, WHITE = 0xFFFFFF, MARK = 0x102030;

class TrackTest : public ::testing::Test {
protected:
    // Runs once for the suite. The bitmaps are written before compile because the skin source
    // names them.
    static void SetUpTestSuite()
    {
        std::filesystem::create_directories(host("skins"));
        // Each bitmap has a single colour, so a pixel tells which picture was drawn there whatever
        // part of that picture it came from.
        skinc_test::write_bmp(host("skins/red.bmp"), 4, 4, 200, 0, 0);
        skinc_test::write_bmp(host("skins/green.bmp"), 4, 4, 0, 200, 0);
        skinc_test::write_bmp(host("skins/blue.bmp"), 4, 4, 0, 0, 200);
        skinc_test::write_bmp(host("skins/mark.bmp"), 4, 6, 0x10, 0x20, 0x30);
        compile("bars", g_source);
    }
    void SetUp() override
    {
        skin = std::make_unique<Skin>(device_skin("bars"), SkinPair { 240, 320 }, SkinPair { 0, 0 });
        // A fatal failure here keeps the test body from running. TearDown still runs and copes
        // with a null form and an empty list of bars.
        ASSERT_TRUE(skin->is_valid());
        form = std::make_unique<EventForm>(*skin, u"Bars");
    }
    void TearDown() override
    {
        bars.clear(); // the bars before the form they are part of
        form.reset();
        skin.reset();
    }
    ControlProgress* bar(const char16_t* name)
    {
        // Each call makes a new control, even for a name already used, so no value carries over
        // between cases. The pointer stays good until TearDown: growth of the vector moves the
        // unique_ptrs, not the controls.
        bars.push_back(std::make_unique<ControlProgress>(form.get(), name, KIND_FORM_TEMPLATE));
        return bars.back().get();
    }

    std::unique_ptr<Skin> skin;
    std::unique_ptr<EventForm> form;
    std::vector<std::unique_ptr<ControlProgress>> bars;
};

TEST_F(TrackTest, TheValueUnderAPointFollowsTheThumbCentre)
{
    struct Case {
        const char16_t* bar;
        SkinPair point;
        double value;
    };
    // With a thumb of length T on a bar of length L the value is (offset - T/2) / (L - T), clamped
    // to 0..1. For right at x 65 that is (55 - 5) / (110 - 10) = 0.5. The bars up and left name no
    // TrackSize and use their whole 100 pixels: 25 from the top of up gives 1 - 0.25 = 0.75.
    const Case cases[] = {
        { u"right", { 10 + 5, 15 }, 0.0 }, // the thumb's half length from the start
        { u"right", { 10 + 55, 15 }, 0.5 }, { u"right", { 10 + 200, 15 }, 1.0 }, // clamped
        { u"right", { 0, 15 }, 0.0 }, { u"down", { 155, 40 + 5 + 50 }, 0.5 }, // 0 at the top
        { u"up", { 15, 40 + 25 }, 0.75 }, // 0 at the bottom
        { u"left", { 40 + 25, 45 }, 0.75 }, // 0 at the right
        { u"odd", { 90, 75 }, 0.0 }, // an unknown orientation answers 0 everywhere
        { u"flat", { 50, 105 }, 0.0 }, // the length equals the thumb: nothing to divide by
    };
    for (const Case& c : cases) {
        ControlProgress* progress = bar(c.bar);
        EXPECT_DOUBLE_EQ(progress->value_at(c.point), c.value) << narrow(c.bar) << " at " << c.point.first;
    }
}

TEST_F(TrackTest, ThumbAndFillRectangles)
{
    ControlProgress* right = bar(u"right");
    SkinPair at, extent;
    ASSERT_TRUE(right->thumb_rect(0.5, at, extent));
    EXPECT_EQ(at, SkinPair(10 + 50, 10));
    EXPECT_EQ(extent, SkinPair(10, 20));
    // The fill takes its share of the 100 pixels the thumb can travel, not of the 110-pixel bar,
    // so at 0.5 it ends at x 60, just where the thumb starts.
    right->fill_rect(false, 0.5, at, extent);
    EXPECT_EQ(extent, SkinPair(50, 20));

    ControlProgress* down = bar(u"down");
    ASSERT_TRUE(down->thumb_rect(1.0, at, extent));
    EXPECT_EQ(at, SkinPair(150, 40 + 100));
    down->fill_rect(true, 0.25, at, extent);
    EXPECT_EQ(extent, SkinPair(20, 25));

    // An unknown orientation has no thumb; the false result is what tells the caller not to use
    // the two pairs.
    EXPECT_FALSE(bar(u"odd")->thumb_rect(0.5, at, extent));
}

TEST_F(TrackTest, FillsRiseFromTheBottomAndGrowFromTheRight)
{
    ControlProgress* up = bar(u"up");
    ControlProgress* left = bar(u"left");
    up->set_value(0.25);
    left->set_value(0.25);
    // One canvas serves both bars because they do not overlap: up covers x 10..29 and left x
    // 40..139.
    Painted p(240, 200);
    up->paint(p.canvas, { 0, 0 }, { 240, 200 });
    left->paint(p.canvas, { 0, 0 }, { 240, 200 });
    // Orientation 2, H 100: Background over the top 75 pixels, Progress below.
    EXPECT_EQ(p.at(15, 40), BLUE);
    // The pixels on both sides of the border pin it exactly: 0.25 of 100 rows is 25, so green runs
    // from y 115 to 139.
    EXPECT_EQ(p.at(15, 40 + 74), BLUE);
    EXPECT_EQ(p.at(15, 40 + 75), GREEN);
    EXPECT_EQ(p.at(15, 139), GREEN);
    // Orientation 1, W 100: Background over the left 75 pixels, Progress in the right 25.
    EXPECT_EQ(p.at(40 + 74, 45), BLUE);
    EXPECT_EQ(p.at(40 + 75, 45), GREEN);
    EXPECT_EQ(p.at(139, 45), GREEN);
}

TEST_F(TrackTest, AnUnknownOrientationDrawsOnlyTheBackground)
{
    ControlProgress* odd = bar(u"odd");
    odd->set_value(0.5);
    Painted p(240, 200);
    odd->paint(p.canvas, { 0, 0 }, { 240, 200 });
    // The step of 9 gives twelve samples from x 40 to 139, both edge columns included.
    for (int x = 40; x < 140; x += 9)
        EXPECT_EQ(p.at(x, 75), BLUE) << x;
}

TEST_F(TrackTest, EveryChangeOfTheValueAndOnlyAChangeIsReported)
{
    ControlProgress* right = bar(u"right");
    right->set_value(0.5);
    right->set_value(0.5);
    right->set_value(2.0); // clamped to 1
    right->set_value(1.0);
    right->set_value_in_range(10, 10, 7); // an empty range gives 0
    EXPECT_EQ(right->value(), 0.0);
    right->set_value_in_range(0, 200, 50);
    EXPECT_EQ(right->value(), 0.25);
    // NaN is unequal even to itself, so a stored NaN would make every later comparison with the
    // old value look like a change.
    right->set_value(std::numeric_limits<double>::quiet_NaN()); // counts as 0
    EXPECT_EQ(right->value(), 0.0);
    // Seven calls give five reports: the second 0.5 and the 1.0 after the clamped 2.0 repeat the
    // value already held.
    EXPECT_EQ(form->take(), std::vector<std::string>(5, "slider_release right"));
}

TEST_F(TrackTest, DraggingProposesAndADoubleTapProposesOnce)
{
    ControlProgress* right = bar(u"right");
    right->on_button_down({ 10 + 55, 15 }, 0);
    right->on_mouse_move({ 10 + 5, 15 });
    right->on_button_up({ 10 + 5, 15 }, 0);
    right->on_mouse_move({ 10 + 55, 15 }); // not dragging any more
    // The press and the move each propose a value, the release adds none. take() also empties the
    // record, so the next check sees only the double tap.
    EXPECT_EQ(form->take(), (std::vector<std::string> { "slider right 0.500", "slider right 0.000" }));
    // The second press of a double tap is ignored.
    right->on_button_down({ 10 + 55, 15 }, 0);
    right->on_button_up({ 10 + 55, 15 }, 0);
    right->on_button_down({ 10 + 55, 15 }, 1);
    right->on_button_up({ 10 + 55, 15 }, 1);
    EXPECT_EQ(form->take(), std::vector<std::string> { "slider right 0.500" });
    EXPECT_EQ(right->value(), 0.0) << "the owner decides; the bar does not move itself";
}

TEST_F(TrackTest, TheSecondValueIsStoredAsGivenAndDrawnWithinTheBar)
{
    ControlProgress2 meter(form.get(), u"up", KIND_FORM_TEMPLATE);
    // Unlike set_value, this neither clamps nor reports, so painting has to cope with a value
    // outside 0..1.
    meter.set_value2(-0.7);
    EXPECT_EQ(meter.value2(), -0.7);
    EXPECT_TRUE(form->take().empty());
    Painted p(240, 200, WHITE);
    meter.paint(p.canvas, { 0, 0 }, { 240, 200 });
    // The bar covers y 40..139; these two rows lie just outside it and must keep the canvas
    // colour.
    EXPECT_EQ(p.at(15, 38), WHITE);
    EXPECT_EQ(p.at(15, 141), WHITE);
}

TEST_F(TrackTest, BookmarksAreMarkedAtTheirThumbPositionsExceptAtZero)
{
    ControlBookmarkBar marks(form.get(), u"marks", KIND_FORM_TEMPLATE);
    BookmarkList list;
    list.insert(0, u"start", false);
    list.insert(500, u"middle", false);
    list.insert(3000, u"beyond", false); // past the length: cut at the bar's edge
    // The first argument is the length that positions are divided by: 500 of 1000 gives the thumb
    // position of 0.5.
    marks.set_bookmarks(1000, &list);
    Painted p(240, 200, WHITE);
    marks.paint(p.canvas, { 0, 0 }, { 240, 200 });
    // Thumb of 0.5 at x 10 + 50, 10 wide: the 4-pixel mark spans 63..66.
    EXPECT_EQ(p.at(62, 165), BLUE);
    EXPECT_EQ(p.at(63, 165), MARK);
    EXPECT_EQ(p.at(66, 165), MARK);
    EXPECT_EQ(p.at(67, 165), BLUE);
    // No mark at position 0 (it would stand at 13..16).
    EXPECT_EQ(p.at(14, 165), BLUE);
    EXPECT_EQ(p.at(121, 165), WHITE);

    marks.set_bookmarks(0, &list); // no length: no marks
    // Wipes the first painting, so that a mark left from it cannot pass for a new one.
    p.surface.clear(WHITE);
    marks.paint(p.canvas, { 0, 0 }, { 240, 200 });
    EXPECT_EQ(p.at(64, 165), BLUE);
}

TEST_F(TrackTest, SpeedTexts)
{
    // Halves of a tenth round up. Plain one-decimal formatting would not do: 1.25 is an exact tie
    // that goes to the even 1.2, and 0.95 is stored slightly below its decimal value and would
    // give 0.9.
    const std::pair<double, const char16_t*> cases[] = {
        { 1.0, u"x1.0" },
        { 0.5, u"x0.5" },
        { 1.25, u"x1.3" },
        { 0.95, u"x1.0" },
        { 2.0, u"x2.0" },
    };
    for (auto [speed, text] : cases)
        EXPECT_EQ(ControlSpeed::speed_text(speed), text) << speed;
}

TEST_F(TrackTest, SpeedColoursAndAFreshIndicatorShowsNothing)
{
    ControlSpeed speed(form.get(), u"speed", KIND_FORM_TEMPLATE);
    EXPECT_EQ(speed.text(), u"");
    speed.set_value(1.5);
    EXPECT_EQ(speed.text(), u"x1.5");
    // Highlighted applies at 1.5, and the return to 1.0 below must bring Normal back.
    EXPECT_EQ(speed.colour(), (SkinColor { 200, 0, 0, 255 }));
    speed.set_value(1.0);
    EXPECT_EQ(speed.text(), u"x1.0");
    EXPECT_EQ(speed.colour(), (SkinColor { 0, 0, 0, 255 }));
}

TEST_F(TrackTest, TheLampsPhaseCountsFromItsConstruction)
{
    ControlBlinker lamp(form.get(), u"lamp", KIND_FORM_TEMPLATE);
    EXPECT_FALSE(lamp.lit_at(0.7));
    lamp.set_on(true);
    // The lamp is dark in the first half of each second and lit in the second half: 1.6 has the
    // fraction 0.6, so it is lit. Passing the elapsed time in keeps the test free of waiting.
    const std::pair<double, bool> cases[]
        = { { 0.1, false }, { 0.5, true }, { 0.99, true }, { 1.0, false }, { 1.6, true } };
    for (auto [elapsed, lit] : cases)
        EXPECT_EQ(lamp.lit_at(elapsed), lit) << elapsed;
    EXPECT_NE(lamp.timer_id(), 0u);
}

} // namespace

TEST_F(TrackTest, TheSpeedTextIsDrawnInTheDefaultFontWhereTheSkinNamesNone)
{
    ControlSpeed speed(form.get(), u"speed", KIND_FORM_TEMPLATE);
    speed.set_value(1.5);
    Painted p(240, 200);
    speed.paint(p.canvas, { 0, 0 }, { 240, 200 });
    int text_pixels = 0;
    // The loops cover just the control's 60 by 20 box. Speed 1.5 selects the Highlighted colour,
    // which equals RED, and only exact matches count, so blended edge pixels add nothing.
    for (int y = 160; y < 180; ++y)
        for (int x = 130; x < 190; ++x)
            text_pixels += p.at(x, y) == RED;
    EXPECT_GT(text_pixels, 10);
}
