// Scroll bars and views: the range invariants, part layout, stepping and its repeat by delivered
// ticks, thumb dragging, scroll events and fitting content beside the bars.
#include "controls/control_scroll.h"
#include "event_form.h"

#include <algorithm>

using namespace controls_test;

namespace {

// Tests a vertical scroll bar by calling its parts' press, move and timer methods directly, so no
// real time passes and no window input is needed. Each test starts from the same bar: 20 by 100 at
// (10, 10), range 0 to 100, page 10, hence a last position of 90. Results are read from the
// position, from the layout through span() and from the events that the form has gathered, which
// take() hands over and clears. The last test puts both bars into a view and checks when each
// appears.
const char* const g_source = R"(skin "Test"
workarea 240 268
bitmap thumb
form Scrolls
  point Size 240 200
  control view View
    point Position 100 0
    point Size 100 100
    string KindScroll "VBar"
    string KindHScroll "HBar"
    int ScrollWidth 10
    int ScrollHeight 8
  end
end
section VBar
  int Vertical 1
  string KindMin "PartMin"
  string KindMax "PartMax"
  string KindSpace "PartSpace"
  string KindTrack "PartThumb"
  int MinButtonSize 10
  int MaxButtonSize 12
end
section HBar
  string KindMin "PartMin"
  string KindMax "PartMax"
  string KindSpace "PartSpace"
  string KindTrack "PartThumb"
  int MinButtonSize 10
  int MaxButtonSize 10
end
section PartMin
  string Action "NOTHING"
end
section PartMax
  string Action "NOTHING"
end
section PartSpace
  string Action "NOTHING"
end
section PartThumb
  string Action "NOTHING"
  picture Normal thumb 0 0 4 4 6 6 10 10
end
)";

class ScrollTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::filesystem::create_directories(host("skins"));
        skinc_test::write_bmp(host("skins/thumb.bmp"), 10, 10, 90, 90, 90);
        compile("scrolls", g_source);
    }
    // The final take() throws away the events of the setup, so a test counts only the scrolling it
    // causes itself.
    void SetUp() override
    {
        skin = std::make_unique<Skin>(device_skin("scrolls"), SkinPair { 240, 320 }, SkinPair { 0, 0 });
        ASSERT_TRUE(skin->is_valid());
        form = std::make_unique<EventForm>(*skin, u"Scrolls");
        bar = std::make_unique<ControlScrollBar>(form.get(), u"VBar", KIND_GLOBAL);
        bar->set_rect({ 10, 10 }, { 20, 100 });
        bar->set_range(0, 100);
        bar->set_page(10);
        form->take();
    }
    // The bar belongs to the form and the form to the skin, so they end in that order.
    void TearDown() override
    {
        bar.reset();
        form.reset();
        skin.reset();
    }
    // (top, height) of a part of the vertical bar.
    std::pair<int32_t, int32_t> span(ControlScrollBar::Part part)
    {
        ControlScrollButton& button = bar->part(part);
        return { button.position().second, button.size().second };
    }

    std::unique_ptr<Skin> skin;
    std::unique_ptr<EventForm> form;
    std::unique_ptr<ControlScrollBar> bar;
};

TEST_F(ScrollTest, ThePositionStaysWithinTheRangeLessOnePage)
{
    struct Case {
        int32_t minimum, maximum, page, position;
        int32_t result_page, result_position;
    };
    // The highest position is the maximum less the page: 100 - 10 = 90, so 95 becomes 90. A page
    // of 150 is cut to the range of 100, which leaves only position 0; a page of -3 becomes 0, so
    // 100 itself can be reached. With 20 and 10 the range is empty at 20, which forces page 0 and
    // position 20.
    const Case cases[] = {
        { 0, 100, 10, 95, 10, 90 }, { 0, 100, 10, -5, 10, 0 }, { 0, 100, 150, 50, 100, 0 },
        { 0, 100, -3, 100, 0, 100 }, { 20, 10, 5, 15, 0, 20 }, // a maximum below the minimum is raised to it
    };
    // The bar carries over from case to case, so the range is set first, then the page that is
    // limited by it, then the position limited by both.
    for (const Case& c : cases) {
        bar->set_range(c.minimum, c.maximum);
        bar->set_page(c.page);
        bar->set_position(c.position);
        EXPECT_EQ(bar->page(), c.result_page) << c.maximum << " " << c.page;
        EXPECT_EQ(bar->scroll_position(), c.result_position) << c.maximum << " " << c.page;
        EXPECT_GE(bar->maximum(), bar->minimum());
    }
}

