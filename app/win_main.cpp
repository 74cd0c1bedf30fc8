// Start-up and shut-down of the program.
#include "app/win_main.h"

#include "app/main_form.h"
#include "controls/plain_controls.h"
#include "dialogs/form_save_active_buffer.h"
#include "document/document.h"
#include "foundation/application.h"
#include "foundation/log.h"
#include "foundation/path.h"
#include "skin/dialog_skin.h"
#include "skin/form_impl.h"
#include "skin/skin.h"
#include "tools/resources/program_resources.h"
#include "win/mediaplayer.h"
#include "win/menu.h"
#include "win/user.h"

#include <memory>

namespace {

const char16_t g_application_name[] = u"Wavorium";
const char16_t g_compatibility_name[] = u"Wavorium_500";
const char16_t g_no_skin_text[] = u"Skin not found or it is incompatible with this version of Wavorium";

// The forms of the dialog skin that the program opens itself.
const char16_t* const g_dialog_forms[]
    = { u"Error", u"ConfirmYesNo", u"Confirm5Way", u"FileProgress", u"SaveActiveBuffer", u"Settings",
          u"Convert", u"Beam", u"Id3Tags", u"SelectFiles", u"SelectFolder", u"Properties" };

} // namespace

std::u16string command_line_text(LPCWSTR command_line)
{
    return command_line ? std::u16string(command_line) : std::u16string();
}

std::u16string default_main_skin_path()
{
    // The %app_path% macro is left in the result, so whoever opens the file has to expand it.
    return combine_path(combine_path(combine_path(u"%app_path%", u"skins"), u"Default"), u"Default.skin");
}

bool dialog_skin_is_usable()
{
    Skin& skin = dialog_skin();
    if (!skin.is_valid())
        return false;
    // One missing form is enough to refuse the skin. An empty variant name means that the skin
    // offers nothing for that form, and the first such form is named in the log.
    for (const char16_t* form : g_dialog_forms) {
        if (skin.properties().chosen_variant(form).empty()) {
            get_log() << u"WinMain: the dialog skin has no form " << form << u"\n";
            return false;
        }
    }
    return true;
}

int WinMain(HINSTANCE instance, HINSTANCE, LPWSTR platform_command_line, int)
{
    register_program_resources();
    register_plain_controls();
    const std::u16string command_line = command_line_text(platform_command_line);

    auto wait_cursor = std::make_unique<WaitCursor>();
    auto application = std::make_unique<Application>(instance, g_application_name);
    // A second start ends here, before a Document or a skin is created.
    if (Application::show_running_instance_open_bracket(command_line, g_application_name)) {
        application.reset();
        wait_cursor.reset();
        return 0;
    }
    get_log() << u"cmd_line[" << command_line << u"] \n";

    auto document = std::make_unique<Document>();
    // The lambda captures nothing, so it may be kept as long as the Document lives. It returns
    // only when the modal form has ended.
    document->set_save_progress_hook([](Form& parent, ActiveBuffer& queue) {
        FormSaveActiveBuffer form(&parent, dialog_skin(), queue);
        form.do_modal();
    });
    const SkinPair screen = get_screen_size();
    auto skin = std::make_unique<Skin>(document->settings().skin, screen, SkinPair { 0, 0 });
    // A skin from the settings that does not fit is replaced by the default one for this run; the
    // setting is not changed here. The default skin is checked again below.
    if (!skin->is_compatible(g_compatibility_name, screen))
        skin = std::make_unique<Skin>(default_main_skin_path(), screen, SkinPair { 0, 0 });
    wait_cursor.reset();

    // Nothing may record or play before the forms that report on it can be shown.
    const bool usable = skin->is_compatible(g_compatibility_name, screen) && dialog_skin_is_usable();
    if (usable) {
        // Both skins take their texts from the same language file, and they do so before the main
        // form is built on the skin.
        const std::u16string texts = document->settings().language_file();
        skin->load_texts(texts);
        dialog_skin().load_texts(texts);
        auto form = std::make_unique<MainForm>(*skin, u"Main");
        // The media player control of WMA files is hosted from here on.
        AtlAxWinInit();
        // Windows CE passes this text to a program that it starts at a scheduled time. The
        // comparisons are exact, so other text, including one with added blanks or quotes, goes to
        // play_path as a file. The empty "-hide" branch is intended: the form exists but stays
        // hidden until something shows it, such as a remote command with the show flag.
        if (command_line == u"AppRunAtTime") {
            form->on_command_line(command_line);
            form->show(true);
        } else if (command_line == u"-hide") {
        } else if (!command_line.empty()) {
            form->play_path(command_line);
            form->show(true);
        } else {
            form->show(true);
        }
        release_instance_mutex();
        // Everything is reported as changed once, before the message loop starts, so that
        // listeners begin with the Document's present state.
        document->notify(DocumentChange {
            .items_changed = true, .position_changed = true, .state_changed = true, .volume_changed = true });
        form->do_modal();
        // The form was built on a reference to the skin, so it must be gone before the skin is
        // released below.
        form.reset();
    } else {
        // An unusable dialog skin leads here as well as an unusable main skin. Both ways then
        // share the shut-down below.
        MessageBoxW(nullptr, g_no_skin_text, u"Warning", MB_OK);
    }
    skin.reset();
    document.reset();
    application.reset();
    return 0;
}
