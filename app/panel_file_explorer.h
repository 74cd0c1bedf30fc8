// The file explorer panel of the main window: a folder or an opened playlist file, the sort
// buttons and the explorer's menu-bar entries; it decides what the Document plays and runs the
// explorer's commands and context menus.
#pragma once

#include "controls/control_button.h"
#include "controls/control_folder_combo.h"
#include "controls/control_list_files.h"
#include "controls/control_panel.h"
#include "document/document.h"
#include "skin/menu.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BookmarkList;
class FileOperations;
class FileReader;
class Form;
class Skin;

class PanelFileExplorer : public ControlPanel, public DocumentListener {
public:
    PanelFileExplorer(ControlContainer* container, const std::u16string& name);
    ~PanelFileExplorer() override;

    // The folder shown, or the path of the playlist file shown.
    std::u16string current_folder() const;
    void navigate(const std::u16string& path, bool as_playlist);
    // Lists the current folder again, keeping the single selected entry and the current one.
    void setup_folder_view();
    // 1 name, 2 date, 3 size ascending; 4, 5, 6 the same descending.
    void set_sort(int32_t order);
    // Hands the shown sound files to the Document; the index of the current one there, or -1.
    int32_t build_playlist(bool route);
    bool play_selection(bool route, int32_t start);
    // Shows the file's folder with the file selected.
    void select_path(const std::u16string& path);
    bool on_key(int32_t key);
    // Brings the menu-bar entries up to date.
    void refresh();

    void on_click(Control* sender, const ClickEvent& click) override;
    void on_cell_down(Control* sender, const GridCellEvent& cell) override;
    void on_cell_up(Control* sender, const GridCellEvent& cell) override { build_context_menu(sender, cell); }
    void on_edit_end(Control* sender, const GridEditEnd& end) override { on_name_edited(sender, end); }
    void on_selection_changed(Control* sender) override;
    void on_dropdown_closed(Control* sender) override;
    void on_document_changed(const DocumentChange& change) override;

    // Runs an explorer command by name; a name it does not know does nothing (false).
    bool execute_command(const std::u16string& name) override;
    void build_context_menu(Control* sender, const GridCellEvent& cell);
    // The context menu of a list (an empty root for any other sender).
    MenuItem context_menu(Control* sender);
    void on_name_edited(Control* sender, const GridEditEnd& end);

    ControlFolderCombo& folder_combo() { return *m_folder; }
    ControlListFiles& file_list() { return *m_files; }
    ControlPlaylist& playlist_list() { return *m_playlist; }
    ControlState& sort_name_button() { return *m_sort_name; }
    ControlState& sort_date_button() { return *m_sort_date; }
    ControlState& sort_size_button() { return *m_sort_size; }
    // The menu-bar entry of a command name; null for a name that has none.
    ControlMenuItem* menu_entry(const std::u16string& name) const;
    bool is_playlist_view() const { return m_playlist_view; }
    bool record_operation() const { return m_record_operation; }
    const std::vector<std::u16string>& clipboard() const { return m_clipboard; }
    int32_t clipboard_operation() const { return m_clipboard_operation; }
    const std::u16string& clipboard_folder() const { return m_clipboard_folder; }
    int32_t name_edit_mode() const { return m_name_edit_mode; }
    // Whether the opened playlist was changed since it was opened or last written.
    bool is_playlist_dirty() const { return m_playlist_dirty; }

protected:
    // The file operations of one command, asking with the confirmation form of that name. Shared,
    // so that the engine is destroyed as the type it was made (its base has no virtual destructor).
    virtual std::shared_ptr<FileOperations> make_file_operations(const std::u16string& confirm_form);
    // Where the dialogs and message forms are built: the main form and the dialog skin.
    Form* parent_form() const { return form(); }
    virtual Skin& dialog_skin_of_panel();
    // Runs the bookmarks form (of the panel's own skin) on the list; the start chosen there, or -1.
    virtual int32_t edit_bookmarks(FileReader& reader, const std::u16string& path, BookmarkList& bookmarks);
    // Starts a device program; the mail command does not wait for it.
    virtual bool start_program(const std::u16string& program, const std::u16string& command_line);

private:
    ControlListFiles& shown_list();
    bool play_permission(Control* list);
    void open_entry(const FileItem& item);
    // Writes the opened playlist: the list's entries, with the entries that the list leaves out
    // (types it does not show) kept at their places.
    bool save_playlist();
    void save_playlist_if_dirty();
    void remember_left_out_entries();
    void notify_empty();
    void notify_state();
    void show_error(
        const std::u16string& caption_key, const std::u16string& message_key, const std::u16string& name);
    int32_t ask_yes_no(const std::u16string& caption_key, const std::u16string& message_key);
    void start_name_edit(int32_t row, const std::u16string& text, int32_t mode);
    void append_temporary_entry(const std::u16string& key);
    bool single_selection_is_folder() const;

    // The commands that need more than a line.
    void command_paste();
    void command_delete();
    void command_move(int32_t step);
    void command_mail();
    void command_bookmarks();
    void command_wav_to_mp3();
    void command_infrared();
    void command_id3_tags();
    void command_add_file();
    void command_add_folder();
    void create_folder(const std::u16string& name);
    void create_playlist(const std::u16string& name);
    void rename_entry(int32_t row, const std::u16string& name);

    std::unique_ptr<ControlFolderCombo> m_folder;
    std::unique_ptr<ControlListFiles> m_files;
    std::unique_ptr<ControlPlaylist> m_playlist;
    std::vector<std::u16string> m_clipboard;
    int32_t m_clipboard_operation = 0; // 1 after "Cut": a paste moves
    int32_t m_name_edit_mode = 0; // 0 rename, 1 new folder, 2 new playlist
    bool m_record_operation = false;
    std::u16string m_clipboard_folder;
    std::unique_ptr<ControlState> m_sort_name;
    std::unique_ptr<ControlState> m_sort_date;
    std::unique_ptr<ControlState> m_sort_size;
    bool m_playlist_view = false;
    std::vector<std::unique_ptr<ControlMenuItem>> m_menu;
    // The opened playlist's entries that its list does not show, each with the number of shown
    // entries before it in the file, and the paths of the shown ones in the file's order.
    struct LeftOut {
        size_t shown_before;
        PlaylistItem item;
    };
    std::vector<LeftOut> m_left_out;
    std::vector<std::u16string> m_shown_paths;
    bool m_playlist_dirty = false;
};

// Whether a name can be given to a new or renamed file or folder: not empty, not "." or "..",
// and none of \ / : * ? " < > |.
bool is_valid_file_name(const std::u16string& name);
// The path a rename gives: the edited name in the old entry's folder with the old extension; an
// old name without an extension gives the edited name as it stands.
std::u16string renamed_path(const std::u16string& old_path, const std::u16string& edited);
// The device's mail program for a system major version.
std::u16string mail_program(int32_t major_version);
