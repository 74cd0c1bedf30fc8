// The list of files and folders of one folder, and the same list over the entries of a playlist file:
// icons by extension, sorting with folders and playlists first, the current entry and renaming in place.
#pragma once

#include "controls/control_edit.h"
#include "controls/control_grid.h"
#include "document/playlist.h"
#include "foundation/date_time.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// One entry; every file fact comes from one look at the path when the entry is built.
struct FileItem {
    FileItem() = default;
    // A path that cannot be looked up gives a file of size 0.
    FileItem(const std::u16string& path, const std::u16string& key, const PlaylistItem& entry);

    std::u16string key; // "Folder", or the registered extension that admitted the file
    std::u16string name;
    std::u16string date_text; // "dd.mm.yy", empty when the time's year is 0
    std::u16string size_text; // empty for 0
    bool folder = false;
    bool playlist = false; // not a folder and the extension is "m3u"
    PlaylistItem entry; // its path is the entry's full path
    int32_t size = 0; // bytes; 2 GiB or more count as 2^31 - 1
    DateTime date; // creation time, local
    bool selected = false; // scratch space of the sort
    std::u16string sort_name; // scratch space of the sort: the name in lower case
};

class ControlListFiles : public ControlGrid, public MultiSelection {
public:
    ControlListFiles(ControlContainer* container, const std::u16string& name, int32_t kind);
    ~ControlListFiles() override;

    int32_t row_count() override { return int32_t(m_entries.size()); }
    int32_t column_count() override { return 7; }
    int32_t column_width(int32_t column) override;
    void draw_cell(int32_t column, int32_t row, Canvas& canvas, SkinPair position, SkinPair size,
        bool selected, bool highlighted) override;
    void reload() override;

    // Registers the key with the picture "Icon" + key; a registered key keeps its picture.
    void add_icon(const std::u16string& key);
    void remove_icon(const std::u16string& key);
    void clear_icons();
    bool has_icon(const std::u16string& key) const { return m_icons.count(key) != 0; }

    // Appends without refreshing.
    void append_item(const FileItem& item) { m_entries.push_back(item); }
    // Appends a file whose lower-case extension is registered; no refresh.
    virtual void add_file(const std::u16string& path);
    // Appends the folder's files, then its sub-folders when "Folder" is registered; clears the
    // selection and refreshes. An unreadable or vanished folder adds nothing and is logged.
    void load_folder(const std::u16string& folder);
    // Lists the folder anew, sorted; the current index becomes -1.
    void set_folder(const std::u16string& folder);
    const std::u16string& folder() const { return m_folder; }

    // 0 none, 1 name, 2 date, 3 size ascending; 4, 5, 6 the same descending; others leave the order.
    void set_sort_mode(int32_t mode);
    int32_t sort_mode() const { return m_sort_mode; }
    // Sorts the entries; the selection follows them, the current index does not.
    void sort();

    void select_path(const std::u16string& path);
    void set_current_path(const std::u16string& path);
    void find_path(const std::u16string& path);
    void set_current_index(int32_t index) { m_current = index; }
    int32_t current_index() const { return m_current; }
    // The entry of the lowest selected row; an empty entry when nothing is selected.
    FileItem current_item() const;
    // The path of the only selected row, else empty.
    std::u16string current_path() const;
    std::u16string current_item_path() const;
    std::vector<std::u16string> selected_paths() const;

    std::vector<FileItem>& entries() { return m_entries; }
    ControlEdit& name_editor() { return *m_editor; }
    const Font& item_current_font() const { return m_item_current; }

protected:
    void load_list();

    std::vector<FileItem> m_entries;
    std::unique_ptr<ControlEdit> m_editor;
    std::map<std::u16string, Picture> m_icons;
    int32_t m_icon_width = 0;
    int32_t m_name_width = 0;
    int32_t m_date_width = 0;
    int32_t m_size_width = -1;
    int32_t m_indent_width = 0;
    std::u16string m_folder;
    Font m_item_current;
    int32_t m_current = -1;
    int32_t m_sort_mode = 0;
};

// The list over the entries of one playlist file.
class ControlPlaylist : public ControlListFiles {
public:
    ControlPlaylist(ControlContainer* container, const std::u16string& name, int32_t kind);
    ~ControlPlaylist() override;

    // Only sound files of a registered extension.
    void add_file(const std::u16string& path) override;
    // Reads the playlist and lists its entries of registered types; false (nothing changed) when no
    // reader accepts the file.
    bool open(const std::u16string& path);
    // Writes the list's entries into the playlist file in the format it was read in.
    bool save_playlist();

    Playlist* playlist() const { return m_playlist.get(); }
    const std::u16string& path() const { return m_path; }

private:
    struct PlaylistDeleter {
        void operator()(Playlist* p) const { delete_playlist(p); }
    };
    std::unique_ptr<Playlist, PlaylistDeleter> m_playlist;
    std::u16string m_path;
};

// Registers "wav", "mp3", "ogg" and "wma".
void add_sound_extensions(ControlListFiles& list);
// Registers "m3u".
void add_playlist_extension(ControlListFiles& list);
