// The explorer panel itself: its controls, navigation between folders and playlist files, the
// play list it hands the Document, its keys, its menu-bar entries and how it follows the Document.
#include "app/panel_file_explorer.h"

#include "app/file_operation_ui.h"
#include "document/recording_names.h"
#include "foundation/fatal_error.h"
#include "foundation/file_system.h"
#include "foundation/path.h"
#include "foundation/text.h"
#include "skin/dialog_skin.h"
#include "skin/form.h"
#include "skin/key_codes.h"

#include <map>

namespace {

// Stops the program when there is no Document, so callers use the reference without a check. The
// panel's constructor already reads the settings through it, so the Document has to exist before
// the panel is built.
Document& document()
{
    Document* document = Document::instance();
    if (!document)
        fatal_error(u"PanelFileExplorer", u"no Document");
    return *document;
}

// The menu-bar entries: command name, position on the bar and toolbar image.
struct MenuEntry {
    const char16_t* name;
    int32_t position;
    int32_t image;
};

// refresh() pairs this table with m_menu by index, and the constructor fills m_menu in this order,
// so both must keep the same length and sequence. Every name that refresh() shows must stay in the
// table, because it uses the entry found by name without a null check.
constexpr MenuEntry g_menu_entries[] = {
    { u"ShowFolder", 3, 9 },
    { u"RecordOperation", 4, 5 },
    { u"Overwrite", 5, 6 },
    { u"Append", 6, 8 },
    { u"Insert", 7, 7 },
    { u"Cut", 8, 11 },
    { u"Copy", 9, 12 },
    { u"Paste", 10, 13 },
    { u"Delete", 11, 16 },
    { u"MoveUp", 12, 14 },
    { u"MoveDown", 13, 15 },
};

// Whether the path opens as a playlist.
bool is_playlist_file(const std::u16string& path)
{
    if (path.empty())
        return false;
    // The test is a complete load whose result is dropped at once; navigate() then opens the file
    // again into the list control.
    Playlist* read = load_playlist(path);
    if (!read)
        return false;
    delete_playlist(read);
    return true;
}

// The two faces of the "ShowFolder" entry; the first equals its image in the table.
constexpr int32_t image_show_folders = 9;
constexpr int32_t image_hide_folders = 10;

} // namespace

PanelFileExplorer::PanelFileExplorer(ControlContainer* container, const std::u16string& name)
    : ControlPanel(container, name, KIND_FORM_TEMPLATE, nullptr)
{
    // The controls are created in the panel's inner container, while the menu entries further down
    // are attached to the form.
    ControlContainer* inner = get_panel_container();
    m_folder = std::make_unique<ControlFolderCombo>(inner, u"cmbFolder", KIND_FORM_TEMPLATE);
    m_files = std::make_unique<ControlListFiles>(inner, u"lstFilelist", KIND_FORM_TEMPLATE);
    m_playlist = std::make_unique<ControlPlaylist>(inner, u"lstPlaylist", KIND_FORM_TEMPLATE);
    m_sort_name = std::make_unique<ControlState>(3, inner, u"btnSortName", KIND_FORM_TEMPLATE);
    m_sort_date = std::make_unique<ControlState>(3, inner, u"btnSortDate", KIND_FORM_TEMPLATE);
    m_sort_size = std::make_unique<ControlState>(3, inner, u"btnSortSize", KIND_FORM_TEMPLATE);
    for (const MenuEntry& entry : g_menu_entries) {
        m_menu.push_back(std::make_unique<ControlMenuItem>(*form(), entry.name, entry.position, u"", u""));
        m_menu.back()->set_wince_bug_resource_id(entry.image);
    }

    // Both lists learn the file types before anything is listed. In the playlist list, an
    // extension without an icon counts as not shown, and remember_left_out_entries() sorts the
    // file's entries by that. The cast gives the initializer list a single pointer type.
    for (ControlListFiles* list : { m_files.get(), static_cast<ControlListFiles*>(m_playlist.get()) }) {
        add_sound_extensions(*list);
        add_playlist_extension(*list);
    }
    m_playlist->set_visible(false);
    // Gives current_folder() a value before the first navigate(), which reads it as the folder
    // being left.
    m_folder->set_text(u"\\");

    // Runs before the first navigate(), so that the first listing is already in the stored order.
    // The order equals the setting here, so nothing is written back.
    set_sort(document().settings().sort);

    // A copy, because navigate() may replace explorer_folder in the settings while the start path
    // is still in use.
    const std::u16string start = document().settings().explorer_folder;
    // The stored path may name a playlist file or a folder, so the playlist test comes first. A
    // folder is accepted only if its free space is not reported as 0; an empty, missing or full
    // place falls back to the documents folder.
    if (is_playlist_file(start))
        navigate(start, true);
    else if (!start.empty() && disk_free_space(start) != 0)
        navigate(start, false);
    else
        navigate(expand_path(u"%my_documents%"), false);
    // navigate() ends with the same call, except when a playlist does not open and it returns
    // early; the Document gets a play list in that case too.
    build_playlist(false);
}

