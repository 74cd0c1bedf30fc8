// The main window: construction, clicks, sliders, keys, menus, handed-over command lines, the
// main timer and the updates that follow the Document.
#include "app/main_form.h"

#include "app/file_operation_ui.h"
#include "app/remote_commands.h"
#include "controls/control_edit.h"
#include "dialogs/message_forms.h"
#include "foundation/application.h"
#include "foundation/ipc_sender.h"
#include "foundation/log.h"
#include "foundation/path.h"
#include "foundation/text.h"
#include "skin/dialog_skin.h"
#include "skin/form_impl.h"
#include "skin/skin.h"
#include "win/files.h"
#include "win/kernel.h"
#include "win/user.h"

namespace {

// Turns clicks, slider moves, keys, command lines and timer ticks into calls on the Document, and
// copies the Document's state back into the controls in on_document_changed. Buttons and joystick
// actions go through execute_command by name, while the sliders set the Document directly and then
// notify it of just the part that moved. The timer tick applies the idle intervals, reports
// failures and runs what was put off during a file operation. It sets m_timer to 0 while it works,
// so that ticks arriving meanwhile do not start the same work again.
const DocumentChange g_empty_change {};

// Whether the control, or a control in a panel inside it, is an in-place editor that has the focus.
bool editor_has_focus(ControlContainer& container)
{
    // The focus is followed one level at a time: a focused panel is not an editor itself, so its
    // own container is asked in turn, until an editor, a hidden control or a control without a
    // container ends the search.
    Control* focused = container.focused_child();
    if (!focused || !focused->is_visible())
        return false;
    if (dynamic_cast<ControlEdit*>(focused))
        return true;
    ControlContainer* inner = focused->get_panel_container();
    return inner && editor_has_focus(*inner);
}

} // namespace

// The counts given to m_play, m_record and m_mode are their numbers of states: on_document_changed
// sets 0 or 1 on the first two, and show_panel takes 0 to 3 from the last. The hardware keys and
// the power manager are created before the settings are applied, because the body uses both
// pointers without a check.
MainForm::MainForm(Skin& skin, const std::u16string& form_name)
    : Form(nullptr, skin, form_name, nullptr)
    , m_explorer(this, u"PanelFileExplorer")
    , m_levels(this, u"PanelLevels", KIND_FORM_TEMPLATE)
    , m_equalizer(this, u"PanelEqualizer", KIND_FORM_TEMPLATE)
    , m_more_controls(this, u"PanelMoreControls", KIND_FORM_TEMPLATE)
    , m_new_mark(this, u"btnNewMark", KIND_FORM_TEMPLATE)
    , m_rewind(this, u"btnRewind", KIND_FORM_TEMPLATE)
    , m_forward(this, u"btnForward", KIND_FORM_TEMPLATE)
    , m_play(2, this, u"btnPlay", KIND_FORM_TEMPLATE)
    , m_record(2, this, u"btnRecord", KIND_FORM_TEMPLATE)
    , m_stop(this, u"btnStop", KIND_FORM_TEMPLATE)
    , m_volume(this, u"pbOutput", KIND_FORM_TEMPLATE)
    , m_position(this, u"pbPosition", KIND_FORM_TEMPLATE)
    , m_mode(4, this, u"btnMode", KIND_FORM_TEMPLATE)
    , m_record_lamp(this, u"checkRec", KIND_FORM_TEMPLATE)
    , m_play_lamp(this, u"checkPlay", KIND_FORM_TEMPLATE)
    , m_stereo(this, u"checkStereo", KIND_FORM_TEMPLATE)
    , m_speed(this, u"frmSpeed", KIND_FORM_TEMPLATE)
    , m_vas(this, u"checkVAS", KIND_FORM_TEMPLATE)
    , m_info(this, u"frmInfo", KIND_FORM_TEMPLATE)
    , m_title(this, u"frmTitle", KIND_FORM_TEMPLATE)
    , m_clock(this, u"Clock", KIND_FORM_TEMPLATE)
    , m_clock_mode(this, u"btnClockMode", KIND_FORM_TEMPLATE)
    , m_menu(*this, u"MainMenu", KIND_NONE)
    , m_file_item(*this, u"File", 1, u"File", u"")
    , m_mode_item(*this, u"Mode", 2, u"", u"")
{
    Document& document = *Document::instance();
    // The form is the listener of its own window's buttons.
    m_hardware_keys = new HardwareKeys(hwnd(), this);
    make_power_manager(m_power_manager, this);
    m_play_interval_applied = false;
    m_record_interval_applied = false;

    // The window starts hidden; on_command_line shows it, unless the program was started with
    // "-hide".
    show(false);
    // These three only display what the Document reports, so they are disabled as inputs.
    m_vas.set_enabled(false);
    m_speed.set_enabled(false);
    m_stereo.set_enabled(false);
    // Same choice as show_panel(0): the explorer is the panel in view at the start.
    m_explorer.set_visible(true);
    m_levels.set_visible(false);
    m_equalizer.set_visible(false);
    m_more_controls.set_visible(false);

    const Settings& settings = document.settings();
    m_power_manager->set_idle_interval(double(settings.play_turn_off));
    m_hardware_keys->set_unmap_when_inactive(settings.unmap_when_inactive);
    m_timer = set_timer(0.2);
    apply_buttons(settings);

    open_ipc();
    register_remote_commands(*this);

    m_mode_item.set_wince_bug_resource_id(int32_t(document.play_mode()));
    m_mode_item.set_separator(true);
}

