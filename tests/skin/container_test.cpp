// The control container: anchor layout, z-order, mouse capture and hover, keys and enabling.
#include "control_probe.h"
#include "skin/skin.h"
#include "skin_fixture.h"

#include <gtest/gtest.h>

using namespace probe_test;
using skin_test::compile_skin;
using skin_test::device;

namespace {

// Builds control containers straight from a small compiled skin, with no form or window around
// them, and feeds them layout, mouse, key and focus calls by hand. The skin's controls become
// probes that write what reaches them to a shared journal, so a test compares positions or the
// exact list of journal lines. The fixture installs the probe maker and opens the skin before
// make() creates a container's children. Tests clear the journal after their set-up steps, since
// enabling and focusing can write lines too.
const char* const g_source = R"(skin "Test"
workarea 240 268
form Box
  point Size 100 50
  control fixed Auto.Button
    point Position 10 10
    point Size 20 10
  end
  control right Auto.Button
    point Position 10 10
    point Size 20 10
    string AnchorX "MAX_SIDE"
  end
  control both Auto.Button
    point Position 10 10
    point Size 20 10
    string AnchorX "BOTH_SIDE"
  end
  control ratio Auto.Button
    point Position 10 10
    point Size 20 10
    string AnchorX "RATIO"
  end
  control lower Auto.Button
    point Position 10 10
    point Size 20 10
    string AnchorX "center"
  end
end
form Flat
  control centred Auto.Button
    point Position 30 12
    point Size 8 4
    string AnchorX "CENTER"
    string AnchorY "CENTER"
  end
end
form Stack
  point Size 100 100
  control under Auto.Button
    point Position 0 0
    point Size 50 50
  end
  control over Auto.Button
    point Position 0 0
    point Size 50 50
  end
  control top Auto.Button
    point Position 60 0
    point Size 20 20
    int ZOrder -1
  end
end
)";

class ContainerTest : public ::testing::Test {
protected:
    // Compiled once for the suite; SetUp then opens the result anew for each test.
    static void SetUpTestSuite() { compile_skin("box.skin", g_source); }
    void SetUp() override
    {
        // The maker is process-wide state. It has to be in place before make() creates children,
        // and TearDown takes it out again so that later suites do not get probes.
        set_auto_control_maker(make_probe);
        journal().clear();
        skin = std::make_unique<Skin>(device("skins/box.skin"), SkinPair { 240, 320 }, SkinPair { 0, 0 });
        ASSERT_TRUE(skin->is_valid());
    }
    void TearDown() override { set_auto_control_maker(nullptr); }

    // The children come from the separate create_children() call. No layout is done here, so tests
    // that need positions or hits call layout() first.
    std::unique_ptr<ControlContainer> make(const std::u16string& name)
    {
        auto container = std::make_unique<ControlContainer>(nullptr, skin.get(), name, nullptr);
        container->create_children();
        return container;
    }

    // Containers get this as a raw pointer. They are locals of the test body and so are destroyed
    // before the fixture's member.
    std::unique_ptr<Skin> skin;
};

// The design is 100 wide and the layout 140, so there are 40 pixels to share out. "right" moves by
// them (10 + 40 = 50), "both" widens by them (20 + 40 = 60), and "ratio" scales by 1.4 (10 to 14,
// 20 to 28).
TEST_F(ContainerTest, AnchorsPlaceChildrenInAWiderContainer)
{
    auto box = make(u"Box");
    EXPECT_EQ(box->design_size(), SkinPair(100, 50));
    box->layout({ 0, 0 }, { 140, 50 });
    struct Case {
        const char16_t* name;
        SkinPair position, size;
    } cases[] = {
        { u"fixed", { 10, 10 }, { 20, 10 } }, { u"right", { 50, 10 }, { 20, 10 } },
        { u"both", { 10, 10 }, { 60, 10 } }, { u"ratio", { 14, 10 }, { 28, 10 } },
        { u"lower", { 10, 10 }, { 20, 10 } }, // "center" in lower case is no anchor name
    };
    for (const Case& c : cases) {
        Probe* p = child(*box, c.name);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->position(), c.position) << narrow(c.name);
        EXPECT_EQ(p->size(), c.size) << narrow(c.name);
    }
    // At the design width the anchors add nothing, so only the origin shows: 10 + 5 and 10 + 7.
    box->layout({ 5, 7 }, { 100, 50 }); // the origin moves every child
    EXPECT_EQ(child(*box, u"right")->position(), SkinPair(15, 17));
}

// Flat declares no Size, so there is no design extent to scale from and CENTER leaves the child at
// 30,12. The direct call with a design of 100 shows the normal case, where the child's middle is
// what gets scaled.
TEST_F(ContainerTest, CentredChildOfAZeroDesignStaysAtItsSkinPosition)
{
    auto flat = make(u"Flat");
    flat->layout({ 0, 0 }, { 200, 100 });
    EXPECT_EQ(child(*flat, u"centred")->position(), SkinPair(30, 12));
    EXPECT_EQ(anchored_coordinate(CENTER, 0, 200, 100, 30, 8), 64); // (30 + 4) * 2 - 4
}

// Box has not been laid out here, so this is the answer from the design alone: "both" ends at 30
// and fits well inside the 100.
TEST_F(ContainerTest, PreferredSizeGrowsForBothSideChildren)
{
    auto box = make(u"Box");
    EXPECT_EQ(box->preferred_size(), SkinPair(100, 50));
}