PanelFileExplorer::~PanelFileExplorer()
{
    // Changes to an opened playlist are held in memory until the view is left, so closing the
    // panel is the last chance to write them.
    if (m_playlist_view)
        save_playlist_if_dirty();
    m_menu.clear();
}

std::u16string PanelFileExplorer::current_folder() const
{
    // The combo's text is the only record of the folder or playlist file shown. Whoever changes
    // that text changes the current folder, even before navigate() has run.
    return m_folder->text_part().text();
}

ControlListFiles& PanelFileExplorer::shown_list()
{
    return m_playlist_view ? static_cast<ControlListFiles&>(*m_playlist) : *m_files;
}

ControlMenuItem* PanelFileExplorer::menu_entry(const std::u16string& name) const
{
    // The pointer stays owned by m_menu and is valid until the destructor clears it.
    for (const auto& entry : m_menu)
        if (entry->name() == name)
            return entry.get();
    return nullptr;
}

// All changes of folder or playlist go through here: pending playlist changes are saved, the view
// is switched, the path is stored in the settings, the lists are refilled and the Document gets
// the new play list.
void PanelFileExplorer::navigate(const std::u16string& target, bool as_playlist)
{
    // A root folder that is empty once its trailing slash is stripped becomes "/", so the path is
    // never empty.
    const std::u16string stripped = strip_trailing_slash(target);
    const std::u16string path = stripped.empty() ? std::u16string(u"/") : stripped;
    // Has to come before open(), which replaces the playlist that the unsaved changes belong to.
    if (m_playlist_view)
        save_playlist_if_dirty();
    if (as_playlist) {
        // A file that does not open changes nothing.
        if (!m_playlist->open(path))
            return;
        m_playlist_view = true;
        // Records the file's entries while they still match the list; save_playlist() depends on
        // this to put the hidden ones back.
        remember_left_out_entries();
    } else {
        m_playlist_view = false;
    }

    // Read before the next line overwrites it; the step for going up needs the folder that was
    // left.
    const std::u16string old = current_folder();
    m_folder->text_part().set_text(path);

    Settings settings = document().settings();
    // The settings are written only when the path differs, so showing the same folder again costs
    // no write.
    if (settings.explorer_folder != path) {
        settings.explorer_folder = path;
        document().set_settings(settings);
    }

    m_files->set_visible(!m_playlist_view);
    m_playlist->set_visible(m_playlist_view);
    // Sorting applies to folders only; a playlist keeps the order of its file.
    for (ControlState* button : { m_sort_name.get(), m_sort_date.get(), m_sort_size.get() })
        button->set_enabled(!m_playlist_view);
    if (!m_playlist_view)
        setup_folder_view();
    shown_list().scroll_to(0);

    // Going up: the folder just left is selected and shown.
    if (path_is_under(path, old)) {
        std::vector<FileItem>& entries = m_files->entries();
        for (size_t i = 0; i < entries.size(); ++i) {
            if (!path_equal(entries[i].entry.path, old))
                continue;
            const int32_t row = int32_t(i);
            m_files->clear();
            m_files->select(row, true);
            // Asking for the following row first and then for the row itself leaves the selected
            // row with its successor in view where there is room, instead of at the very edge.
            m_files->ensure_row_visible(row + 1);
            m_files->ensure_row_visible(row);
            break;
        }
    }
    notify_state();
    // The Document plays what is shown.
    build_playlist(false);
}

void PanelFileExplorer::setup_folder_view()
{
    // Both paths are taken before set_folder() refills the list and restored afterwards by path,
    // since row numbers may differ in the new listing.
    const std::u16string selected = m_files->current_path();
    const std::u16string current = m_files->current_item_path();
    // The icon is set or removed ahead of set_folder(), so that the new listing follows the
    // show_folders setting.
    if (document().settings().show_folders)
        m_files->add_icon(u"Folder");
    else
        m_files->remove_icon(u"Folder");
    m_files->set_folder(current_folder());
    m_files->select_path(selected);
    m_files->set_current_path(current);
}

