// The explorer's commands over one sound file that open a dialog of their own: its bookmarks,
// its conversion to MP3 and beaming it.
#include "app/panel_file_explorer.h"

#include "audio/bookmark.h"
#include "audio/media_file.h"
#include "dialogs/file_operations.h"
#include "dialogs/form_beam.h"
#include "dialogs/form_bookmarks.h"
#include "dialogs/form_convert.h"
#include "document/recording_names.h"
#include "foundation/file_info.h"
#include "foundation/log.h"
#include "foundation/path.h"

// Loads the file's bookmarks, lets the user edit them, writes them back and, if asked, plays from
// one. Nothing opens when the file gives no reader.
void PanelFileExplorer::command_bookmarks()
{
    ControlListFiles& list = shown_list();
    const std::u16string path = list.current_path();
    // Must outlive the dialog, which works on this object's reader.
    std::unique_ptr<MediaFile> media = open_media_file(path, nullptr);
    if (!media || !media->reader())
        return;
    const std::u16string bookmark_file = bookmark_file_name(path);
    BookmarkList bookmarks;
    bookmarks.load(bookmark_file);
    const int32_t start = edit_bookmarks(*media->reader(), path, bookmarks);
    if (!bookmarks.save(bookmark_file))
        get_log() << u"PanelFileExplorer: " << bookmark_file << u" was not written\n";
    // -1 means that no playback was asked for; any other value is the position handed to
    // play_selection.
    if (start != -1) {
        list.set_current_path(path);
        play_selection(false, start);
    }
    // The document is told only if the edited bookmarks belong to its current file, and only after
    // the save, so that it does not reload the old ones.
    if (path_equal(bookmark_file_name(Document::instance()->current_path()), bookmark_file))
        Document::instance()->reload_bookmarks();
}

int32_t PanelFileExplorer::edit_bookmarks(
    FileReader& reader, const std::u16string& path, BookmarkList& bookmarks)
{
    FormBookmarks form(parent_form(), skin(), u"Bookmarks", reader, path);
    return form.edit(bookmarks);
}

void PanelFileExplorer::command_wav_to_mp3()
{
    const std::u16string source = m_files->current_path();
    // For example "a.wav" is converted to "a.mp3" in the same folder.
    const std::u16string target = change_extension(source, u"mp3");
    // Converting a file onto itself would remove it before it is read.
    if (path_equal(source, target)) {
        get_log() << u"PanelFileExplorer: " << source << u" is its own conversion target\n";
        return;
    }
    std::shared_ptr<FileOperations> operations = make_file_operations(u"ConfirmYesNo");
    bool cancel = false;
    if (!operations->confirm_overwrite(cancel, u"", target))
        return;
    // The old target goes before the form checks the space, so that the room it took can count for
    // the new file.
    FileInfo(target).remove();
    {
        // The inner scope destroys the form before the folder is read again.
        FormConvert convert(parent_form(), dialog_skin_of_panel(), source, target);
        if (convert.has_enough_space()) {
            convert.run_form();
        } else {
            // The conversion form is hidden first so that it does not stand behind the error.
            convert.show(false);
            show_error(u"form.Convert.frmCaption.Text", u"on_not_enough_storage_memory", std::u16string());
        }
    }
    setup_folder_view();
    // Comes after the folder is read, since the new file has no row before that.
    select_path(target);
}

// Relies on execute_command having made sure that exactly one file, not a folder, is selected.
void PanelFileExplorer::command_infrared()
{
    FormBeam beam(parent_form(), dialog_skin_of_panel(), m_files->current_path());
    beam.run_form();
}
