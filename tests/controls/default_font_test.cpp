// Labels and buttons of a skin that names no fonts draw their texts in the default font.
#include "controls/control_button.h"
#include "controls/control_text.h"
#include "event_form.h"

using namespace controls_test;

namespace {

// Paints a label and a button that have texts but no font in their skin, counts the dark pixels
// inside each, and compares the label's default font with one built from a FontSpec that is given
// only the skin's scale.
const char* const g_source = R"(skin "Test"
workarea 240 268
form Fonts
  point Size 240 200
  control label Auto.Frame
    point Position 0 0
    point Size 200 30
    string Text "Hello, device"
  end
  control button Auto.Button
    point Position 0 40
    point Size 80 30
    string Text "Tap"
  end
end
)";

class DefaultFont : public ::testing::Test {
protected:
    static void SetUpTestSuite() { compile("fonts", g_source); }
    void SetUp() override
    {
        // The tests find the label and the button as soon as the form is built, so their kinds
        // must be registered before it.
        register_plain_controls();
        skin = std::make_unique<Skin>(device_skin("fonts"), SkinPair { 240, 320 }, SkinPair { 0, 0 });
        ASSERT_TRUE(skin->is_valid());
        form = std::make_unique<JournalForm>(*skin, u"Fonts");
    }

    // Members are destroyed in reverse order, so the form goes before the skin it refers to.
    std::unique_ptr<Skin> skin;
    std::unique_ptr<JournalForm> form;
};

// Dark pixels in a rectangle of a painted surface.
int ink(const Painted& painted, SkinPair position, SkinPair size)
{
    int count = 0;
    // The right and bottom edges are left out. Only the lowest byte, blue, is tested: black counts
    // and white does not.
    for (int y = position.second; y < position.second + size.second; ++y)
        for (int x = position.first; x < position.first + size.first; ++x)
            count += (painted.at(x, y) & 0xFF) < 0x80;
    return count;
}

TEST_F(DefaultFont, LabelsAndButtonsDrawTheirText)
{
    struct Case {
        const char16_t* name;
        const char* what;
    };
    for (const Case& c : { Case { u"label", "a label" }, Case { u"button", "a button" } }) {
        SCOPED_TRACE(c.what);
        Control* control = form->find<Control>(c.name);
        ASSERT_NE(control, nullptr);
        // The surface has the form's size, so a control's position is also its place in the
        // picture.
        Painted painted(240, 200);
        control->paint(painted.canvas, { 0, 0 }, { 240, 200 });
        // Some strokes of a 12-point text, nothing like a filled box.
        const int drawn = ink(painted, control->position(), control->size());
        EXPECT_GT(drawn, 20) << "the text is drawn";
        // The limit is half the area: 3000 pixels for the 200 x 30 label, 1200 for the 80 x 30
        // button.
        EXPECT_LT(drawn, control->size().first * control->size().second / 2);
    }
}

TEST_F(DefaultFont, IsTwelvePointTahomaAtTheSkinsScale)
{
    ControlText* label = form->find<ControlText>(u"label");
    ASSERT_NE(label, nullptr);
    const Font expected(FontSpec(skin->scale()));
    EXPECT_FALSE(label->default_font().is_empty());
    EXPECT_EQ(label->default_font().text_size(u"Hello, device"), expected.text_size(u"Hello, device"));
    // Equal sizes alone would also hold for two fonts that measure nothing.
    EXPECT_GT(expected.text_size(u"Hello, device").second, 10);
}

} // namespace