// Stores the order, passes it to the folder list and sets the three buttons. It does not list the
// folder again: on_click() calls refresh() for that, and the constructor navigates afterwards.
void PanelFileExplorer::set_sort(int32_t order)
{
    if (document().settings().sort != order) {
        Settings settings = document().settings();
        settings.sort = SortOrder(order);
        document().set_settings(settings);
    }
    m_files->set_sort_mode(order);
    // Button states are 0 for not the sort key, 1 for ascending and 2 for descending. Order 5, for
    // example, gives name 0, date 2, size 0.
    m_sort_name->set_state(order == 1 ? 1 : order == 4 ? 2 : 0);
    m_sort_date->set_state(order == 2 ? 1 : order == 5 ? 2 : 0);
    m_sort_size->set_state(order == 3 ? 1 : order == 6 ? 2 : 0);
}

void PanelFileExplorer::on_click(Control* sender, const ClickEvent&)
{
    if (sender->name() == u"btnFolderUp") {
        // At the top there is no parent and the click does nothing.
        const std::u16string parent = path_parent(current_folder());
        if (parent.empty())
            return;
        // The view flag is cleared right after saving, so navigate() does not save a second time.
        if (m_playlist_view)
            save_playlist_if_dirty();
        m_playlist_view = false;
        navigate(parent, false);
        notify_empty();
        return;
    }
    // A click on the active ascending key switches to descending, and any other click starts
    // ascending: with mode 5, the name button gives 1 and the date button gives 2.
    const int32_t mode = m_files->sort_mode();
    if (sender == m_sort_name.get())
        set_sort(mode == 1 ? 4 : 1);
    else if (sender == m_sort_date.get())
        set_sort(mode == 2 ? 5 : 2);
    else if (sender == m_sort_size.get())
        set_sort(mode == 3 ? 6 : 3);
    else
        return;
    m_files->refresh();
    notify_state();
}

void PanelFileExplorer::on_dropdown_closed(Control* sender)
{
    if (sender != m_folder.get())
        return;
    // The combo already holds the chosen path here, so navigate() sees the same path as old and
    // new. An unsaved playlist is still written to its own file, because save_playlist() takes the
    // path from the list control.
    navigate(current_folder(), false);
    notify_empty();
}

// Relies on the item count in the Document, so set_playlist() must have run for the shown list
// first. In the folder list, a selected folder or playlist file forbids playing even if the folder
// has sound files.
bool PanelFileExplorer::play_permission(Control* list)
{
    if (list == m_playlist.get())
        return document().item_count() != 0;
    if (list == m_files.get()) {
        if (!m_files->selection().empty()) {
            const FileItem first = m_files->current_item();
            if (first.folder || first.playlist)
                return false;
        }
        return document().item_count() != 0;
    }
    return false;
}

void PanelFileExplorer::on_selection_changed(Control* sender)
{
    if (sender != m_files.get() && sender != m_playlist.get())
        return;
    // A new selection changes only the permission to play; the Document's play list stays as it
    // was until build_playlist() runs.
    document().set_can_play(play_permission(sender));
    document().notify(DocumentChange { .items_changed = true, .state_changed = true });
}

int32_t PanelFileExplorer::build_playlist(bool route)
{
    ControlListFiles& list = shown_list();
    std::u16string current = list.current_item_path();
    // With no current item, the selected entry takes its place and is stored as the current one.
    if (current.empty()) {
        current = list.current_path();
        list.set_current_path(current);
    }
    std::vector<PlaylistItem> items;
    int32_t index = -1;
    // Folders and playlist files are skipped, so the index counts sound files, not rows. With rows
    // "folder, a, b" and b current, the items are a and b and the index is 1. If a playlist holds
    // the same path twice, the first one is taken.
    for (const FileItem& item : list.entries()) {
        if (item.folder || item.playlist)
            continue;
        if (index < 0 && !current.empty() && path_equal(item.entry.path, current))
            index = int32_t(items.size());
        items.push_back(item.entry);
    }
    document().set_playlist(current_folder(), items, index, route);
    // Must follow set_playlist(), because play_permission() asks the Document for its item count.
    document().set_can_play(play_permission(&list));
    document().set_can_record(!m_playlist_view);
    return index;
}

