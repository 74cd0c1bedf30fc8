// The main form: command lines handed over, the commands by name, the joystick, the main
// timer's display intervals and the controls that follow the Document.
#include "main_form_fixture.h"

#include "app/file_operation_ui.h"
#include "dialogs/message_forms.h"
#include "skin/dialog_skin.h"
#include "win/files.h"
#include "win/user.h"

#include <functional>

using namespace app_test;

namespace {

// Drives a MainForm through command lines, named commands, taps, key codes and timer ticks, then
// compares the Document, the PowerManager and the form's controls with the expected state. The
// fixture makes a fresh Application, Document, Skin and form for each test. Input changes the
// Document and the controls follow it; where a test needs the display brought up to date first, it
// calls notify with a DocumentChange itself. Controls are looked up by name among the form's
// direct children, and a missing name or another type gives null, so tests assert on the pointers
// before using them.
template <typename T> T* child(ControlContainer& in, const std::u16string& name)
{
    for (Control* c : in.children())
        if (c->name() == name)
            return dynamic_cast<T*>(c);
    return nullptr;
}

// Lets the mode menu item describe itself into a blank MenuItem and returns the image number it
// filled in. The caller expects that number to equal the value of the play mode.
int32_t mode_image(MainForm& form)
{
    MenuItem item(u"", u"");
    form.mode_menu_item().describe(item);
    return item.wince_bug_resource_id;
}

TEST_F(MainFormTest, HandedOverCommandLines)
{
    const std::u16string tone = u"\\My Documents\\given.wav";
    ASSERT_TRUE(make_tone(tone, 30.0));
    struct Case {
        std::u16string text;
        bool shown;
        bool playing;
    } cases[] = {
        { u"-hide", false, false },
        { u"appruntime", true, false }, // not the timed start: a path, and no such file
        { u"\\My Documents\\missing.wav", true, false },
        { tone, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(controls_test::narrow(c.text));
        // Each case starts stopped and hidden, so what is visible or playing afterwards comes from
        // this command line and not from the one before.
        document->stop(nullptr);
        form->show(false);
        form->on_command_line(c.text);
        EXPECT_EQ(form->is_window_visible(), c.shown);
        EXPECT_EQ(document->is_playing(), c.playing);
        EXPECT_FALSE(document->is_recording());
    }
}

TEST_F(MainFormTest, AnEmptyCommandLineTogglesRecordingOnlyWhileInFront)
{
    const std::u16string empty = command_line_empty;
    form->on_command_line(empty);
    EXPECT_TRUE(form->is_window_visible());
    EXPECT_FALSE(document->is_recording()) << "the window was not in front: it is only shown";
    // The second call can start a recording only if the first one brought the window to the front,
    // so this is checked before going on.
    ASSERT_EQ(GetForegroundWindow(), form->hwnd());
    form->on_command_line(empty);
    EXPECT_TRUE(document->is_recording());
    // A recording started this way goes into the folder the explorer is showing.
    EXPECT_TRUE(path_equal(path_folder(document->recording_path()), form->explorer().current_folder()));
    form->on_command_line(empty);
    EXPECT_FALSE(document->is_recording());
}

TEST_F(MainFormTest, AHandOverToAnOpenDialogReachesTheMainForm)
{
    const std::u16string tone = u"\\My Documents\\handed.wav";
    ASSERT_TRUE(make_tone(tone, 30.0));
    FormError dialog(form.get(), dialog_skin());
    COPYDATASTRUCT data {};
    // The size is in bytes and leaves out the terminating zero: the 24 characters of this path
    // give 48. The receiver has to take the length from here.
    data.cbData = DWORD(tone.size() * sizeof(char16_t));
    data.lpData = const_cast<char16_t*>(tone.data());
    // The message goes to the dialog's window, not to the main form's, which is the point of the
    // test.
    SendMessageW(dialog.hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    Form::pump_messages();
    EXPECT_TRUE(document->is_playing());
    EXPECT_EQ(document->current_path(), tone);
    EXPECT_TRUE(form->is_window_visible());
}

TEST_F(MainFormTest, ATapOnRecordRecordsAndOnStopEndsIt)
{
    form->show(true);
    // Brings the button's enabled state up to date with the Document before it is tapped.
    document->notify(DocumentChange { .state_changed = true });
    ASSERT_TRUE(child<Control>(*form, u"btnRecord")->is_enabled());
    // The taps are plain form coordinates, so they depend on where the main skin places btnRecord
    // and btnStop. If the layout moves, these points must move with it.
    form->on_button_down({ 86, 252 }, 0);
    form->on_button_up({ 86, 252 }, 0);
    EXPECT_TRUE(document->is_recording());
    form->on_button_down({ 120, 252 }, 0);
    form->on_button_up({ 120, 252 }, 0);
    EXPECT_FALSE(document->is_recording());
}

// A copy that, at its first step, does what a user or another process might do meanwhile.
class InterruptedCopy : public FileOperationUi {
public:
    InterruptedCopy(MainForm& form, const std::function<void()>& meanwhile)
        : FileOperationUi(&form, dialog_skin(), u"ConfirmYesNo")
        , m_meanwhile(meanwhile)
    {
    }
    bool on_progress(const std::u16string& path, const std::u16string& second_path, double file_fraction,
        double total_fraction) override
    {
        if (m_meanwhile) {
            // The function is moved out of the member before it is called, which leaves the member
            // empty. It therefore runs once, even if it leads back into on_progress or the copy
            // reports many steps.
            std::function<void()> once;
            once.swap(m_meanwhile);
            once();
        }
        // The base class still handles the step and its answer is returned unchanged, so the copy
        // itself goes on as usual.
        return FileOperationUi::on_progress(path, second_path, file_fraction, total_fraction);
    }

private:
    std::function<void()> m_meanwhile;
};

TEST_F(MainFormTest, WhileAFileOperationRunsCommandsWaitOrAreRefused)
{
    const std::u16string tone = u"\\My Documents\\during.wav";
    ASSERT_TRUE(make_tone(tone, 30.0));
    ASSERT_TRUE(CreateDirectoryW(u"\\My Documents\\Sub", nullptr));
    // A known start value: had VolumeUp run during the copy, the volume would be 0.6 at the end.
    document->set_volume(0.5);
    // Starts as true so that the check for false also fails if the function below was not run to
    // its end.
    bool remote_reply = true;
    InterruptedCopy copy(*form, [&] {
        // A failing ASSERT leaves just this function, not the test; the copy would carry on and
        // the checks after it would report the rest.
        ASSERT_TRUE(FileOperationUi::is_operation_running());
        EXPECT_FALSE(form->execute_command(u"VolumeUp"));
        IpcStringArgument request(tone + u",y");
        // Request and reply travel through the same channel. It is emptied first so that the value
        // popped below cannot be a leftover.
        get_ipc_channel().clear();
        push_ipc_argument(get_ipc_channel(), &request);
        // The handler returns true although playing is refused; the refusal is the false in the
        // reply.
        EXPECT_TRUE(MainForm::on_remote_play(*form));
        IpcBoolArgument reply;
        EXPECT_TRUE(pop_ipc_argument(get_ipc_channel(), &reply));
        remote_reply = reply.value();
        // Unlike the named command and the remote request, a command line is not refused but kept
        // for later.
        form->on_command_line(tone);
    });
    ASSERT_TRUE(copy.copy_all({ tone }, u"\\My Documents\\Sub"));
    EXPECT_NEAR(document->volume(), 0.5, 1e-9) << "the named command was not run";
    EXPECT_FALSE(remote_reply);
    EXPECT_FALSE(document->is_playing()) << "neither the remote command nor the command line ran";
    // The kept command line is applied by a tick of the main timer once the copy is over, not by
    // the end of copy_all.
    form->on_timer_broadcast(form->main_timer());
    EXPECT_TRUE(document->is_playing()) << "the command line handed over meanwhile is applied afterwards";
    EXPECT_EQ(document->current_path(), tone);
}

TEST_F(MainFormTest, ModeCyclesThePlayModesAndTheSoftKeyImageFollows)
{
    document->set_play_mode(play_single_once);
    // Five steps from play_single_once, the last one wrapping round to the start.
    const PlayMode expected[] = { play_single_repeat, play_playlist_once, play_playlist_repeat,
        play_playlist_shuffle, play_single_once };
    for (PlayMode mode : expected) {
        form->execute_command(u"Mode");
        EXPECT_EQ(document->play_mode(), mode);
        EXPECT_EQ(mode_image(*form), int32_t(mode));
    }
}

TEST_F(MainFormTest, PanelShowsThePanelOfTheModeButton)
{
    // The position in this array is the appearance number: 0 is the explorer, 1 the levels, 2 the
    // equalizer and 3 the further controls.
    Control* shown[] = { &form->explorer(), &form->levels_panel(), &form->equalizer_panel(),
        &form->more_controls_panel() };
    for (int32_t appearance : { 2, 3, 1, 0 }) {
        // Sets the button's state without a click; the command then reads it to choose the panel.
        // The inner loop checks that the other three panels are hidden as well.
        form->mode_button().set_state(appearance);
        form->execute_command(u"Panel");
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(shown[i]->is_visible(), i == appearance)
                << "appearance " << appearance << ", panel " << i;
    }
    // Without a click the command shows the panel of the appearance again.
    form->explorer().set_visible(false);
    form->execute_command(u"Panel");
    EXPECT_TRUE(form->explorer().is_visible());
}

TEST_F(MainFormTest, VolumeStepsStoreTheClampedValue)
{
    // A step is 0.1 and the result is held between 0 and 1: 0.95 up would be 1.05 and gives 1.0,
    // and 0.05 down would be -0.05 and gives 0.0. The settings must hold the limited value too.
    struct Case {
        double start;
        const char16_t* command;
        double after;
    } cases[] = { { 0.5, u"VolumeUp", 0.6 }, { 0.95, u"VolumeUp", 1.0 }, { 1.0, u"VolumeUp", 1.0 },
        { 0.05, u"VolumeDown", 0.0 }, { 0.0, u"VolumeDown", 0.0 } };
    for (const Case& c : cases) {
        document->set_volume(c.start);
        form->execute_command(c.command);
        EXPECT_NEAR(document->volume(), c.after, 1e-9)
            << controls_test::narrow(c.command) << " from " << c.start;
        EXPECT_NEAR(document->settings().volume, c.after, 1e-9);
    }
}

TEST_F(MainFormTest, ClockModeSwitchesElapsedAndRemaining)
{
    ASSERT_TRUE(form->clock().is_elapsed_mode());
    form->execute_command(u"ClockMode");
    EXPECT_FALSE(form->clock().is_elapsed_mode());
    form->execute_command(u"ClockMode");
    EXPECT_TRUE(form->clock().is_elapsed_mode());
}

TEST_F(MainFormTest, TheJoystickRunsItsSettingsOrGoesToTheForm)
{
    Settings settings = document->settings();
    settings.joy_left_action = u"";
    settings.joy_right_action = u"VolumeDown";
    document->set_settings(settings);
    // Set after set_settings, because the settings carry a volume of their own.
    document->set_volume(0.5);
    EXPECT_FALSE(form->on_key(4)) << "an empty action leaves Left to the form";
    EXPECT_NEAR(document->volume(), 0.5, 1e-9);
    // Key 5 is Right and key 4 is Left. True means the key was used up by its action, here one
    // step down from 0.5 to 0.4.
    EXPECT_TRUE(form->on_key(5));
    EXPECT_NEAR(document->volume(), 0.4, 1e-9);
}

TEST_F(MainFormTest, TheTimerSetsTheDisplayIntervalForWhatHappens)
{
    Settings settings = document->settings();
    settings.play_turn_off = 20;
    settings.record_turn_off = 40;
    document->set_settings(settings);
    PowerManager& power = *form->power_manager();
    const std::u16string tone = u"\\My Documents\\tick.wav";
    ASSERT_TRUE(make_tone(tone, 30.0));

    // A value that none of the states would set, so an untouched interval can be told from one set
    // again. The 3.0 further down does the same job.
    power.set_idle_interval(7.0);
    form->on_timer_broadcast(form->main_timer() + 1000);
    EXPECT_EQ(power.idle_interval(), 7.0) << "another timer's tick only reaches the children";
    form->on_timer_broadcast(form->main_timer());
    EXPECT_EQ(power.idle_interval(), 0.0) << "idle: never off";

    ASSERT_TRUE(form->play_path(tone));
    form->on_timer_broadcast(form->main_timer());
    EXPECT_EQ(power.idle_interval(), 20.0);
    power.set_idle_interval(3.0);
    form->on_timer_broadcast(form->main_timer());
    EXPECT_EQ(power.idle_interval(), 3.0) << "applied once per playback";

    // Started while the tone is playing: the next tick must change from the play interval to the
    // record interval.
    form->execute_command(u"Record");
    ASSERT_TRUE(document->is_recording());
    form->on_timer_broadcast(form->main_timer());
    EXPECT_EQ(power.idle_interval(), 40.0);
    document->stop(nullptr);
    ASSERT_TRUE(form->play_path(tone));
    form->on_timer_broadcast(form->main_timer());
    EXPECT_EQ(power.idle_interval(), 20.0) << "playing after recording applies the play interval";
}

TEST_F(MainFormTest, ControlsFollowTheDocument)
{
    auto* stop = child<Control>(*form, u"btnStop");
    auto* mark = child<Control>(*form, u"btnNewMark");
    auto* play = child<ControlState>(*form, u"btnPlay");
    auto* title = child<ControlText>(*form, u"frmTitle");
    auto* stereo = child<ControlCheck>(*form, u"checkStereo");
    auto* record = child<ControlState>(*form, u"btnRecord");
    // Stops the test here if the skin lacks a control or gives it another type; the lines below
    // use the pointers unchecked.
    ASSERT_TRUE(stop && mark && play && title && stereo && record);
    document->notify(DocumentChange { .state_changed = true });
    EXPECT_EQ(record->is_enabled(), document->can_record());
    EXPECT_FALSE(stop->is_enabled());
    EXPECT_FALSE(mark->is_enabled());
    EXPECT_FALSE(stereo->is_enabled()) << "the indicators only display";

    const std::u16string tone = u"\\My Documents\\stereo.wav";
    // Two channels, so that the stereo indicator has something to show.
    ASSERT_TRUE(make_tone(tone, 30.0, 2));
    ASSERT_TRUE(form->play_path(tone));
    document->notify(DocumentChange {});
    EXPECT_TRUE(stop->is_enabled());
    EXPECT_TRUE(mark->is_enabled());
    EXPECT_EQ(play->state(), 1);
    EXPECT_TRUE(stereo->is_checked());
    EXPECT_EQ(title->text(), document->title());

    // Play on a playing file pauses it, and PlayStop then ends it from the paused state. No notify
    // is called here, so the buttons must have followed in the course of the commands.
    form->execute_command(u"Play");
    EXPECT_TRUE(document->is_paused());
    EXPECT_EQ(play->state(), 0) << "paused: the play look";
    form->execute_command(u"PlayStop");
    EXPECT_FALSE(document->is_playing());
    EXPECT_FALSE(stop->is_enabled());
}

TEST_F(MainFormTest, TheFileMenuOffersSettingsHelpAndExit)
{
    MenuItem file(u"File", u"File");
    form->on_menu_popup(file);
    ASSERT_EQ(file.children.count(), 3);
    const char16_t* ids[] = { u"Settings", u"Help", u"Exit" };
    // A separator follows Settings and Exit but not Help.
    const bool separators[] = { true, false, true };
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(file.children.at(i).id, ids[i]);
        EXPECT_EQ(file.children.at(i).caption, skin->text(ids[i]));
        EXPECT_EQ(file.children.at(i).separator_after, separators[i]);
    }
    // A menu other than File must come back as empty as it went in.
    MenuItem other(u"Other", u"Other");
    form->on_menu_popup(other);
    EXPECT_TRUE(other.children.empty());
}

} // namespace