TEST_F(ScrollTest, PartsShareTheTrackByPositionAndPage)
{
    // Height 100, buttons 10 and 12, thumb at least 8: free travel 70.
    EXPECT_EQ(span(ControlScrollBar::MIN_BUTTON), std::make_pair(10, 10));
    // The bar ends at 10 + 100 = 110, and the 12 pixels of the end button begin at 98.
    EXPECT_EQ(span(ControlScrollBar::MAX_BUTTON), std::make_pair(10 + 88, 12));
    EXPECT_EQ(span(ControlScrollBar::MIN_SPACE), std::make_pair(20, 0));
    EXPECT_EQ(span(ControlScrollBar::THUMB), std::make_pair(20, 15)); // 8 + a tenth of 70
    // The parts meet without gaps: the thumb ends at 20 + 15 = 35, and 63 more pixels reach the
    // end button at 98.
    EXPECT_EQ(span(ControlScrollBar::MAX_SPACE), std::make_pair(35, 63));
    EXPECT_EQ(bar->part(ControlScrollBar::THUMB).size().first, 20) << "across: the bar's thickness";

    bar->set_position(90);
    // 90 of 100 over 70 pixels of travel is 63. The thumb then covers 83 to 98, which leaves no
    // space behind it.
    EXPECT_EQ(span(ControlScrollBar::THUMB), std::make_pair(20 + 63, 15));
    EXPECT_EQ(span(ControlScrollBar::MAX_SPACE), std::make_pair(98, 0));

    // An empty range: the thumb fills the track and nothing steps.
    bar->set_range(5, 5);
    // The track is 100 - 10 - 12 = 78 pixels long.
    EXPECT_EQ(span(ControlScrollBar::THUMB), std::make_pair(20, 78));
    bar->step_for(bar->part(ControlScrollBar::MAX_BUTTON));
    EXPECT_EQ(bar->scroll_position(), 5);
}

TEST_F(ScrollTest, PressesStepByLineOrPageAndTheThumbDoesNotMove)
{
    struct Case {
        ControlScrollBar::Part part;
        int32_t start, result;
    };
    // Buttons step by 1 and spaces by the page of 10. From 85 a page would lead to 95, so the last
    // case also shows that a step stops at 90.
    const Case cases[] = {
        { ControlScrollBar::MIN_BUTTON, 50, 49 },
        { ControlScrollBar::MAX_BUTTON, 50, 51 },
        { ControlScrollBar::MIN_SPACE, 50, 40 },
        { ControlScrollBar::MAX_SPACE, 50, 60 },
        { ControlScrollBar::THUMB, 50, 50 },
        { ControlScrollBar::MAX_SPACE, 85, 90 },
    };
    for (const Case& c : cases) {
        bar->set_position(c.start);
        ControlScrollButton& part = bar->part(c.part);
        // The press alone makes the step; the release ends the hold. The part's position is asked
        // for again at each call, because a step moves the thumb and resizes the spaces.
        part.on_button_down(part.position(), 0);
        part.on_button_up(part.position(), 0);
        EXPECT_EQ(bar->scroll_position(), c.result) << c.part;
    }
}

TEST_F(ScrollTest, AHeldButtonRepeatsAfterFiveTicksUntilItsRelease)
{
    ControlScrollButton& more = bar->part(ControlScrollBar::MAX_BUTTON);
    // The press steps at once, from 0 to 1, and starts the timer. The next five ticks are a delay,
    // and from the sixth on each tick steps once.
    more.on_button_down(more.position(), 0);
    EXPECT_EQ(bar->scroll_position(), 1);
    EXPECT_NE(more.timer_id(), 0u);
    for (int tick = 0; tick < 5; ++tick)
        more.on_timer(); // 0.1 to 0.5 seconds: no repeat yet
    EXPECT_EQ(bar->scroll_position(), 1);
    more.on_timer(); // 0.6 seconds
    EXPECT_EQ(bar->scroll_position(), 2);
    more.on_timer();
    more.on_timer();
    EXPECT_EQ(bar->scroll_position(), 4);
    more.on_button_up(more.position(), 0);
    EXPECT_EQ(more.timer_id(), 0u);
    // A tick already on its way may still arrive once the timer is stopped, and it must not
    // scroll.
    more.on_timer(); // a late tick after the release
    EXPECT_EQ(bar->scroll_position(), 4);
    const std::vector<std::string> events = form->take();
    // One event for each of the positions 1, 2, 3 and 4; the ticks that changed nothing reported
    // nothing.
    EXPECT_EQ(std::count(events.begin(), events.end(), "scroll VBar"), 4);
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                  [](const std::string& e) { return e.rfind("click", 0) == 0; }),
        0)
        << "a part's click does nothing";
}

