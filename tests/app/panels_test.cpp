// Tests of the main window's levels, equalizer and more-controls panels over the main skin: what
// a user's slider, check box and combo do to the Document, and how the panels follow it.
#include "app/panel_equalizer.h"
#include "app/panel_levels.h"
#include "app/panel_more_controls.h"
#include "controls/plain_controls.h"
#include "document/document.h"
#include "foundation/application.h"
#include "foundation/file_info.h"
#include "foundation/path.h"
#include "foundation/text.h"
#include "skin/form.h"
#include "skin/skin.h"
#include "temp_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Works the sliders, check boxes and combos of the three panels and checks both directions: the
// Document takes the value, and the panels then show what the Document holds, which may differ
// from what was proposed. The skin and the English texts are copied to the test device once for
// the suite, while each test gets its own Application, Document and Skin. A test then calls
// build() for the form and panels; settings changed before it form their first state, and later
// changes reach them through notify. File paths here are relative to the device's root folder on
// the host.
std::string host(const std::string& relative)
{
    return test_support::temp_device_root() + "/" + relative;
}

// Cuts each UTF-16 unit to one byte, which is right for ASCII alone; that is enough for the names
// and texts compared here.
std::string narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

// Keeps the order, so that a whole list can be compared at once and printed readably on failure.
std::vector<std::string> narrow_all(const std::vector<std::u16string>& texts)
{
    std::vector<std::string> out;
    for (const std::u16string& text : texts)
        out.push_back(narrow(text));
    return out;
}

// A user's tap on a check box: it toggles and reports the click to its panel.
void tap(ControlCheck& check)
{
    check.fire_click(ClickEvent {});
}

// The main form with the three panels built as the main window builds them, over the Document.
class PanelsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        register_plain_controls();
        // The skin is taken from the build folder but the language file from the source folder.
        // Existing copies are overwritten, since copy_file would otherwise throw on files left by
        // an earlier run.
        const fs::path built = fs::path(WAVORIUM_BINARY_DIR) / "data/skins/Default";
        fs::create_directories(host("skins/Default"));
        // The skin and every bitmap it names.
        for (const auto& entry : fs::directory_iterator(built))
            fs::copy_file(entry.path(), host("skins/Default/" + entry.path().filename().string()),
                fs::copy_options::overwrite_existing);
        fs::copy_file(fs::path(WAVORIUM_SOURCE_DIR) / "data/English.lng", host("English.lng"),
            fs::copy_options::overwrite_existing);
    }
    static void TearDownTestSuite()
    {
        // With an error code the removals do not throw, so a folder that is already gone does not
        // fail the suite.
        std::error_code ignored;
        fs::remove_all(host("skins/Default"), ignored);
        fs::remove(host("English.lng"), ignored);
    }

    void SetUp() override
    {
        // Set before the Document is made, so that it is in force for whatever audio the Document
        // opens. The recording input is a tone, so levels can be measured without a microphone.
        setenv("WAVORIUM_AUDIO", "file:in=tone:440,pace=x4", 1);
        fs::create_directories(host("rec"));
        FileInfo(u"\\Temp").exists();
        std::string program_folder = to_narrow(path_folder(expand_macros(u"%app_full_name%")));
        // The device path uses backslashes, which the host would take as part of a file name, so
        // they become slashes before the folder is created.
        for (char& c : program_folder)
            c = c == '\\' ? '/' : c;
        fs::create_directories(host(program_folder));
        application = std::make_unique<Application>(nullptr, u"PanelsTest");
        document = std::make_unique<Document>();
        skin = std::make_unique<Skin>(
            u"\\skins\\Default\\Default.skin", SkinPair { 240, 320 }, SkinPair { 240, 268 });
        ASSERT_TRUE(skin->is_valid());
    }
    void TearDown() override
    {
        // Taken down in the reverse order of building: the panels stand on the form and the form
        // on the skin. The Document goes after them, and the recordings are deleted once it has
        // stopped.
        more.reset();
        equalizer.reset();
        levels.reset();
        form.reset();
        skin.reset();
        // TearDown also runs when SetUp failed part of the way, so the Document may not exist yet.
        if (document)
            document->stop();
        document.reset();
        application.reset();
        std::error_code ignored;
        fs::remove_all(host("rec"), ignored);
    }

    // Without texts the skin has no language loaded and captions show their keys. A failing ASSERT
    // in here leaves build() but not the calling test.
    void build(bool with_texts = true)
    {
        if (with_texts) {
            ASSERT_TRUE(skin->load_texts(u"\\English.lng"));
        }
        form = std::make_unique<Form>(nullptr, *skin, u"Main", nullptr);
        levels = std::make_unique<PanelLevels>(form.get(), u"PanelLevels", 0);
        equalizer = std::make_unique<PanelEqualizer>(form.get(), u"PanelEqualizer", 0);
        more = std::make_unique<PanelMoreControls>(form.get(), u"PanelMoreControls", 0);
        // Every kind of change is reported at once, so the new panels take their whole first state
        // from the Document.
        document->notify(DocumentChange {
            .items_changed = true, .position_changed = true, .state_changed = true, .volume_changed = true });
    }

    // A settings change as the settings file would bring it.
    void change_settings(void (*edit)(Settings&))
    {
        // The settings are copied, edited and handed back whole, so fields the edit leaves alone
        // keep their values. Before build() no panel hears the notify, and the change is simply
        // what the panels start with. The edit is a plain function pointer, so a lambda passed
        // here cannot capture anything.
        Settings copy = document->settings();
        edit(copy);
        document->set_settings(copy);
        document->notify(DocumentChange());
    }

    std::unique_ptr<Application> application;
    std::unique_ptr<Document> document;
    std::unique_ptr<Skin> skin;
    std::unique_ptr<Form> form;
    std::unique_ptr<PanelLevels> levels;
    std::unique_ptr<PanelEqualizer> equalizer;
    std::unique_ptr<PanelMoreControls> more;
};

