// Text labels (wrapping, measuring), the picture text and panels (events bubbling, backgrounds).
#include "controls/control_button.h"
#include "controls/control_panel.h"
#include "controls/control_symbol_text.h"
#include "controls/control_text.h"
#include "controls_fixture.h"

using namespace controls_test;

namespace {

// The entries come in contrasting pairs: "wrap" has Wrap and AutoSize where "plain" has neither,
// and the panel names the background "other" while its template Inner names "back". Clock has
// pictures for the digits 1 to 4 and the colon but none for "?", so its text includes a character
// that cannot be drawn.
const char* const g_source = R"(skin "Test"
workarea 240 268
bitmap glyphs
bitmap back
bitmap other
font small "9 0 0 0 Tahoma"
form Texts
  point Size 200 200
  control wrap Auto.Frame
    point Position 0 0
    point Size 100 60
    int Wrap 1
    int AutoSize 1
    font Normal small
  end
  control plain Auto.Frame
    point Position 0 70
    point Size 100 20
    font Normal small
    point BorderMin 3 4
  end
  control panel Auto.Panel
    point Position 100 100
    point Size 100 100
    string FormTemplate "Inner"
    picture Background other
  end
  control digits Auto.Button
    point Position 0 120
    point Size 60 20
  end
end
form Inner
  point Size 100 100
  picture Background back
  control inside Auto.Button
    point Position 10 10
    point Size 30 20
  end
end
section Clock
  string Text "12:34?"
  picture Symbol1 glyphs 0 0 0 0 10 20 10 20
  picture Symbol2 glyphs 0 0 0 0 10 20 10 20
  picture Symbol3 glyphs 0 0 0 0 10 20 10 20
  picture Symbol4 glyphs 0 0 0 0 10 20 10 20
  picture SymbolColon glyphs 10 0 10 0 14 20 14 20
end
)";

// Here the form brings its own controls: the tests look up the Auto entries by name with find()
// instead of constructing them. Clock is the exception and is built inside its test.
class TextPanelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::filesystem::create_directories(host("skins"));
        // The bitmaps must exist before the skin that names them is compiled. This one is 20 by 20
        // so that both the digit area, 10 wide, and the colon area beside it, from 10 to 14, fit
        // inside.
        skinc_test::write_bmp(host("skins/glyphs.bmp"), 20, 20, 0, 0, 0);
        skinc_test::write_bmp(host("skins/back.bmp"), 10, 10, 0, 200, 0);
        skinc_test::write_bmp(host("skins/other.bmp"), 10, 10, 0, 0, 200);
        compile("texts", g_source);
    }
    void SetUp() override
    {
        register_plain_controls();
        skin = std::make_unique<Skin>(device_skin("texts"), SkinPair { 240, 320 }, SkinPair { 0, 0 });
        ASSERT_TRUE(skin->is_valid());
        form = std::make_unique<JournalForm>(*skin, u"Texts");
    }
    void TearDown() override
    {
        // The form was built on a reference to the skin, so it has to go first.
        form.reset();
        skin.reset();
    }

    std::unique_ptr<Skin> skin;
    std::unique_ptr<JournalForm> form;
};

TEST_F(TextPanelTest, WrapKeepsTheSpaceAtTheEndOfTheFirstLine)
{
    ControlText* label = form->find<ControlText>(u"wrap");
    ASSERT_NE(label, nullptr);
    const Font font = label->font_property(u"Normal", Font());
    // A width that holds "abcd " but not "abcd e".
    const int32_t width = font.text_size(u"abcd e").first - 1;
    // Checks that the chosen width really lies between the two texts; with a font where it did
    // not, the expected break would be wrong.
    ASSERT_GE(width, font.text_size(u"abcd ").first);
    label->set_rect(label->position(), { width, 60 });
    label->set_text(u"abcd efgh");
    EXPECT_EQ(label->lines(), std::vector<std::u16string>({ u"abcd ", u"efgh" }));
}

TEST_F(TextPanelTest, AWordWiderThanTheLabelBreaksBeforeTheFirstCharacterThatDoesNotFit)
{
    ControlText* label = form->find<ControlText>(u"wrap");
    const Font font = label->font_property(u"Normal", Font());
    const int32_t width = font.text_size(u"abc").first;
    label->set_rect(label->position(), { width, 60 });
    label->set_text(u"abcdef");
    // Only the first line is compared exactly. How "def" is divided depends on the widths of its
    // letters, so the number of lines is left open.
    ASSERT_GE(label->lines().size(), 2u);
    EXPECT_EQ(label->lines()[0], u"abc");
}