// Both helpers were created with this form as an argument, so they are deleted here, while the
// form's own members still exist.
MainForm::~MainForm()
{
    delete m_power_manager;
    m_power_manager = nullptr;
    delete_hardware_keys(m_hardware_keys);
    kill_timer(m_timer);
    m_timer = 0;
}

// Each flag selects the blocks of on_document_changed that run, so a caller can limit the work: a
// volume change alone leaves the explorer and the clock untouched.
void MainForm::notify(bool items, bool position, bool state, bool volume)
{
    Document::instance()->notify(DocumentChange { .items_changed = items,
        .position_changed = position,
        .state_changed = state,
        .volume_changed = volume });
}

// Finds the command by the address of the clicked control. Going through execute_command gives
// clicks the same check for a running file operation as other commands; a control that is not in
// the table does nothing here.
void MainForm::on_click(Control* sender, const ClickEvent&)
{
    const struct {
        Control* control;
        const char16_t* command;
    } commands[] = {
        { &m_forward, u"Next" },
        { &m_rewind, u"Prev" },
        { &m_play, u"Play" },
        { &m_record, u"Record" },
        { &m_stop, u"Stop" },
        { &m_mode, u"Panel" },
        { &m_clock_mode, u"ClockMode" },
        { &m_new_mark, u"NewBookmark" },
    };
    for (const auto& entry : commands) {
        if (entry.control == sender) {
            execute_command(entry.command);
            return;
        }
    }
}

void MainForm::on_slider(Control* sender, double value)
{
    Document& document = *Document::instance();
    if (sender == &m_volume) {
        document.set_volume(value);
        notify(false, false, false, true);
    } else if (sender == &m_position) {
        document.seek_fraction(value);
        notify(false, true, false, false);
    }
}

// Answers true when the key is used up. Up, Down and Enter belong to the explorer while it is
// visible; Left and Right run the joystick actions of the settings.
bool MainForm::on_key(int32_t key)
{
    const Settings& settings = Document::instance()->settings();
    switch (key) {
    case 6: // Up
    case 7: // Down
    case 9: // Enter
        if (m_explorer.is_visible())
            return m_explorer.on_key(key);
        return Form::on_key_down(key);
    case 4: // Left
    case 5: { // Right
        // While a name is edited in the explorer, the arrows move in the name.
        if (m_explorer.is_visible() && editor_has_focus(m_explorer.container()))
            return Form::on_key_down(key);
        // An empty action leaves the key to the form. With joy_left_action "Rewind", key 4 runs
        // that command, and the key counts as used even if execute_command answers false.
        const std::u16string& action = key == 4 ? settings.joy_left_action : settings.joy_right_action;
        if (action.empty())
            return Form::on_key_down(key);
        execute_command(action);
        return true;
    }
    default:
        return Form::on_key_down(key);
    }
}

void MainForm::on_menu_popup(MenuItem& item)
{
    if (item.id != u"File")
        return;
    const struct {
        const char16_t* command;
        bool separator_after;
    } entries[] = { { u"Settings", true }, { u"Help", false }, { u"Exit", true } };
    // The name serves both as the child's command and as the key of its text in the skin.
    for (const auto& entry : entries) {
        MenuItem child(entry.command, skin().text(entry.command));
        child.separator_after = entry.separator_after;
        item.children.append(child);
    }
}