TEST_F(PanelsTest, LevelSlidersSetTheDocumentAndShowWhatItHolds)
{
    build();
    enum class Slider { vas, input, output };
    // Input values between 0.45 and 0.55, both ends excluded, become 0.5: 0.52 and 0.46 snap,
    // while 0.45, 0.55 and 0.56 stay. The same 0.52 on the threshold slider is stored as it is.
    struct Case {
        Slider slider;
        double moved_to;
        double stored;
    } cases[] = {
        { Slider::input, 0.52, 0.5 },
        { Slider::input, 0.56, 0.56 },
        { Slider::input, 0.46, 0.5 },
        { Slider::input, 0.45, 0.45 },
        { Slider::input, 0.55, 0.55 },
        { Slider::input, 0.1, 0.1 },
        { Slider::vas, 0.3, 0.3 },
        { Slider::vas, 0.52, 0.52 }, // only the input snaps to the middle
        { Slider::output, 0.7, 0.7 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.slider)) + " " + std::to_string(c.moved_to));
        ControlProgress& slider = c.slider == Slider::vas ? levels->vas()
            : c.slider == Slider::input                   ? levels->input()
                                                          : levels->output();
        // The slider proposes; the value it shows comes back from the Document.
        slider.propose_value(c.moved_to);
        switch (c.slider) {
        case Slider::vas:
            EXPECT_DOUBLE_EQ(document->vas_threshold(), c.stored);
            // The threshold is shown on both level meters as their second value, beside the
            // measured level in the first.
            EXPECT_DOUBLE_EQ(levels->vas_left().value2(), c.stored);
            EXPECT_DOUBLE_EQ(levels->vas_right().value2(), c.stored);
            break;
        case Slider::input:
            EXPECT_DOUBLE_EQ(document->settings().input, c.stored);
            EXPECT_NEAR(document->input_level(), c.stored, 1e-6);
            break;
        case Slider::output:
            EXPECT_NEAR(document->volume(), c.stored, 0.01);
            break;
        }
        // Read after the round trip: for the input moved to 0.52, the slider must stand at 0.5 and
        // not where it was dragged.
        EXPECT_NEAR(slider.value(), c.stored, 0.01);
    }
}

