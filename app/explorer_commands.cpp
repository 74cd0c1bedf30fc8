// The explorer's commands by name, the end of its in-place name edits and the checks on the
// names that a user types.
#include "app/panel_file_explorer.h"

#include "audio/id3v1_tag.h"
#include "dialogs/file_operations.h"
#include "dialogs/form_file_properties.h"
#include "dialogs/form_id3_tags.h"
#include "dialogs/form_pickers.h"
#include "dialogs/message_forms.h"
#include "document/playlist.h"
#include "document/recording_names.h"
#include "foundation/file_info.h"
#include "foundation/log.h"
#include "foundation/path.h"
#include "foundation/text.h"
#include "skin/form.h"
#include "win/kernel.h"

#include <algorithm>

namespace {

// Dereferences instance() without a check, so the Document must exist before any command gets
// here.
Document& document()
{
    return *Document::instance();
}

// "NewFolder" and the first number from 1 that names nothing in the folder yet.
std::u16string unique_folder_name(const std::u16string& folder, const std::u16string& prefix)
{
    // With NewFolder1 and NewFolder2 in the folder the loop stops at i = 3 and gives "NewFolder3".
    for (int32_t i = 1; i <= 9999; ++i) {
        std::u16string name = prefix;
        append_int(name, i);
        if (!FileInfo(combine_path(folder, name)).exists())
            return name;
    }
    // All 9999 names are taken. The edit then opens with an empty text, which is_valid_file_name
    // refuses if it is accepted unchanged.
    return std::u16string();
}

} // namespace

// Judges one path component, not a path: the separators are refused, so a typed name cannot lead
// out of the folder it is joined to.
bool is_valid_file_name(const std::u16string& name)
{
    if (name.empty() || name == u"." || name == u"..")
        return false;
    return name.find_first_of(u"\\/:*?\"<>|") == std::u16string::npos;
}

// The rename edit shows the name without its extension, so the old one is put back here:
// "\Music\a.wav" edited to "b" gives "\Music\b.wav". An entry without an extension takes the text
// as typed.
std::u16string renamed_path(const std::u16string& old_path, const std::u16string& edited)
{
    const std::u16string path = combine_path(path_parent(old_path), edited);
    const std::u16string extension = path_extension(old_path);
    return extension.empty() ? path : change_extension(path, extension);
}

// Answers false only for a name it does not know. A known command whose conditions are not met
// does nothing, yet still answers true and sends the notification. The conditions are tested here
// as well as in context_menu, because the menu is not the only caller: create_playlist runs
// "Paste" directly.
bool PanelFileExplorer::execute_command(const std::u16string& name)
{
    ControlListFiles& list = shown_list();
    // Commands on the folder's entries act only where the folder is shown: in the playlist view
    // its list is hidden, and what is selected there is out of the user's sight.
    const bool one = !m_playlist_view && m_files->selection().size() == 1;
    const bool file_view = !m_playlist_view;
    const bool one_in_list = list.selection().size() == 1;
    if (name == u"Cut" || name == u"Copy") {
        // Cut and Copy touch no file, they only note the paths until Paste. The folder is noted
        // too, so that context_menu can disable Paste while that same folder is shown.
        m_clipboard_folder = current_folder();
        m_clipboard = m_files->selected_paths();
        // 1 makes command_paste move the files, 0 makes it copy them.
        m_clipboard_operation = name == u"Cut" ? 1 : 0;
    } else if (name == u"Paste") {
        command_paste();
    } else if (name == u"Delete") {
        command_delete();
    } else if (name == u"Rename") {
        if (one) {
            // The set has exactly one element when `one` is true, so begin() can be dereferenced.
            const int32_t row = *m_files->selection().begin();
            start_name_edit(row, path_name_only(m_files->entries()[size_t(row)].entry.path), 0);
            notify_state();
        }
    } else if (name == u"NewFolder") {
        if (file_view && document().settings().show_folders) {
            // The edit needs a row to stand in, so a placeholder goes to the end of the list first
            // and row_count() - 1 then finds it.
            append_temporary_entry(u"Folder");
            start_name_edit(m_files->row_count() - 1, unique_folder_name(current_folder(), u"NewFolder"), 1);
        }
    } else if (name == u"Infrared") {
        if (one && !single_selection_is_folder())
            command_infrared();
    } else if (name == u"Mail") {
        if (one && !single_selection_is_folder())
            command_mail();
    } else if (name == u"NewPlaylist") {
        if (file_view) {
            // The selection has to be saved before append_temporary_entry clears it.
            // create_playlist pastes this clipboard into the new playlist, which therefore starts
            // with the sound files that were selected.
            m_clipboard = m_files->selected_paths();
            append_temporary_entry(u"m3u");
            start_name_edit(
                m_files->row_count() - 1, unique_name(current_folder(), u"NewPlaylist", u"m3u"), 2);
        }
    } else if (name == u"Bookmarks") {
        if (one_in_list)
            command_bookmarks();
    } else if (name == u"WavToMp3") {
        if (one)
            command_wav_to_mp3();
    } else if (name == u"Refresh") {
        setup_folder_view();
        build_playlist(false);
    } else if (name == u"Route") {
        if (!m_playlist_view && one) {
            m_files->set_current_path(m_files->current_path());
            play_selection(true, 0);
        }
    } else if (name == u"AddFile") {
        command_add_file();
    } else if (name == u"AddFolder") {
        command_add_folder();
    } else if (name == u"SelectAll") {
        for (int32_t row = 0; row < m_playlist->row_count(); ++row)
            m_playlist->select(row, true);
    } else if (name == u"Id3Tags") {
        if (one_in_list && get_extension(list.current_path()) == u"mp3")
            command_id3_tags();
    } else if (name == u"Overwrite") {
        if (one)
            document().record_file(m_files->current_path());
    } else if (name == u"Append") {
        if (one)
            document().record_append(m_files->current_path());
    } else if (name == u"Insert") {
        document().record_insert_here();
    } else if (name == u"ShowFolder") {
        // A copy is changed and handed back through set_settings, and only then is the folder read
        // again, so that the listing follows the new value.
        Settings settings = document().settings();
        settings.show_folders = !settings.show_folders;
        document().set_settings(settings);
        setup_folder_view();
    } else if (name == u"RecordOperation") {
        m_record_operation = !m_record_operation;
    } else if (name == u"MoveUp") {
        command_move(-1);
    } else if (name == u"MoveDown") {
        command_move(1);
    } else if (name == u"Properties") {
        const std::u16string path = list.current_path();
        if (!path.empty()) {
            FormFileProperties properties(parent_form(), dialog_skin_of_panel(), u"Properties", path);
            properties.do_modal();
        }
    } else {
        return false;
    }
    // Reached by every known command, including those that found nothing to do; an unknown name
    // has already returned.
    document().notify(DocumentChange { .items_changed = true });
    return true;
}

