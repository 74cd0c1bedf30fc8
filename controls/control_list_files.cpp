// The file and playlist lists: entries from paths, the folder listing, sorting, the current entry,
// painting of the cells and the playlist's reading and writing.
#include "controls/control_list_files.h"

#include "document/recording_names.h"
#include "foundation/application.h"
#include "foundation/file_info.h"
#include "foundation/file_system.h"
#include "foundation/log.h"
#include "foundation/path.h"
#include "foundation/text.h"
#include "win/files.h"
#include "win/kernel.h"

#include <algorithm>

namespace {

std::u16string number_text(int32_t value)
{
    std::u16string text;
    append_int(text, value);
    return text;
}

std::u16string date_text_of(const DateTime& date)
{
    // The time 0 is what a path that was not found has: no date, like a time the platform refuses.
    const DateTimeFields f = date.to_fields();
    if (f.year == 0 || date.value() == 0)
        return std::u16string();
    return pad_two_digits(number_text(f.day)) + u"." + pad_two_digits(number_text(f.month)) + u"."
        + pad_two_digits(number_text(f.year));
}

// The walk's answers: files go to the list's add_file, sub-folders become folder entries.
class ListingVisitor : public FileVisitor {
public:
    explicit ListingVisitor(ControlListFiles& list)
        : m_list(list)
    {
    }
    bool on_file(const std::u16string& path) override
    {
        // The call is virtual, so a list that overrides add_file() applies its own filter here as
        // well.
        m_list.add_file(path);
        return true;
    }
    bool on_folder(const std::u16string& path) override
    {
        // Folders go past add_file(), whose extension filter would judge them by their names. The
        // capital in "Folder" keeps the key apart from file extensions, which are lowered before
        // the lookup.
        if (m_list.has_icon(u"Folder")) {
            PlaylistItem entry;
            entry.path = path;
            m_list.append_item(FileItem(path, u"Folder", entry));
        }
        return true;
    }

private:
    ControlListFiles& m_list;
};

// Why a folder cannot be listed: 0 when it can (an empty folder too).
uint32_t listing_error(const std::u16string& folder)
{
    WIN32_FIND_DATAW data {};
    HANDLE find = FindFirstFileW(combine_path(folder, u"*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        FindClose(find);
        return 0;
    }
    const uint32_t error = GetLastError();
    // An empty drive root has not even the "." entry, so the search fails with
    // ERROR_FILE_NOT_FOUND although the folder is readable. Such answers count as no error.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES ? 0 : error;
}

// Folders first, then playlists; true when that alone puts a before b, false when it puts b first.
bool group_order(const FileItem& a, const FileItem& b, bool& decided)
{
    decided = true;
    if (a.folder != b.folder)
        return a.folder;
    if (a.playlist != b.playlist)
        return a.playlist;
    // Both entries are in the same group, so the returned value means nothing and the caller has
    // to compare further.
    decided = false;
    return false;
}

// Compares code units, not by language rules, and relies on sort() having just filled sort_name
// for all entries.
bool name_less(const FileItem& a, const FileItem& b)
{
    return a.sort_name < b.sort_name;
}

} // namespace

FileItem::FileItem(const std::u16string& path, const std::u16string& item_key, const PlaylistItem& item_entry)
    : key(item_key)
    , name(path_file_name(path))
    , entry(item_entry)
{
    const FileInfo info(path);
    folder = info.exists() && info.is_directory();
    const uint64_t bytes = info.exists() ? info.size() : 0;
    // A file of 3 GiB has 3221225472 bytes, which an int32_t cannot hold, so it is stored as
    // 2147483647. All files from 2 GiB on therefore tie when sorted by size and fall back to their
    // names.
    size = bytes >= 0x80000000u ? 0x7FFFFFFF : int32_t(bytes);
    date = info.creation_time();
    // Needs folder to be set already: a directory named "mix.m3u" stays a folder and is not
    // grouped with the playlists.
    playlist = !folder && to_lower(path_extension(path)) == u"m3u";
    size_text = size_to_text(size);
    date_text = date_text_of(date);
}

ControlListFiles::ControlListFiles(ControlContainer* container, const std::u16string& name, int32_t kind)
    : ControlGrid(container, name, kind)
{
    const std::u16string edit_name
        = kind == KIND_NONE ? std::u16string() : text_property(u"EditInListKind", u"");
    // This m_editor hides the grid's private pointer of the same name. is_editing() reads the
    // grid's pointer, so creating the hidden editor here does not count as an edit.
    m_editor = std::make_unique<ControlEdit>(get_panel_container(), edit_name, KIND_GLOBAL);
    m_editor->set_visible(false);
    // Has to precede load_list(), which passes the present font as the fallback for the skin's
    // value.
    m_item_current = default_font();
    set_gestures(true);
    load_list();
    // While the base constructor ran, the overrides of row_count() and column_width() were not in
    // effect yet, so the layout is done again here, once the widths are loaded.
    refresh();
}

ControlListFiles::~ControlListFiles()
{
    // The grid holds the editor by a plain pointer, so an open edit is dropped while the editor
    // still exists; the members are destroyed only after this body.
    if (is_editing())
        end_inplace_edit(false);
}

void ControlListFiles::load_list()
{
    if (kind() == KIND_NONE)
        return;
    m_item_current = font_property(u"ItemCurrent", m_item_current);
    m_icon_width = scaled_int_property(u"IconWidth", m_icon_width);
    m_date_width = scaled_int_property(u"DateWidth", m_date_width);
    m_name_width = scaled_int_property(u"NameWidth", m_name_width);
    // The initial -1 means flexible with weight 1 in column_width(), while the other widths start
    // as fixed zeros.
    m_size_width = scaled_int_property(u"SizeWidth", m_size_width);
    m_indent_width = scaled_int_property(u"IndentWidth", m_indent_width);
}

void ControlListFiles::reload()
{
    ControlGrid::reload();
    load_list();
    std::vector<std::u16string> keys;
    // The keys are copied first because clearing the map destroys them. The map must be cleared
    // because add_icon() leaves a registered key alone and would keep the old pictures.
    for (const auto& [key, picture] : m_icons)
        keys.push_back(key);
    m_icons.clear();
    for (const std::u16string& key : keys)
        add_icon(key);
}

// Even columns carry content: icon, name, date and size. The odd columns 1, 3 and 5 are gaps that
// share the indent width.
int32_t ControlListFiles::column_width(int32_t column)
{
    switch (column) {
    case 0:
        return m_icon_width;
    case 2:
        return m_name_width;
    case 4:
        return m_date_width;
    case 6:
        return m_size_width;
    default:
        return m_indent_width;
    }
}

void ControlListFiles::draw_cell(int32_t column, int32_t row, Canvas& canvas, SkinPair at, SkinPair extent,
    bool selected, bool highlighted)
{
    const Style& look = cell_style(selected, highlighted);
    // Drawn before the row is checked, so a cell without an entry and the gap columns still get
    // their background.
    look.picture.draw(canvas, at, extent);
    if (row < 0 || row >= int32_t(m_entries.size()))
        return;
    const FileItem& item = m_entries[size_t(row)];
    if (column == 0) {
        auto icon = m_icons.find(item.key);
        if (icon == m_icons.end())
            return;
        const SkinPair s = icon->second.size();
        // Centres the icon: 24 pixels in a cell of 40 start at offset 8. An icon larger than the
        // cell gets a negative offset and sticks out evenly on both sides.
        icon->second.draw(canvas,
            { at.first + (extent.first - s.first) / 2, at.second + (extent.second - s.second) / 2 }, s);
        return;
    }
    // The current entry differs by font alone; its colour still follows selection and highlight.
    const Font& font = row == m_current ? m_item_current : look.font;
    if (column == 2)
        font.draw_text_end_ellipsis(canvas, look.colour, item.name, at, extent, 0, 1);
    else if (column == 4)
        font.draw_text(canvas, look.colour, item.date_text, at, extent, 0, 1);
    else if (column == 6)
        font.draw_text(canvas, look.colour, item.size_text, at, extent, 0, 1);
}

void ControlListFiles::add_icon(const std::u16string& key)
{
    if (m_icons.count(key))
        return;
    // The key is stored even if the skin gives no picture, because the map also decides which
    // extensions add_file() admits.
    m_icons.emplace(key, picture_property(u"Icon" + key, Picture()));
}

void ControlListFiles::remove_icon(const std::u16string& key)
{
    // Entries already listed under this key stay; draw_cell() then leaves their icon cell with the
    // background only.
    m_icons.erase(key);
}

void ControlListFiles::clear_icons()
{
    m_icons.clear();
}

void ControlListFiles::add_file(const std::u16string& path)
{
    const std::u16string extension = to_lower(path_extension(path));
    if (!m_icons.count(extension))
        return;
    PlaylistItem entry;
    entry.path = path;
    m_entries.emplace_back(path, extension, entry);
}

void ControlListFiles::load_folder(const std::u16string& folder)
{
    WaitCursor wait;
    const size_t before = m_entries.size();
    ListingVisitor visitor(*this);
    enumerate_files(visitor, folder, u"*", u"*", false);
    // The folder is probed for an error only when the walk added nothing. A readable folder whose
    // files were all filtered out yields 0 and is not logged.
    if (m_entries.size() == before) {
        if (const uint32_t error = listing_error(folder))
            get_log() << u"ControlListFiles::load_folder(" << folder << u") error=" << int(error) << u"\n";
    }
    clear();
    refresh();
}

void ControlListFiles::set_folder(const std::u16string& folder)
{
    // The edit belongs to a row of the old entries, so it ends before they are replaced.
    if (is_editing())
        end_inplace_edit(false);
    clear();
    m_current = -1;
    m_folder = folder;
    m_entries.clear();
    load_folder(folder);
    sort();
}

void ControlListFiles::set_sort_mode(int32_t mode)
{
    m_sort_mode = mode;
    sort();
}

void ControlListFiles::sort()
{
    for (size_t i = 0; i < m_entries.size(); ++i) {
        // The selection is a set of row numbers, which sorting would leave pointing at other
        // entries. Each entry carries its flag along: with "b" selected in row 0 and "a" in row 1,
        // sorting by name turns the set {0} into {1}.
        m_entries[i].selected = is_selected(int32_t(i));
        m_entries[i].sort_name = to_lower(m_entries[i].name);
    }
    const int32_t mode = m_sort_mode;
    // Mode 0 also enters the sort and puts folders and playlists first, but ranks nothing within a
    // group.
    if (mode >= 0 && mode <= 6) {
        std::sort(m_entries.begin(), m_entries.end(), [mode](const FileItem& a, const FileItem& b) {
            bool decided;
            const bool first = group_order(a, b, decided);
            // Returned before the mode is looked at, so folders and playlists stay on top in
            // descending orders too.
            if (decided)
                return first;
            switch (mode) {
            case 1:
                return name_less(a, b);
            case 4:
                return name_less(b, a);
            case 2:
            case 5: {
                const int c = a.date.compare_to(b.date);
                if (c != 0)
                    return mode == 2 ? c < 0 : c > 0;
                // Equal dates are ordered by ascending name in both directions; equal sizes are
                // treated the same way below.
                return name_less(a, b);
            }
            case 3:
            case 6:
                if (a.size != b.size)
                    return mode == 3 ? a.size < b.size : a.size > b.size;
                return name_less(a, b);
            default:
                return false;
            }
        });
    }
    std::set<int32_t> rows;
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].selected)
            rows.insert(int32_t(i));
    // Listeners are told only if the row numbers really changed, and after the swap, so that they
    // read the new set.
    if (rows != m_selected) {
        m_selected.swap(rows);
        on_selection_changed();
    }
    invalidate();
}