TEST_F(PanelsTest, SwitchesAndTheirIndicators)
{
    // Done before build(), so that the panel has to show this state from the start and not in
    // answer to a change.
    change_settings([](Settings& s) { s.vas_on = true; });
    build();
    // The output has no switch.
    EXPECT_FALSE(levels->output_check().is_checked());
    EXPECT_FALSE(levels->output_check().is_enabled());
    EXPECT_FALSE(levels->output_indicator().is_checked());
    // The indicators only display, so they stay disabled whatever their switch says.
    for (ControlCheck* indicator :
        { &levels->vas_indicator(), &levels->input_indicator(), &levels->output_indicator() })
        EXPECT_FALSE(indicator->is_enabled());

    // Voice activation on: its switch and indicator unchecked, the threshold slider usable.
    EXPECT_FALSE(levels->vas_check().is_checked());
    EXPECT_FALSE(levels->vas_indicator().is_checked());
    EXPECT_TRUE(levels->vas().is_enabled());
    tap(levels->vas_check());
    // A check mark here means switched off: with vas_on false, the switch and the indicator are
    // checked and the threshold slider cannot be moved.
    EXPECT_FALSE(document->vas_on());
    EXPECT_TRUE(levels->vas_check().is_checked());
    EXPECT_TRUE(levels->vas_indicator().is_checked());
    EXPECT_FALSE(levels->vas().is_enabled());
    tap(levels->vas_check());
    EXPECT_TRUE(document->vas_on());
    EXPECT_TRUE(levels->vas().is_enabled());

    // The input switch mutes the recording input; the switch shows whether the input is active.
    tap(levels->input_check());
    EXPECT_FALSE(document->settings().input_on);
    EXPECT_FALSE(document->is_input_active());
    EXPECT_TRUE(levels->input_check().is_checked());
    EXPECT_TRUE(levels->input_indicator().is_checked());
    // Recording starts with the input muted, to show that starting does not unmute it.
    ASSERT_TRUE(document->record_new(u"\\rec"));
    document->notify(DocumentChange());
    EXPECT_FALSE(document->is_input_active());
    EXPECT_TRUE(levels->input_indicator().is_checked());
    // Unmuting takes effect while the recording runs: the input is active at once and both marks
    // disappear, with no notify from the test.
    tap(levels->input_check());
    EXPECT_TRUE(document->settings().input_on);
    EXPECT_TRUE(document->is_input_active());
    EXPECT_FALSE(levels->input_check().is_checked());
    EXPECT_FALSE(levels->input_indicator().is_checked());
}