// Callers first mark the wanted entry as current in the list; that mark is what build_playlist()
// turns into the index to play. With no match, play_item() gets -1.
bool PanelFileExplorer::play_selection(bool route, int32_t start)
{
    const int32_t index = build_playlist(route);
    const bool result = document().play_item(index, start);
    notify_empty();
    return result;
}

void PanelFileExplorer::select_path(const std::u16string& path)
{
    navigate(path_parent(strip_trailing_slash(path)), false);
    m_files->select_path(path);
    // navigate() built the play list before the file was selected, so it is built again with the
    // selection in place.
    build_playlist(false);
    notify_empty();
}

void PanelFileExplorer::open_entry(const FileItem& item)
{
    if (item.folder)
        navigate(item.entry.path, false);
    else
        navigate(combine_path(current_folder(), item.name), true);
    notify_empty();
}

void PanelFileExplorer::on_cell_down(Control* sender, const GridCellEvent& cell)
{
    if (sender != m_files.get() && sender != m_playlist.get())
        return;
    ControlListFiles& list = sender == m_files.get() ? *m_files : *m_playlist;
    // A tap on an existing row plays it from the start and ends here; opening a folder or playlist
    // file is left to the case below, which needs exactly one selected entry in the folder list.
    if (cell.tap && cell.row >= 0 && cell.row < list.row_count()) {
        list.set_current_index(cell.row);
        play_selection(false, 0);
        return;
    }
    if (sender != m_files.get() || m_files->selection().size() != 1)
        return;
    // A copy, so that the entry stays intact while open_entry() refills the list it came from.
    const FileItem item = m_files->current_item();
    if (item.folder || item.playlist)
        open_entry(item);
}

bool PanelFileExplorer::on_key(int32_t key)
{
    ControlListFiles& list = shown_list();
    // While a name is being edited, the keys keep their default handling; otherwise Enter would
    // start playing or open a folder.
    if (list.is_editing() && list.name_editor().is_visible())
        return ControlPanel::on_key_down(key);
    if (!list.is_focused())
        list.set_focus();
    if (key == KEY_ENTER && list.selection().size() == 1) {
        const FileItem item = list.current_item();
        list.set_current_path(item.entry.path);
        if (item.folder || item.playlist) {
            open_entry(item);
            return true;
        }
        play_selection(false, 0);
        return true;
    }
    // With nothing selected, the first key press only selects the first row and is used up by
    // that.
    if (list.selection().empty() && list.row_count() > 0) {
        list.select(0, true);
        return true;
    }
    return ControlPanel::on_key_down(key);
}

void PanelFileExplorer::on_document_changed(const DocumentChange& change)
{
    // select_path() leads back into this method through notify_state(), but that change carries no
    // recorded path, so the nesting ends there.
    if (!change.recorded_path.empty())
        select_path(change.recorded_path);
    if (!change.state_changed)
        return;
    ControlListFiles& list = shown_list();
    if (document().is_playing()) {
        // Makes the playing file the current row. A file that is not in the shown list gives a
        // negative index, and the list does not scroll.
        list.find_path(document().current_path());
        const int32_t index = list.current_index();
        if (index >= 0) {
            list.ensure_row_visible(index + 1);
            list.ensure_row_visible(index);
        }
    } else {
        list.set_current_index(-1);
    }
    list.invalidate();
}