// Handles the first command line as well as those handed over later. While a file operation runs,
// the line is stored unchanged, and apply_deferred passes it through here again.
void MainForm::on_command_line(const std::u16string& given)
{
    if (FileOperationUi::is_operation_running()) {
        m_deferred_command_lines.push_back(given);
        return;
    }
    // The marker command_line_empty is turned into an empty text, so that both forms of "no
    // argument" take the same branch below.
    const std::u16string text = given == command_line_empty ? std::u16string() : given;
    Document& document = *Document::instance();
    if (text == u"AppRunAtTime") {
        const std::u16string path = document.start_scheduled_recording();
        if (!path.empty())
            m_explorer.select_path(path);
    } else if (text == u"-hide") {
        // Returning here skips the showing, raising and notifying at the end.
        return;
    } else if (!text.empty()) {
        play_path(text);
    } else if (GetForegroundWindow() == hwnd()) {
        // An empty line that finds the window already in front works as a record switch: it stops
        // a running recording, or starts one if the display is on. The foreground test has to come
        // before the window is raised below, or it would be true for a window that was behind
        // others.
        if (document.is_recording())
            document.stop(nullptr);
        else if (m_power_manager->display_is_on())
            execute_command(u"Record");
    }
    show_window(true);
    bring_to_front();
    notify(true, true, true, true);
}