// "under" and "over" share a rectangle and a z-order, so their order in the skin decides. Painting
// runs forward through the children and hit testing backward, which makes the child painted last
// the one that gets the tap.
TEST_F(ContainerTest, EqualZOrdersPaintInOrderAndHitTheLaterFirst)
{
    auto stack = make(u"Stack");
    stack->layout({ 0, 0 }, { 100, 100 });
    ASSERT_EQ(stack->children().size(), 3u);
    EXPECT_EQ(stack->children()[0]->name(), u"top"); // lower z-order first
    record_paint() = true;
    HDC dc = CreateCompatibleDC(nullptr);
    {
        Canvas canvas(dc, { 0, 0 }, { 100, 100 });
        stack->paint(canvas, { 0, 0 }, { 40, 40 }); // "top" lies outside the clip
    }
    DeleteDC(dc);
    // The switch is shared by the whole program, so it is turned off again for the tests that
    // follow.
    record_paint() = false;
    EXPECT_EQ(journal(), std::vector<std::string>({ "under paint", "over paint" }));
    journal().clear();
    stack->on_button_down({ 5, 5 }, 0);
    stack->on_button_up({ 5, 5 }, 0);
    EXPECT_EQ(journal(), std::vector<std::string>({ "over enter", "over down0 5,5 0", "over up0 5,5 0" }));
}

// Two buttons overlap here: releasing the first keeps the capture because the hold is still down.
// The move to 70,5 lies over "top", yet writes no leave or enter, since hover stays put during a
// capture.
TEST_F(ContainerTest, CaptureLastsUntilEveryButtonIsUp)
{
    auto stack = make(u"Stack");
    stack->layout({ 0, 0 }, { 100, 100 });
    stack->on_button_down({ 5, 5 }, 0);
    stack->on_hold_down({ 70, 5 }, 0); // goes to the captured child, not to the one under the point
    EXPECT_EQ(stack->captured_child()->name(), u"over");
    stack->on_button_up({ 6, 6 }, 0);
    EXPECT_NE(stack->captured_child(), nullptr);
    stack->on_mouse_move({ 70, 5 });
    stack->on_hold_up({ 70, 5 }, 0);
    EXPECT_EQ(stack->captured_child(), nullptr);
    EXPECT_EQ(journal(),
        std::vector<std::string>(
            { "over enter", "over down0 5,5 0", "over down2 70,5", "over up0 6,6 0", "over up2 70,5" }));
}

// The releases carry the last mouse point, 8,9, not the point of the press, and go out for all
// three buttons although one was pressed. They come before the disabled notices, which follow in
// child order.
TEST_F(ContainerTest, DisablingWhilePressedReleasesAllThreeButtons)
{
    auto stack = make(u"Stack");
    stack->layout({ 0, 0 }, { 100, 100 });
    stack->on_button_down({ 5, 5 }, 0);
    stack->on_mouse_move({ 8, 9 });
    journal().clear();
    stack->set_enabled(false);
    EXPECT_EQ(stack->captured_child(), nullptr);
    EXPECT_EQ(stack->hovered_child(), nullptr);
    const std::vector<std::string> expected = { "over leave", "over up0 8,9 0", "over up1 8,9",
        "over up2 8,9", "top disabled", "under disabled", "over disabled" };
    EXPECT_EQ(journal(), expected);
}

// "under" is enabled and lies at the same point, but the tap does not fall through to it: the
// disabled child on top is still the one hit.
TEST_F(ContainerTest, DisabledChildAbsorbsATap)
{
    auto stack = make(u"Stack");
    stack->layout({ 0, 0 }, { 100, 100 });
    child(*stack, u"over")->set_enabled(false);
    stack->on_mouse_move({ 5, 5 });
    journal().clear();
    stack->on_button_down({ 5, 5 }, 0);
    stack->on_button_up({ 5, 5 }, 0);
    EXPECT_EQ(stack->captured_child(), nullptr);
    EXPECT_EQ(stack->hovered_child(), nullptr);
    EXPECT_TRUE(journal().empty());
}

// "over" has the focus and is asked first. It returns false for 63, so the key goes on to "under",
// whose bound_key accepts it. Key 18 matches no bound_key, so after "over" nobody else sees it.
TEST_F(ContainerTest, KeysGoToTheFocusedChildThenToChildrenThatAcceptThem)
{
    auto stack = make(u"Stack");
    Probe* under = child(*stack, u"under");
    Probe* over = child(*stack, u"over");
    under->bound_key = 63;
    under->handled_key = 63;
    over->set_wants_focus(true);
    stack->set_has_focus(true);
    stack->set_focused_child(over);
    journal().clear();
    EXPECT_TRUE(stack->on_key_down(63));
    EXPECT_EQ(journal(), std::vector<std::string>({ "over key 63", "under key 63" }));
    journal().clear();
    EXPECT_FALSE(stack->on_key_down(18)); // no form: Tab is just a key
    EXPECT_EQ(journal(), std::vector<std::string>({ "over key 18" }));
    journal().clear();
    over->accept_text = true;
    EXPECT_TRUE(stack->on_text(u"x"));
    EXPECT_EQ(journal(), std::vector<std::string>({ "over text x" }));
}

// The skin sets no TabOrder here, so the focus follows the child order: top, under, over. Hiding
// the focused child passes the focus to the next one at once, without a move_focus() call.
TEST_F(ContainerTest, HidingTheFocusedChildMovesTheFocusByTabOrder)
{
    auto stack = make(u"Stack");
    for (Control* c : stack->children())
        c->set_wants_focus(true);
    stack->set_has_focus(true);
    EXPECT_EQ(stack->focused_child()->name(), u"top");
    child(*stack, u"top")->set_visible(false);
    EXPECT_EQ(stack->focused_child()->name(), u"under");
    EXPECT_TRUE(stack->move_focus(true));
    EXPECT_EQ(stack->focused_child()->name(), u"over");
    EXPECT_FALSE(stack->move_focus(true)); // a container that is not a form lets the focus go
    EXPECT_EQ(stack->focused_child(), nullptr);
}

} // namespace