void PanelFileExplorer::refresh()
{
    if (!is_visible())
        return;
    // Every entry is hidden and reset to its table image first; the code below then shows only
    // those that fit the view and mode, so nothing remains from an earlier state.
    for (size_t i = 0; i < m_menu.size(); ++i) {
        m_menu[i]->set_visible(false);
        m_menu[i]->set_wince_bug_resource_id(g_menu_entries[i].image);
    }
    ControlMenuItem& show_folder = *menu_entry(u"ShowFolder");
    show_folder.set_wince_bug_resource_id(
        document().settings().show_folders ? image_show_folders : image_hide_folders);
    auto show = [this](const char16_t* name, bool enabled) {
        ControlMenuItem& entry = *menu_entry(name);
        entry.set_enabled(enabled);
        entry.set_visible(true);
    };
    if (!m_playlist_view) {
        show_folder.set_separator(true);
        show(u"ShowFolder", true);
        show(u"RecordOperation", true);
        if (m_record_operation) {
            const FileItem item = m_files->current_item();
            const bool one_file = m_files->selection().size() == 1 && !item.folder && !item.playlist;
            // Overwrite and Append need one selected sound file and an idle Document, while Insert
            // needs playback, so Insert is never enabled together with them.
            const bool overwrite = !document().is_playing() && !document().is_recording() && one_file;
            show(u"Overwrite", overwrite);
            show(u"Insert", document().is_playing());
            show(u"Append", overwrite);
        } else {
            const bool any = !m_files->selection().empty();
            show(u"Cut", any);
            show(u"Copy", any);
            // Pasting into the folder that the entries were cut or copied from is not offered.
            show(u"Paste", !m_clipboard.empty() && !path_equal(m_clipboard_folder, current_folder()));
            show(u"Delete", any);
        }
        return;
    }
    const std::set<int32_t>& selection = m_playlist->selection();
    // Stays -1 unless exactly one row is selected, which disables both moves. Of 3 rows, row 0 can
    // only go down and row 2 only up.
    const int32_t i = selection.size() == 1 ? *selection.begin() : -1;
    show(u"MoveUp", i > 0);
    show(u"MoveDown", i >= 0 && i < m_playlist->row_count() - 1);
    show(u"Delete", !selection.empty());
}

// Goes to all listeners of the Document, with no particular change flagged.
void PanelFileExplorer::notify_empty()
{
    document().notify(DocumentChange {});
}

void PanelFileExplorer::notify_state()
{
    // Called directly, so only this panel updates its current row; other listeners are not told.
    on_document_changed(DocumentChange { .state_changed = true });
}

void PanelFileExplorer::remember_left_out_entries()
{
    m_left_out.clear();
    m_shown_paths.clear();
    m_playlist_dirty = false;
    const Playlist* read = m_playlist->playlist();
    if (!read)
        return;
    // For a file with a, x, b, y whose list does not show x and y, the shown paths are a and b, x
    // is kept with 1 and y with 2.
    for (const PlaylistItem& item : read->items()) {
        if (m_playlist->has_icon(to_lower(path_extension(item.path))))
            m_shown_paths.push_back(item.path);
        else
            m_left_out.push_back({ m_shown_paths.size(), item });
    }
}

bool PanelFileExplorer::save_playlist()
{
    Playlist* file = m_playlist->playlist();
    if (!file)
        return false;
    const std::vector<FileItem>& entries = m_playlist->entries();
    // A left-out entry goes back after the nearest shown entry that came before it in the file
    // and is still in the list; with none left, to the front.
    std::map<std::u16string, size_t> place_of;
    // Runs from the end so that the first of several equal paths wins. Positions are stored plus
    // one, which leaves 0 to mean the front.
    for (size_t i = entries.size(); i-- > 0;)
        place_of[entries[i].entry.path] = i + 1;
    // One slot for the front and one after each entry. The pointers lead into m_left_out, so it
    // must not change until the items have been copied below.
    std::vector<std::vector<const PlaylistItem*>> after(entries.size() + 1);
    for (const LeftOut& left : m_left_out) {
        size_t place = 0;
        // Walks back from the nearest earlier shown entry until one is still listed. With a, x, b,
        // y in the file and a removed, x finds nothing and goes to the front, while y follows b:
        // x, b, y.
        for (size_t k = left.shown_before; k > 0 && place == 0; --k) {
            auto found = place_of.find(m_shown_paths[k - 1]);
            if (found != place_of.end())
                place = found->second;
        }
        after[place].push_back(&left.item);
    }
    std::vector<PlaylistItem> items;
    for (size_t i = 0; i <= entries.size(); ++i) {
        if (i > 0)
            items.push_back(entries[i - 1].entry);
        for (const PlaylistItem* item : after[i])
            items.push_back(*item);
    }
    file->items() = items;
    const bool saved = file->save(m_playlist->path());
    // Takes the new order as the base for the next save. It also clears the dirty flag, so the
    // flag is set after it; a failed save stays dirty and is tried again when the view is left.
    remember_left_out_entries();
    m_playlist_dirty = !saved;
    return saved;
}

void PanelFileExplorer::save_playlist_if_dirty()
{
    if (m_playlist_dirty)
        save_playlist();
}

std::shared_ptr<FileOperations> PanelFileExplorer::make_file_operations(const std::u16string& confirm_form)
{
    return std::make_shared<FileOperationUi>(parent_form(), dialog_skin_of_panel(), confirm_form);
}

Skin& PanelFileExplorer::dialog_skin_of_panel()
{
    return dialog_skin();
}
