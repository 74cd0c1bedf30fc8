// The main window's commands by name: buttons, menus, soft keys, hardware buttons and the
// joystick end here; names that are not the main window's go to the file explorer.
#include "app/main_form.h"

#include "app/file_operation_ui.h"
#include "app/win_main.h"
#include "dialogs/form_settings.h"
#include "foundation/file_system.h"
#include "foundation/log.h"
#include "foundation/path.h"
#include "foundation/registry.h"
#include "foundation/text.h"
#include "skin/dialog_skin.h"
#include "skin/form_impl.h"
#include "skin/skin.h"
#include "win/user.h"

namespace {

// Runs the main window's commands by comparing the name with each known one, acting on the
// Document or a panel and then notifying the listeners so that the controls follow. A name that is
// not known here goes to the file explorer, whose answer is returned. The settings dialog works on
// a copy, which is stored and then applied to the buttons, the power manager and the mode item.
// While a file operation runs no command is carried out; only a change of screen is remembered for
// the main timer.
const DocumentChange g_empty_change {};
const char16_t g_today_item_key[] = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Today\\Items\\Wavorium";

// Steps through the five modes in a ring: shuffle leads back to playing a single file once. A
// value outside the list is returned unchanged.
PlayMode next_play_mode(PlayMode mode)
{
    switch (mode) {
    case play_single_once:
        return play_single_repeat;
    case play_single_repeat:
        return play_playlist_once;
    case play_playlist_once:
        return play_playlist_repeat;
    case play_playlist_repeat:
        return play_playlist_shuffle;
    case play_playlist_shuffle:
        return play_single_once;
    }
    return mode;
}

// Has the Today screen unload and load its item again, so that it reads the new language.
void announce_today_change()
{
    reg_set_dword(g_today_item_key, u"Enabled", 0);
    PostMessageW(HWND_BROADCAST, WM_WININICHANGE, 0xF2, 0);
    reg_set_dword(g_today_item_key, u"Enabled", 1);
    PostMessageW(HWND_BROADCAST, WM_WININICHANGE, 0xF2, 0);
}

} // namespace

// Answers true for a command of its own even when it had no effect, and false when a file
// operation keeps it from running.
bool MainForm::execute_command(const std::u16string& name)
{
    // A file operation pumps the messages while it runs: commands that reach the form meanwhile
    // are not run; a new screen is taken on once the operation has ended.
    if (FileOperationUi::is_operation_running()) {
        if (name == u"#ScreenResolution#")
            m_deferred_resolution = true;
        get_log() << u"MainForm: ignored during a file operation: " << name << u"\n";
        return false;
    }
    Document& document = *Document::instance();
    // Both states are read before the command acts, so each toggle below decides by what was
    // running when the command came in.
    const bool playing = document.is_playing();
    const bool recording = document.is_recording();
    if (name == u"Settings") {
        run_settings();
    } else if (name == u"Mode") {
        document.set_play_mode(next_play_mode(document.play_mode()));
        // Read back from the Document, so that the item shows the mode now in force.
        m_mode_item.set_wince_bug_resource_id(int32_t(document.play_mode()));
        notify(true, false, false, false);
    } else if (name == u"Exit") {
        close();
    } else if (name == u"Next") {
        document.next();
        document.notify(g_empty_change);
    } else if (name == u"Prev") {
        document.previous();
        document.notify(g_empty_change);
    } else if (name == u"Play") {
        // One command with three meanings: start the explorer's selection, resume when paused,
        // pause when playing. "PlayStop" has only two, start and stop.
        if (!playing)
            m_explorer.play_selection(false, 0);
        else if (document.is_paused())
            document.resume();
        else
            document.pause();
        document.notify(g_empty_change);
    } else if (name == u"PlayStop") {
        if (playing)
            document.stop(nullptr);
        else
            m_explorer.play_selection(false, 0);
        document.notify(g_empty_change);
    } else if (name == u"Record") {
        // The same pattern for recording; with none running, a new file is begun in the explorer's
        // folder.
        if (recording && document.is_paused())
            document.resume();
        else if (recording)
            document.pause();
        else
            record_new_in_explorer();
        document.notify(g_empty_change);
    } else if (name == u"RecordStop") {
        if (recording)
            document.stop(nullptr);
        else
            record_new_in_explorer();
        document.notify(g_empty_change);
    } else if (name == u"Forward") {
        document.seek_by(5.0);
        document.notify(g_empty_change);
    } else if (name == u"Rewind") {
        document.seek_by(-5.0);
        document.notify(g_empty_change);
    } else if (name == u"Stop") {
        document.stop(this);
        document.notify(g_empty_change);
    } else if (name == u"VolumeUp" || name == u"VolumeDown") {
        const double step = name == u"VolumeUp" ? 0.1 : -0.1;
        // The clamp keeps the volume between 0 and 1: from 0.95, "VolumeUp" gives 1.05, which
        // becomes 1.0, and from 0.05 "VolumeDown" ends at 0.0.
        document.set_volume(clamp(document.volume() + step, 0.0, 1.0));
        notify(false, false, false, true);
    } else if (name == u"Panel") {
        // The state of the mode button, 0 to 3, is the index of the panel.
        show_panel(m_mode.state());
        notify(true, false, false, false);
    } else if (name == u"ClockMode") {
        m_clock.set_mode(!m_clock.is_elapsed_mode());
    } else if (name == u"NewBookmark") {
        document.add_bookmark(u"Bookmark");
        document.notify(g_empty_change);
    } else if (name == u"Help") {
        // The name of the help file is a skin text, so it can differ from one language to another.
        execute_file(combine_path(u"%app_path%", skin().text(u"Help_link")), u"");
    } else if (name == u"#ScreenResolution#") {
        reload_skin_for_screen();
        // All four flags are set, because the controls must be filled again after the skin has
        // been loaded.
        notify(true, true, true, true);
    } else {
        return m_explorer.execute_command(name);
    }
    return true;
}