// Looks at the current item and does not count the selection, so callers test `one` first.
bool PanelFileExplorer::single_selection_is_folder() const
{
    return m_files->current_item().folder;
}

// The view decides what pasting means: the playlist gets entries that refer to the files where
// they are, a folder gets the files themselves.
void PanelFileExplorer::command_paste()
{
    m_clipboard_folder.clear();
    if (m_playlist_view) {
        // m_clipboard_operation plays no part here, so files that were cut are added and stay in
        // their folder. The clipboard is kept and can be pasted again.
        const int32_t before = m_playlist->row_count();
        for (const std::u16string& path : m_clipboard)
            if (is_sound_file(path))
                m_playlist->add_file(path);
        m_playlist->refresh();
        // Saved only when something was added: five rows and a clipboard of two text files leave
        // five rows and the file untouched.
        if (m_playlist->row_count() != before)
            save_playlist();
    } else {
        std::shared_ptr<FileOperations> operations = make_file_operations(u"Confirm5Way");
        if (m_clipboard_operation == 0)
            operations->copy_all(m_clipboard, current_folder());
        else
            operations->move_all(m_clipboard, current_folder());
        // The operation's result is not looked at. One that stopped half way may already have
        // changed the folder, so the list is read again in either case.
        setup_folder_view();
        m_clipboard.clear();
    }
    build_playlist(false);
}

// In the playlist view only the entries go and their files stay on the disk, without a question.
// In the file view the files themselves are deleted once the user has agreed.
void PanelFileExplorer::command_delete()
{
    m_clipboard_folder.clear();
    if (m_playlist_view) {
        // A copy, because the list's own selection is cleared below while these rows are still
        // needed.
        const std::set<int32_t> rows = m_playlist->selection();
        std::vector<FileItem>& entries = m_playlist->entries();
        // From the highest row down, as each erase shifts the rows behind it. For rows 1 and 3,
        // erasing 1 first would make index 3 mean the entry that was at 4.
        for (auto row = rows.rbegin(); row != rows.rend(); ++row)
            if (*row >= 0 && *row < int32_t(entries.size()))
                entries.erase(entries.begin() + *row);
        // The old row numbers would now select other entries, so the selection is dropped before
        // the list is drawn.
        m_playlist->clear();
        m_playlist->refresh();
        if (!rows.empty())
            save_playlist();
    } else if (ask_yes_no(u"on_delete_caption", u"on_delete") == FileOperations::answer_yes) {
        std::shared_ptr<FileOperations> operations = make_file_operations(u"Confirm5Way");
        operations->delete_all(m_files->selected_paths());
        setup_folder_view();
        // The clipboard may hold paths that have just been deleted.
        m_clipboard.clear();
    }
    build_playlist(false);
    notify_state();
}