TEST_F(PanelsTest, MetersFollowTheRecordedInput)
{
    change_settings([](Settings& s) { s.vas_on = true; });
    build();
    ASSERT_TRUE(document->record_new(u"\\rec"));
    // The tone reaches the level filter in real time: wait for it.
    for (int i = 0; i < 400 && document->input_peak(0) <= 0.0; ++i) {
        // Each pass runs the Document's timer and the message queue, then waits 10 ms. The 400
        // passes allow at least four seconds, and the loop ends as soon as a peak appears.
        document->on_timer();
        Form::pump_messages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Separates a tone that did not arrive from a meter that does not show it; without a peak the
    // checks below would mean nothing.
    ASSERT_GT(document->input_peak(0), 0.0);
    // A change of position alone must be enough to refresh the meters.
    document->notify(DocumentChange { .position_changed = true });
    EXPECT_GT(levels->input_left().value(), 0.0);
    EXPECT_EQ(levels->input_left().value(), levels->input_right().value());
    EXPECT_EQ(levels->vas_left().value(), levels->vas_right().value());
    EXPECT_EQ(levels->output_left().value(), 0.0); // nothing plays
    EXPECT_TRUE(document->stop());
}

TEST_F(PanelsTest, SpeedSliderFormula)
{
    build();
    // Speed is 0.5 + 1.5 * position, so 0.6 gives 1.4 and the ends give 0.5 and 2.0. Results close
    // to 1 are taken as exactly 1: 0.36 gives 1.04 and snaps, while 0.37 gives 1.055 and stays.
    // The slider is then set back from the stored speed, so a snapped one shows (1 - 0.5) / 1.5,
    // one third.
    struct Case {
        double position;
        double speed;
        double shown;
    } cases[] = {
        { 0.33, 1.0, 1.0 / 3.0 }, // 0.995 is taken as normal speed
        { 0.0, 0.5, 0.0 },
        { 1.0, 2.0, 1.0 },
        { 0.36, 1.0, 1.0 / 3.0 }, // 1.04
        { 0.37, 1.055, 0.37 },
        { 0.29, 0.935, 0.29 },
        { 0.6, 1.4, 0.6 },
        { 0.2, 0.8, 0.2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        more->speed().propose_value(c.position);
        EXPECT_NEAR(document->speed(), c.speed, 1e-9);
        EXPECT_NEAR(more->speed().value(), c.shown, 1e-9);
    }
    // Pitch keeping: the Document keeps normal or half speed.
    more->speed().propose_value(0.6);
    // The speed is 1.4 at this moment, so the 1.0 found below is the work of the pitch lock.
    tap(more->tone());
    EXPECT_TRUE(document->settings().pitch_lock);
    EXPECT_DOUBLE_EQ(document->speed(), 1.0);
    EXPECT_TRUE(more->tone().is_checked());
    tap(more->tone());
    EXPECT_FALSE(document->settings().pitch_lock);
}

TEST_F(PanelsTest, SpeedIsDisabledWhileRecording)
{
    build();
    EXPECT_TRUE(more->speed().is_enabled());
    ASSERT_TRUE(document->record_new(u"\\rec"));
    // Lets the panel see the new state before the slider is checked; the same is done after the
    // stop.
    document->notify(DocumentChange());
    EXPECT_FALSE(more->speed().is_enabled());
    EXPECT_TRUE(document->stop());
    document->notify(DocumentChange { .state_changed = true });
    EXPECT_TRUE(more->speed().is_enabled());
}

TEST_F(PanelsTest, DynamicsCombos)
{
    build();
    const std::vector<std::string> english = { "Off", "Low", "Medium", "High" };
    // The position in this list is the level stored in the settings, from 0 for Off to 3 for High.
    EXPECT_EQ(narrow_all(more->noise().strings), english);
    EXPECT_EQ(narrow_all(more->limiter().strings), english);
    EXPECT_EQ(narrow_all(more->booster().strings), english);

    // Settings as the file may hold them: too large selects the last item, negative none.
    change_settings([](Settings& s) {
        s.noise = 7;
        s.limiter = -1;
        s.booster = 2;
    });
    // 7 is past the last item and selects 3, while -1 leaves the combo without a selection and its
    // text empty.
    EXPECT_EQ(more->noise().selected_index(), 3);
    EXPECT_EQ(narrow(more->noise().text_part().text()), "High");
    EXPECT_EQ(more->limiter().selected_index(), -1);
    EXPECT_EQ(narrow(more->limiter().text_part().text()), "");
    EXPECT_EQ(more->booster().selected_index(), 2);

    // A combo closed on an item sets its level.
    struct Case {
        ControlComboStrings* combo;
        int index;
        // A pointer to the member ties each combo to its own field, so a combo that writes to
        // another one's setting is noticed. The combos stand at 3, -1 and 2 here and go to 1, 3
        // and 0, so each expected value is a real change.
        int Settings::*field;
    } cases[] = {
        { &more->noise(), 1, &Settings::noise },
        { &more->limiter(), 3, &Settings::limiter },
        { &more->booster(), 0, &Settings::booster },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.combo->name()));
        c.combo->select(c.index);
        // No dropdown is opened in the test, so its closing is reported to the combo's container
        // by hand.
        c.combo->get_container()->on_dropdown_closed(c.combo);
        EXPECT_EQ(document->settings().*c.field, c.index);
    }
}

TEST_F(PanelsTest, CombosShowKeysWithoutTextsAndTextsAfterALanguageLoads)
{
    // Builds the panels before any language is loaded, so the items start out as their keys.
    build(false);
    EXPECT_EQ(narrow_all(more->noise().strings),
        (std::vector<std::string> { "DynamicProcessorOff", "DynamicProcessorLow", "DynamicProcessorMedium",
            "DynamicProcessorHigh" }));
    change_settings([](Settings& s) { s.booster = 1; });
    // Nothing is rebuilt or notified after this call, so the combos must follow the language by
    // themselves. The selected item's text has to change with the list: index 1 now reads "Low".
    ASSERT_TRUE(skin->load_texts(u"\\English.lng"));
    EXPECT_EQ(
        narrow_all(more->booster().strings), (std::vector<std::string> { "Off", "Low", "Medium", "High" }));
    EXPECT_EQ(narrow(more->booster().text_part().text()), "Low");
}