TEST_F(TextPanelTest, LineFeedsAndTheEmptyLastLine)
{
    ControlText* label = form->find<ControlText>(u"wrap");
    label->set_text(u"one\ntwo");
    EXPECT_EQ(label->lines(), std::vector<std::u16string>({ u"one", u"two" }));
    label->set_text(u"one\n");
    // A line feed at the end opens one more line, which is empty but still counts.
    EXPECT_EQ(label->lines(), std::vector<std::u16string>({ u"one", u"" }));
    const Font font = label->font_property(u"Normal", Font());
    // The empty line adds the height the font gives for an empty text, so the label grows as soon
    // as the line feed is there.
    EXPECT_EQ(label->measured_size().second, font.text_size(u"one").second + font.text_size(u"").second);

    // The same text in a label without Wrap: the line feed stays in the string as an ordinary
    // character.
    ControlText* plain = form->find<ControlText>(u"plain");
    plain->set_text(u"one\ntwo");
    EXPECT_EQ(plain->lines(), std::vector<std::u16string>({ u"one\ntwo" })); // no wrapping: one line
    // Without AutoSize only the borders are measured: the skin size wins.
    EXPECT_EQ(plain->measured_size(), SkinPair(6, 8));
    // The preferred size is the skin's 100 by 20, not the measured 6 by 8, which is twice
    // BorderMin's 3 and 4.
    EXPECT_EQ(plain->preferred_size(), SkinPair(100, 20));
    // The point lies inside the label's area, x 0 to 100 and y 70 to 90, so it is the label that
    // declines the hit, not its bounds.
    EXPECT_FALSE(plain->hit_test({ 5, 75 }));
    EXPECT_FALSE(plain->wants_focus());
}

TEST_F(TextPanelTest, SymbolTextMeasuresItsPictures)
{
    ControlSymbolText clock(form.get(), u"Clock", KIND_GLOBAL);
    EXPECT_EQ(clock.text(), u"12:34?");
    // Four digits of 10 and a colon of 4 make 44; the height is that of one line of pictures, 20.
    EXPECT_EQ(clock.measured_size(), SkinPair(44, 20)); // "?" has no picture and takes no room
    clock.set_text(u"1\n22");
    // The width is that of the longest line, two digits or 20, and the heights of the two lines
    // add up to 40.
    EXPECT_EQ(clock.measured_size(), SkinPair(20, 40));
    clock.set_text(u"");
    // An empty text still has one line, so lines() is not empty here.
    EXPECT_EQ(clock.lines().size(), 1u);
}

TEST_F(TextPanelTest, AClickInsideAPanelReachesTheFormWithTheButtonAsSender)
{
    ControlPanel* panel = form->find<ControlPanel>(u"panel");
    ASSERT_NE(panel, nullptr);
    ControlButton* inside = form->find<ControlButton>(u"inside");
    ASSERT_NE(inside, nullptr);
    // The panel's corner at 100,100 plus the button's own 10,10 in the template: positions are
    // kept in the form's coordinates, and the click below reports its point the same way.
    EXPECT_EQ(inside->position(), SkinPair(110, 110)); // laid out inside the panel
    form->on_button_down({ 115, 115 }, 0);
    form->on_button_up({ 115, 115 }, 0);
    // The whole journal is compared, so the panel may neither swallow the button's events nor add
    // any under its own name.
    EXPECT_EQ(
        form->events, std::vector<std::string>({ "press inside", "press inside", "click inside 0 115,115" }));
}

TEST_F(TextPanelTest, TheTemplatesBackgroundWinsAndHitsWhereItIsDrawn)
{
    ControlPanel* panel = form->find<ControlPanel>(u"panel");
    const std::u16string name = panel->background().bitmap()->name();
    // Only the last four characters are compared, so whatever precedes "back" in the bitmap's name
    // does not matter.
    EXPECT_EQ(name.substr(name.size() - 4), u"back");
    EXPECT_TRUE(panel->hit_test({ 190, 190 })); // a background without a mask is opaque
    // One pixel left of the panel, which starts at x 100; y 150 is within its height, so x alone
    // decides.
    EXPECT_FALSE(panel->hit_test({ 99, 150 }));
}

TEST_F(TextPanelTest, FocusInsideAPanelFocusesThePanel)
{
    ControlPanel* panel = form->find<ControlPanel>(u"panel");
    ControlButton* inside = form->find<ControlButton>(u"inside");
    panel->set_wants_focus(true);
    // The qualified name calls the base class's version directly, whatever ControlButton declares
    // under the same name.
    inside->Control::set_wants_focus(true);
    form->set_has_focus(true);
    inside->set_focus();
    // Focus is kept level by level: the form knows only its direct child, the panel, while the
    // button inside reports itself focused as well.
    EXPECT_EQ(form->focused_child(), panel);
    EXPECT_TRUE(inside->is_focused());
}

} // namespace