// Swaps the one selected entry with its neighbour, step being -1 or 1. The first row going up and
// the last going down are left alone, as is a selection of none or several.
void PanelFileExplorer::command_move(int32_t step)
{
    const std::set<int32_t>& selection = m_playlist->selection();
    if (selection.size() != 1)
        return;
    // Taken by value: `selection` refers to the live set, which the select calls below change.
    const int32_t i = *selection.begin();
    const int32_t j = i + step;
    const int32_t count = m_playlist->row_count();
    if (i < 0 || i >= count || j < 0 || j >= count)
        return;
    std::vector<FileItem>& entries = m_playlist->entries();
    std::swap(entries[size_t(i)], entries[size_t(j)]);
    m_playlist->select(j, true);
    m_playlist->select(i, false);
    // Up shows the row below the moved entry first, down the row after it.
    const int32_t first = step < 0 ? i : std::min(j + 1, count - 1);
    m_playlist->ensure_column_visible(0);
    // The neighbour is brought into view before the moved row, so the moved row has the last word.
    // With ten rows, moving row 4 down gives j = 5 and first = 6; moving row 8 down gives j = 9
    // and first = min(10, 9) = 9.
    m_playlist->ensure_row_visible(first);
    m_playlist->ensure_column_visible(0);
    m_playlist->ensure_row_visible(j);
    m_playlist->refresh();
    save_playlist();
}

void PanelFileExplorer::command_mail()
{
    OSVERSIONINFOW version {};
    // GetVersionExW requires the structure's size to be set beforehand and fails without it.
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExW(&version);
    // The path is quoted so that one with spaces stays a single argument.
    start_program(
        mail_program(int32_t(version.dwMajorVersion)), u"-attach \"" + m_files->current_path() + u"\"");
}