void ControlListFiles::select_path(const std::u16string& path)
{
    clear();
    if (!path.empty()) {
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (!path_equal(m_entries[i].entry.path, path))
                continue;
            const int32_t row = int32_t(i);
            select(row, true);
            // Asking for the next row first leaves one row of context below the match; the second
            // call comes last so that the match itself has priority.
            if (row + 1 < row_count())
                ensure_row_visible(row + 1);
            ensure_row_visible(row);
            break;
        }
    }
    invalidate();
}

void ControlListFiles::set_current_path(const std::u16string& path)
{
    m_current = -1;
    if (!path.empty()) {
        // The result arrives through m_current, which stays -1 without a match, and then nothing
        // is scrolled.
        find_path(path);
        if (m_current >= 0) {
            if (m_current + 1 < row_count())
                ensure_row_visible(m_current + 1);
            ensure_row_visible(m_current);
        }
    }
    invalidate();
}

// Takes the first match and neither scrolls nor redraws, unlike set_current_path().
void ControlListFiles::find_path(const std::u16string& path)
{
    m_current = -1;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (path_equal(m_entries[i].entry.path, path)) {
            m_current = int32_t(i);
            return;
        }
    }
}

FileItem ControlListFiles::current_item() const
{
    // The set iterates in ascending order, so the first row within range is the lowest one.
    for (int32_t row : m_selected)
        if (row >= 0 && row < int32_t(m_entries.size()))
            return m_entries[size_t(row)];
    return FileItem();
}