TEST_F(ScrollTest, EachChangeOfPositionAndOnlyAChangeIsReported)
{
    // Starting from 0, only the moves to 30 and to 90 change anything. The request for 95 is held
    // at 90, and setting the same page again moves nothing, so two events remain.
    bar->set_position(30);
    bar->set_position(30);
    bar->set_position(500); // to 90
    bar->set_position(95); // still 90
    bar->set_page(10);
    EXPECT_EQ(form->take(), std::vector<std::string>(2, "scroll VBar"));
}

TEST_F(ScrollTest, DraggingTheThumbFollowsThePointAndEndsAtTheLastPage)
{
    ControlScrollButton& thumb = bar->part(ControlScrollBar::THUMB);
    // Taken as a copy before the press, since the thumb moves during the drag. The point lies 2
    // and 3 pixels inside the thumb, so a thumb that jumped to put its corner under the pointer
    // would give other positions.
    const SkinPair grip { thumb.position().first + 2, thumb.position().second + 3 };
    thumb.on_button_down(grip, 0);
    // 35 of 70 pixels is half of the full range of 100, so 50. Each move is measured from the grip
    // and not from the move before, so the overshoot of 500 pixels leaves no debt for the way
    // back.
    thumb.on_mouse_move({ grip.first, grip.second + 35 }); // half of the 70 pixels of travel
    EXPECT_EQ(bar->scroll_position(), 50);
    thumb.on_mouse_move({ grip.first, grip.second + 500 });
    EXPECT_EQ(bar->scroll_position(), 90);
    thumb.on_mouse_move({ grip.first, grip.second - 500 });
    EXPECT_EQ(bar->scroll_position(), 0);
    thumb.on_button_up(grip, 0);
    // After the release the thumb no longer follows: the same move that gave 50 above now changes
    // nothing.
    thumb.on_mouse_move({ grip.first, grip.second + 35 });
    EXPECT_EQ(bar->scroll_position(), 0);
}

TEST_F(ScrollTest, ABarWithoutLengthStacksItsPartsAtTheOrigin)
{
    // The buttons ask for 10 + 12 pixels and the bar has none, so plain subtraction would leave a
    // track of -22. No part may end up with a negative size.
    bar->set_rect({ 10, 10 }, { 20, 0 });
    for (int part = 0; part < 5; ++part) {
        EXPECT_EQ(bar->part(ControlScrollBar::Part(part)).position(), SkinPair(0, 0)) << part;
        EXPECT_GE(bar->part(ControlScrollBar::Part(part)).size().second, 0) << part;
    }
    EXPECT_EQ(bar->part(ControlScrollBar::MIN_SPACE).size(), SkinPair(0, 0));
}

TEST_F(ScrollTest, TheViewShowsTheBarsItsContentNeeds)
{
    ControlScrollView view(form.get(), u"view", KIND_FORM_TEMPLATE);
    // Declared after the view, so it is destroyed before the container it sits in.
    Control content(&view.container(), u"", KIND_NONE);
    struct Case {
        const char* what;
        SkinPair needed;
        bool vertical, horizontal;
        SkinPair content;
    };
    // The view is 100 by 100, a vertical bar takes 10 of the width and a horizontal one 8 of the
    // height. One bar can call for the other: a width of 95 fits in 100 but not in the 90 left
    // beside the vertical bar, and a height of 95 fits in 100 but not in the 92 left above the
    // horizontal one.
    const Case cases[] = {
        { "fits", { 50, 50 }, false, false, { 100, 100 } },
        { "too high", { 50, 200 }, true, false, { 90, 100 } },
        { "too high, then too wide beside the bar", { 95, 200 }, true, true, { 90, 92 } },
        { "too wide only", { 150, 50 }, false, true, { 100, 92 } },
        { "too wide, then too high above the bar", { 150, 95 }, true, true, { 90, 92 } },
    };
    // The same view serves all cases, so a bar must also disappear again: the fourth case needs no
    // vertical bar although the third one showed it.
    for (const Case& c : cases) {
        view.fit_content(&content, c.needed);
        view.place_scroll_bars();
        EXPECT_EQ(view.vertical_bar().own_visible(), c.vertical) << c.what;
        EXPECT_EQ(view.horizontal_bar().own_visible(), c.horizontal) << c.what;
        EXPECT_EQ(content.size(), c.content) << c.what;
        EXPECT_EQ(content.position(), SkinPair(100, 0)) << c.what;
    }
    // The last case shows both bars. The vertical one begins at 100 + 100 - 10 = 190 and stops at
    // 92, and the horizontal one is 90 wide, so neither covers the 10 by 8 corner where they would
    // meet.
    EXPECT_EQ(view.vertical_bar().position(), SkinPair(190, 0));
    EXPECT_EQ(view.vertical_bar().size(), SkinPair(10, 92));
    EXPECT_EQ(view.horizontal_bar().position(), SkinPair(100, 92));
    EXPECT_EQ(view.horizontal_bar().size(), SkinPair(90, 8));
}

} // namespace
