// Tests of the message forms over a small skin: which button answers what, and closing.
#include "../controls/controls_fixture.h"
#include "dialogs/form_file_progress.h"
#include "dialogs/message_forms.h"
#include "win/user.h"

using namespace controls_test;

namespace {

// Checks the message forms against a small skin compiled from the source text below. The tests
// either hand a button found by name straight to on_click or tap at fixed coordinates, so the
// positions in the skin and the numbers in the tests have to change together. A Confirm5Way button
// stores an answer and closes the form, the FileProgress cancel button only sets a flag, and the
// Error button closes through its Action string. The btnOther controls are there to show that a
// button the forms do not know has no effect.
const char* const g_source = R"(skin "Messages"
workarea 240 268
form Confirm5Way
  point Size 200 120
  control frmCaption Text
    point Position 0 0
    point Size 200 20
  end
  control frmMessage Text
    point Position 0 20
    point Size 200 40
  end
  control btnYes Auto.Button
    point Position 0 70
    point Size 40 20
  end
  control btnNo Auto.Button
    point Position 40 70
    point Size 40 20
  end
  control btnYesAll Auto.Button
    point Position 80 70
    point Size 40 20
  end
  control btnNoAll Auto.Button
    point Position 120 70
    point Size 40 20
  end
  control btnCancel Auto.Button
    point Position 160 70
    point Size 40 20
  end
  control btnOther Auto.Button
    point Position 0 95
    point Size 40 20
  end
end
form FileProgress
  point Size 200 120
  control frmFileName Text
    point Position 0 0
    point Size 200 20
  end
  control frmCaption Text
    point Position 0 20
    point Size 200 20
  end
  control frmMessage Text
    point Position 0 40
    point Size 200 20
  end
  control pbProgressFile Progress
    point Position 0 60
    point Size 200 10
  end
  control pbProgressTotal Progress
    point Position 0 75
    point Size 200 10
  end
  control btnCancel Button
    point Position 80 90
    point Size 40 20
  end
  control btnOther Auto.Button
    point Position 0 90
    point Size 40 20
  end
end
form Error
  point Size 200 120
  control frmCaption Text
    point Position 0 0
    point Size 200 20
  end
  control frmMessage Text
    point Position 0 20
    point Size 200 40
  end
  control btnClose Auto.Button
    point Position 80 70
    point Size 40 20
    string Action "BUTTON_CLOSE"
  end
end
)";

class MessageFormsTest : public ::testing::Test {
protected:
    // The skin is compiled once for the suite; SetUp then loads a fresh Skin from the result for
    // each test.
    static void SetUpTestSuite() { compile("messages", g_source); }
    void SetUp() override
    {
        register_plain_controls();
        skin = std::make_unique<Skin>(device_skin("messages"), SkinPair { 240, 320 }, SkinPair { 0, 0 });
        ASSERT_TRUE(skin->is_valid());
    }
    // The forms hold on to this skin's layout only as locals of the test bodies, so they are gone
    // before it is released here.
    void TearDown() override { skin.reset(); }

    // Returns the first child with that name, or null when the skin has none, so a renamed control
    // shows up as a null pointer.
    static Control* child(Form& form, const std::u16string& name)
    {
        for (Control* c : form.children())
            if (c->name() == name)
                return c;
        return nullptr;
    }

    std::unique_ptr<Skin> skin;
};

TEST_F(MessageFormsTest, EachButtonAnswersItsCodeAndCloses)
{
    struct Case {
        const char16_t* button;
        int32_t code;
    } cases[] = {
        { u"btnYes", 0 },
        { u"btnNo", 1 },
        { u"btnYesAll", 2 },
        { u"btnNoAll", 3 },
        { u"btnCancel", 4 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.button));
        // A new form for each button, because the click closes it and leaves its answer stored.
        FormMessage form(nullptr, *skin, u"Confirm5Way");
        Control* button = child(form, c.button);
        ASSERT_NE(button, nullptr);
        // Shown first, so that the visibility check after the click proves the click hid it.
        form.show(true);
        // Calls the handler directly, without hit testing, so the button's position plays no part
        // here.
        form.on_click(button, ClickEvent {});
        EXPECT_FALSE(form.is_window_visible());
        // The click closed the form: its modal run ends at once with the stored answer.
        EXPECT_EQ(form.show(), c.code);
    }
}

TEST_F(MessageFormsTest, OtherButtonsAreIgnoredAndOtherClosingAnswersNo)
{
    FormMessage form(nullptr, *skin, u"Confirm5Way");
    form.set_texts(u"Overwrite", u"Replace song.wav?");
    Control* other = child(form, u"btnOther");
    ASSERT_NE(other, nullptr);
    form.show(true);
    form.on_click(other, ClickEvent {});
    // No answer has been given yet, so this is the value the form starts with.
    EXPECT_EQ(form.result(), FormMessage::result_no);
    EXPECT_TRUE(form.is_window_visible());
    // Still open: the close that follows is what ends the run, which then answers no.
    PostMessageW(form.hwnd(), WM_CLOSE, 0, 0);
    EXPECT_EQ(form.show(), FormMessage::result_no);
}

TEST_F(MessageFormsTest, TextsGoToTheirLabels)
{
    FormError form(nullptr, *skin);
    form.set_texts(u"Copy error", u"Cannot copy song.wav");
    // The cast gives null both for a missing child and for one of another type, so the assertions
    // below cover both.
    auto* caption = dynamic_cast<ControlText*>(child(form, u"frmCaption"));
    auto* message = dynamic_cast<ControlText*>(child(form, u"frmMessage"));
    ASSERT_NE(caption, nullptr);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(caption->text(), u"Copy error");
    EXPECT_EQ(message->text(), u"Cannot copy song.wav");
    // A tap on its close button is its way out: the modal run ends.
    form.on_button_down({ 100, 80 }, 0);
    // (100, 80) is the middle of btnClose: 80 + 40 / 2 across and 70 + 20 / 2 down.
    form.on_button_up({ 100, 80 }, 0);
    // Returns only because the tap has closed the form; if the button's action did nothing, the
    // test would wait here.
    form.do_modal();
    EXPECT_FALSE(form.is_window_visible());
}

TEST_F(MessageFormsTest, ProgressCancelIsSetByItsButtonOnlyAndStays)
{
    FormFileProgress form(nullptr, *skin);
    form.show(true);
    form.on_click(child(form, u"btnOther"), ClickEvent {});
    EXPECT_FALSE(form.cancelled());
    // A tap on Cancel: the flag is set and the form stays open.
    form.on_button_down({ 100, 100 }, 0);
    // (100, 100) is the middle of btnCancel: 80 + 40 / 2 and 90 + 20 / 2.
    form.on_button_up({ 100, 100 }, 0);
    // Runs the pending messages before the checks, so a close posted by the tap would show up as a
    // hidden window.
    Form::pump_messages();
    EXPECT_TRUE(form.cancelled());
    EXPECT_TRUE(form.is_window_visible());
    form.on_click(child(form, u"btnOther"), ClickEvent {});
    // Another button must not clear the flag once it is set.
    EXPECT_TRUE(form.cancelled());
}

} // namespace