TEST_F(PanelsTest, EqualizerBandsFollowTheirCheckBoxesAndGoToTheSettings)
{
    // The values are frequency, amplitude, width and whether the band is active. Settings count
    // bands from 0, while check boxes and curve names count from 1: equalizer[1] belongs to
    // band_check(2) and "Eq2".
    change_settings([](Settings& s) {
        s.equalizer[0] = EqualizerBand(100, 3, 1, true);
        s.equalizer[1] = EqualizerBand(1000, -2, 2, true);
        s.equalizer[2] = EqualizerBand(5000, 6, 0.5, false);
    });
    build();
    // Reads the names from the curve again at each call, so it shows the bands present at that
    // moment.
    auto band_names = [&] {
        std::vector<std::string> names;
        for (const EqBand& band : equalizer->equalizer().bands())
            names.push_back(narrow(band.m_name));
        return names;
    };
    // The third band is inactive and so absent from the curve, though its values are in the
    // settings.
    EXPECT_EQ(band_names(), (std::vector<std::string> { "Eq1", "Eq2" }));
    EXPECT_TRUE(equalizer->band_check(1).is_checked());
    EXPECT_TRUE(equalizer->band_check(2).is_checked());
    EXPECT_FALSE(equalizer->band_check(3).is_checked());
    EXPECT_DOUBLE_EQ(equalizer->equalizer().band_width(u"Eq2"), 2.0);

    // Off: the band leaves the curve; its values stay in the settings for the next time.
    tap(equalizer->band_check(2));
    EXPECT_EQ(band_names(), (std::vector<std::string> { "Eq1" }));
    const EqualizerBand off = document->settings().equalizer[1];
    EXPECT_FALSE(off.active);
    EXPECT_DOUBLE_EQ(off.frequency, 1000);
    EXPECT_DOUBLE_EQ(off.amplitude, -2);
    EXPECT_DOUBLE_EQ(off.width, 2);
    tap(equalizer->band_check(2));
    EXPECT_TRUE(document->settings().equalizer[1].active);
    // The band had left the curve, so the frequency it returns with has to come from the settings.
    EXPECT_DOUBLE_EQ(equalizer->equalizer().band_frequency(u"Eq2"), 1000);

    // This band was off when the panel was built and had no place on the curve. Switching it on
    // must bring its stored 5000, 6 and 0.5 and not some default values.
    tap(equalizer->band_check(3));
    const EqualizerBand on = document->settings().equalizer[2];
    EXPECT_TRUE(on.active);
    EXPECT_DOUBLE_EQ(on.frequency, 5000);
    EXPECT_DOUBLE_EQ(on.amplitude, 6);
    EXPECT_DOUBLE_EQ(on.width, 0.5);

    // The end of a drag on the curve writes the curve's values.
    equalizer->equalizer().set_band(u"Eq1", 200, 4, 1.5);
    // The panel's container receives the curve's click, as at the end of a drag, and copies the
    // band from the curve into the settings.
    equalizer->container().on_click(&equalizer->equalizer(), ClickEvent {});
    const EqualizerBand dragged = document->settings().equalizer[0];
    EXPECT_TRUE(dragged.active);
    EXPECT_DOUBLE_EQ(dragged.frequency, 200);
    EXPECT_DOUBLE_EQ(dragged.amplitude, 4);
    EXPECT_DOUBLE_EQ(dragged.width, 1.5);

    // Another control's click writes nothing.
    equalizer->equalizer().set_band(u"Eq1", 300, 1, 1);
    equalizer->container().on_click(&levels->vas_check(), ClickEvent {});
    // The curve now holds 300 for this band, but the click came from a check box, so the settings
    // keep the 200 of the drag.
    EXPECT_DOUBLE_EQ(document->settings().equalizer[0].frequency, 200);
}

} // namespace