// The recording is started first, since its path is asked from the Document only afterwards.
void MainForm::record_new_in_explorer()
{
    Document& document = *Document::instance();
    document.record_new(m_explorer.current_folder());
    m_explorer.select_path(document.recording_path());
}

// At most one panel is visible. An index outside 0 to 3 hides all four.
void MainForm::show_panel(int32_t index)
{
    m_explorer.set_visible(index == 0);
    m_levels.set_visible(index == 1);
    m_equalizer.set_visible(index == 2);
    m_more_controls.set_visible(index == 3);
}

void MainForm::run_settings()
{
    Document& document = *Document::instance();
    Settings copy = document.settings();
    // Kept from before the dialog, which may change the copy; the Today item is reloaded only if
    // the language differs.
    const std::u16string language = copy.language;
    {
        // The dialog writes into the copy through the pointer, and the inner block destroys it
        // before the settings are applied. The result of do_modal is not used: what the copy holds
        // on closing is what gets stored.
        FormSettings dialog(this, dialog_skin(), &copy);
        dialog.do_modal();
    }
    document.set_settings(copy);
    apply_buttons(copy);
    m_hardware_keys->set_unmap_when_inactive(copy.unmap_when_inactive);
    // The flag tells whether the recording interval is in force. If nothing is running, the next
    // timer tick sets the interval to 0 again.
    m_power_manager->set_idle_interval(
        double(m_record_interval_applied ? copy.record_turn_off : copy.play_turn_off));
    m_mode_item.set_wince_bug_resource_id(int32_t(document.play_mode()));
    if (copy.language != language)
        announce_today_change();
    document.notify(g_empty_change);
}

void MainForm::reload_skin_for_screen()
{
    // A loaded skin ends the method at once; an empty skin setting goes straight to the default
    // skin.
    const Settings& settings = Document::instance()->settings();
    const SkinPair size = get_screen_size();
    const std::u16string texts = settings.language_file();
    // The skin of the settings first, then the default one; when neither fits the new screen,
    // the skin in use stays.
    if (!settings.skin.empty() && skin().load_with_texts(settings.skin, texts, size, { 0, 0 }))
        return;
    if (!skin().load_with_texts(default_main_skin_path(), texts, size, { 0, 0 }))
        get_log() << u"MainForm: no skin fits the screen " << size.first << u"x" << size.second << u"\n";
}