bool MainForm::play_path(const std::u16string& path)
{
    // The expanded path serves only this test; the explorer gets the path as it was given.
    const DWORD attributes = GetFileAttributesW(expand_path(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        get_log() << u"MainForm: no file to play: " << path << u"\n";
        return false;
    }
    m_explorer.select_path(path);
    return m_explorer.play_selection(false, 0);
}

void MainForm::show_window(bool show_it)
{
    // The explorer's items are announced only on the change from hidden to visible, not when a
    // visible window is raised again.
    if (show_it != is_window_visible()) {
        show(show_it);
        if (show_it)
            notify(true, false, false, false);
    }
    // The leading colons are needed: inside the class, the form's own bring_to_front would hide
    // the global function that takes a window.
    if (show_it)
        ::bring_to_front(hwnd());
    RECT rect {};
    GetWindowRect(hwnd(), &rect);
    get_log() << u"Size =" << int32_t(rect.right - rect.left) << u" " << int32_t(rect.bottom - rect.top)
              << u"\n";
    get_log() << u"Position =" << int32_t(rect.left) << u" " << int32_t(rect.top) << u"\n";
}

// Pairs buttons and settings by index. With four buttons and two stored commands, buttons 2 and 3
// get an empty command, which clears what they had; stored commands beyond the last button are
// ignored.
void MainForm::apply_buttons(const Settings& settings)
{
    if (!m_hardware_keys)
        return;
    const size_t count = m_hardware_keys->keys().size();
    for (size_t i = 0; i < count; ++i)
        m_hardware_keys->assign_command(
            int32_t(i), i < settings.buttons.size() ? settings.buttons[i] : std::u16string());
}

// Both arguments are keys of skin texts, not the texts themselves. The call returns only after the
// user has closed the message.
void MainForm::report_error(const std::u16string& caption_key, const std::u16string& message_key)
{
    FormError error(this, dialog_skin());
    error.set_texts(skin().text(caption_key), skin().text(message_key));
    error.do_modal();
}

void MainForm::on_timer_broadcast(uint32_t id)
{
    // The test for 0 matters because m_timer is 0 during a tick: an id of 0 would otherwise match
    // it.
    if (id == 0 || id != m_timer) {
        ControlContainer::on_timer(id);
        return;
    }
    get_log() << u"MainForm::on_timer_broadcast\n";
    Document& document = *Document::instance();
    // Tells the system that the device is in use, so that it does not suspend for idleness in the
    // middle of playing or recording.
    if (document.is_playing() || document.is_recording())
        SystemIdleTimerReset();
    // From here to the end of the work m_timer matches no tick. The modal messages below pump
    // window messages, and a tick handled then would report the same failure a second time.
    const uint32_t kept = m_timer;
    m_timer = 0;
    const Settings& settings = document.settings();
    if (document.is_recording()) {
        if (!document.is_ok()) {
            // Paused first, because the message holds this tick until the user closes it; the
            // recording is stopped only afterwards.
            document.pause();
            document.notify(g_empty_change);
            report_error(u"on_recording_error_caption", u"on_recording_error");
            document.stop(this);
            document.notify(g_empty_change);
        }
        // Done once per recording. Without the flag the idle clock would be restarted five times a
        // second. Clearing the other flag makes a later playback apply its own interval.
        if (!m_record_interval_applied) {
            m_power_manager->set_idle_interval(double(settings.record_turn_off));
            m_power_manager->restart_idle_clock();
            m_record_interval_applied = true;
            m_play_interval_applied = false;
        }
    } else if (!document.is_playing()) {
        // With nothing running both flags are cleared, so the next playback or recording sets its
        // interval anew.
        m_power_manager->set_idle_interval(0.0);
        m_power_manager->restart_idle_clock();
        m_record_interval_applied = false;
        m_play_interval_applied = false;
    } else if (!m_play_interval_applied) {
        m_power_manager->set_idle_interval(double(settings.play_turn_off));
        m_power_manager->restart_idle_clock();
        m_play_interval_applied = true;
        m_record_interval_applied = false;
    }
    // The state is asked again because the branch above may have stopped the recording. Only a wma
    // file gets a message, whatever the case of its extension; playback of other files just stops.
    if (!document.is_recording() && !document.is_ok()) {
        if (to_lower(path_extension(document.current_path())) == u"wma")
            report_error(u"NO_WMA_CAPTION", u"NO_WMA");
        document.stop(nullptr);
    }
    document.on_timer();
    // Runs before m_timer is restored, since a deferred command line may take long or open a
    // window.
    apply_deferred();
    m_timer = kept;
    ControlContainer::on_timer(id);
}

void MainForm::apply_deferred()
{
    if (FileOperationUi::is_operation_running())
        return;
    if (m_deferred_resolution) {
        // Cleared before the command runs, so that a screen change arriving meanwhile can set it
        // again.
        m_deferred_resolution = false;
        execute_command(u"#ScreenResolution#");
    }
    // The lines are moved out first: on_command_line may append to m_deferred_command_lines if
    // another operation starts, which would invalidate a loop over that vector. Such lines wait,
    // in order, for a later tick.
    std::vector<std::u16string> lines;
    lines.swap(m_deferred_command_lines);
    for (const std::u16string& line : lines)
        on_command_line(line);
}

// The only place that copies Document state into the indicators and buttons; the flags keep
// frequent position updates from refreshing the explorer.
void MainForm::on_document_changed(const DocumentChange& change)
{
    Document& document = *Document::instance();
    if (change.items_changed || change.state_changed)
        m_explorer.refresh();
    const bool playing = document.is_playing();
    const bool recording = document.is_recording();
    if (change.state_changed) {
        m_title.set_text(document.title());
        m_vas.set_checked(document.vas_on());
        m_play_lamp.set_on(playing);
        m_stereo.set_checked(document.is_stereo());
        m_record_lamp.set_on(recording);
        m_speed.set_value(document.speed());
        // A button stays enabled while its own activity runs, because Play and Record then pause
        // or resume it.
        m_new_mark.set_enabled(playing || recording);
        m_rewind.set_enabled(document.has_previous());
        m_forward.set_enabled(document.has_next());
        m_stop.set_enabled(playing || recording);
        m_play.set_enabled(playing || document.can_play());
        m_record.set_enabled(recording || document.can_record());
        const bool paused = document.is_paused();
        // State 1 means running. Paused playback shows state 0 while its lamp stays on, since the
        // lamp follows playing alone.
        m_play.set_state(playing && !paused ? 1 : 0);
        m_record.set_state(recording && !paused ? 1 : 0);
    }
    if (change.position_changed || change.state_changed) {
        // A sample rate of 0 means there is no format to show, so the text is emptied.
        if (document.sample_rate() != 0)
            m_info.set_text(
                document.sample_rate_text() + u" " + document.bits_text() + u" " + document.bitrate_text());
        else
            m_info.set_text(u"");
        // Bookmarks are passed only during playback; a null pointer stands for none.
        m_position.set_bookmarks(document.size_bytes(), playing ? &document.bookmarks() : nullptr);
        m_position.set_value(document.position_fraction());
        m_clock.set_times(document.position(), document.remaining_seconds());
    }
    if (change.volume_changed)
        m_volume.set_value(document.volume());
}