// Tells whether the program was started, not how it ended: nothing waits for it.
bool PanelFileExplorer::start_program(const std::u16string& program, const std::u16string& command_line)
{
    // CreateProcessW takes a writable command line, hence the copy instead of the caller's const
    // string.
    std::u16string line = command_line;
    PROCESS_INFORMATION process {};
    if (!CreateProcessW(
            program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &process)) {
        get_log() << u"PanelFileExplorer: " << program << u" did not start\n";
        return false;
    }
    // Closing the handles does not end the program, it only gives up this process's hold on it;
    // kept open they would leak with each start.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

void PanelFileExplorer::command_id3_tags()
{
    const std::u16string path = shown_list().current_path();
    Id3v1Tag tag = Id3v1Tag::read(path);
    FormId3Tags form(parent_form(), dialog_skin_of_panel());
    // The tag is written only if the form reports an accepted edit; && keeps write from running
    // otherwise. A failed write is logged and not shown to the user.
    if (form.edit(tag) && !tag.write(path))
        get_log() << u"PanelFileExplorer: the tag of " << path << u" was not written\n";
}

void PanelFileExplorer::command_add_file()
{
    // The list that takes the files is the playlist's: in the file view it is not shown.
    if (!m_playlist_view)
        return;
    FormSelectFiles picker(parent_form(), dialog_skin_of_panel());
    if (!show_picker(picker))
        return;
    for (const std::u16string& path : picker.selected_files())
        m_playlist->add_file(path);
    m_playlist->refresh();
    // The addition is only marked as unsaved here, while paste, delete and move call save_playlist
    // at once.
    m_playlist_dirty = true;
}

void PanelFileExplorer::command_add_folder()
{
    if (!m_playlist_view)
        return;
    FormSelectFolder picker(parent_form(), dialog_skin_of_panel());
    if (!show_picker(picker))
        return;
    m_playlist->load_folder(picker.selected_folder());
    m_playlist->refresh();
    m_playlist_dirty = true;
}

// Adds a row that stands for no file and carries only a key, and makes it the sole selection. It
// lasts until on_name_edited reads the folder again.
void PanelFileExplorer::append_temporary_entry(const std::u16string& key)
{
    // A running edit is closed before the row is added, since the handler for its end rebuilds the
    // list and would take the new row away.
    if (m_files->is_editing())
        m_files->end_inplace_edit(true);
    FileItem item;
    item.key = key;
    m_files->append_item(item);
    m_files->refresh();
    m_files->clear();
    m_files->select(m_files->row_count() - 1, true);
}

// `mode` tells on_name_edited what the text is for: 0 renames the row's entry, 1 creates a folder,
// 2 creates a playlist.
void PanelFileExplorer::start_name_edit(int32_t row, const std::u16string& text, int32_t mode)
{
    // The earlier edit must end before m_name_edit_mode changes, or its text would be handled
    // under the new edit's mode.
    if (m_files->is_editing())
        m_files->end_inplace_edit(true);
    m_name_edit_mode = mode;
    m_files->start_inplace_edit(&m_files->name_editor(), 2, row);
    m_files->name_editor().set_text(text);
}

void PanelFileExplorer::on_name_edited(Control* sender, const GridEditEnd& end)
{
    if (sender != m_files.get())
        return;
    if (end.accepted) {
        const std::u16string text = m_files->name_editor().text();
        if (m_name_edit_mode == 1)
            create_folder(text);
        else if (m_name_edit_mode == 2)
            create_playlist(text);
        else if (m_name_edit_mode == 0 && m_files->selection().size() == 1)
            rename_entry(end.row, text);
    }
    // Runs for a cancelled edit too, which is how the placeholder row of a folder or playlist that
    // was never made disappears.
    setup_folder_view();
}

void PanelFileExplorer::create_folder(const std::u16string& name)
{
    FileInfo folder(current_folder());
    // An invalid name stops at the first test and never reaches create_subfolder; both failures
    // show the same message.
    if (!is_valid_file_name(name) || !folder.create_subfolder(name))
        show_error(u"on_create_folder_error_caption", u"on_create_folder_error", name);
}

void PanelFileExplorer::create_playlist(const std::u16string& name)
{
    if (!is_valid_file_name(name)) {
        show_error(u"on_create_playlist_error_caption", u"on_create_playlist_error", name);
        return;
    }
    // The extension is appended, not exchanged, so a dot in the name survives: "Vol.1" becomes
    // "Vol.1.m3u".
    const std::u16string path = combine_path(current_folder(), name) + u".m3u";
    if (FileInfo(path).exists()) {
        std::shared_ptr<FileOperations> operations = make_file_operations(u"ConfirmYesNo");
        bool cancel = false;
        if (!operations->confirm_overwrite(cancel, u"new playlist", path))
            return;
        operations->delete_all({ path });
    }
    PlaylistFileM3U empty;
    // The old playlist may still be there if its deletion failed or was declined. It is then left
    // as it is and the error is shown.
    if (FileInfo(path).exists() || !empty.save(path)) {
        show_error(u"on_create_playlist_error_caption", u"on_create_playlist_error", name);
        return;
    }
    // Paste acts on whichever view is shown, so the new playlist is opened before the saved
    // selection is pasted.
    navigate(path, true);
    execute_command(u"Paste");
    notify_empty();
}

void PanelFileExplorer::rename_entry(int32_t row, const std::u16string& name)
{
    if (row < 0 || row >= m_files->row_count())
        return;
    const std::u16string old_path = m_files->entries()[size_t(row)].entry.path;
    const std::u16string new_path = renamed_path(old_path, name);
    // Both names are checked because either test alone misses a case. Typing "x\y" for "c.wav"
    // gives a path whose last part, "y.wav", is valid; only the test of the typed text refuses it.
    if (!is_valid_file_name(name) || !is_valid_file_name(path_file_name(new_path))) {
        show_error(u"on_move_error_caption", u"on_move_error", path_file_name(old_path));
        return;
    }
    // An edit accepted without a change ends here, before any file operation is started.
    if (path_equal(new_path, old_path))
        return;
    std::shared_ptr<FileOperations> operations = make_file_operations(u"ConfirmYesNo");
    operations->rename(old_path, path_file_name(new_path));
}

// The two keys are looked up in the skin, and "%src%" is replaced in the message only, not in the
// caption.
void PanelFileExplorer::show_error(
    const std::u16string& caption_key, const std::u16string& message_key, const std::u16string& name)
{
    FormError error(parent_form(), dialog_skin_of_panel());
    error.set_texts(
        skin_text_or_key(caption_key), replace_all(skin_text_or_key(message_key), u"%src%", name));
    error.do_modal();
}

// Gives the pressed button's code, to be compared with FileOperations::answer_yes.
int32_t PanelFileExplorer::ask_yes_no(const std::u16string& caption_key, const std::u16string& message_key)
{
    FormMessage question(parent_form(), dialog_skin_of_panel(), u"ConfirmYesNo");
    question.set_texts(skin_text_or_key(caption_key), skin_text_or_key(message_key));
    return question.show();
}

// A major version of 0, which command_mail passes if the system query failed, falls to the older
// program.
std::u16string mail_program(int32_t major_version)
{
    return major_version >= 3 ? u"\\Windows\\Tmail.exe" : u"\\Windows\\pmail.exe";
}