std::u16string ControlListFiles::current_path() const
{
    if (m_selected.size() != 1)
        return std::u16string();
    return current_item().entry.path;
}

std::u16string ControlListFiles::current_item_path() const
{
    if (m_current < 0 || m_current >= int32_t(m_entries.size()))
        return std::u16string();
    return m_entries[size_t(m_current)].entry.path;
}

std::vector<std::u16string> ControlListFiles::selected_paths() const
{
    std::vector<std::u16string> paths;
    for (int32_t row : m_selected)
        if (row >= 0 && row < int32_t(m_entries.size()))
            paths.push_back(combine_path(m_folder, m_entries[size_t(row)].name));
    return paths;
}

ControlPlaylist::ControlPlaylist(ControlContainer* container, const std::u16string& name, int32_t kind)
    : ControlListFiles(container, name, kind)
{
}

ControlPlaylist::~ControlPlaylist() = default;

void ControlPlaylist::add_file(const std::u16string& path)
{
    // A file has to pass both this test and the extension filter of the base class.
    if (is_sound_file(path))
        ControlListFiles::add_file(path);
}

bool ControlPlaylist::open(const std::u16string& path)
{
    Playlist* read = load_playlist(path);
    if (!read)
        return false;
    // The loader may hand back the playlist already held; resetting the pointer to the same object
    // would delete it and keep a dangling pointer.
    if (read != m_playlist.get())
        m_playlist.reset(read);
    if (is_editing())
        end_inplace_edit(false);
    m_entries.clear();
    for (const PlaylistItem& item : m_playlist->items()) {
        const std::u16string extension = to_lower(path_extension(item.path));
        if (m_icons.count(extension))
            m_entries.emplace_back(item.path, extension, item);
    }
    clear();
    refresh();
    m_path = path;
    m_current = -1;
    return true;
}

bool ControlPlaylist::save_playlist()
{
    if (!m_playlist)
        return false;
    std::vector<PlaylistItem>& items = m_playlist->items();
    // The rows are authoritative: with 5 items read and 3 rows left, the playlist shrinks to 3
    // items, written in the order shown.
    items.resize(m_entries.size());
    for (size_t i = 0; i < m_entries.size(); ++i)
        items[i] = m_entries[i].entry;
    return m_playlist->save(m_path);
}

void add_sound_extensions(ControlListFiles& list)
{
    // Keys must be in lower case, since add_file() lowers the extension before looking it up:
    // "A.MP3" is found as "mp3".
    for (const char16_t* key : { u"wav", u"mp3", u"ogg", u"wma" })
        list.add_icon(key);
}

void add_playlist_extension(ControlListFiles& list)
{
    list.add_icon(u"m3u");
}
