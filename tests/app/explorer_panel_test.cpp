// The explorer panel on folders and playlist files made here: where it starts, navigation up and
// down, the sort buttons, the play list it hands the Document, keys and taps, the menu-bar entries
// and playlists written back.
#include "explorer_fixture.h"

#include "skin/key_codes.h"

using namespace explorer_test;

namespace {

// Drives the panel as a user would, through buttons, keys, taps and named commands, and checks
// three things together: what the lists show, what the Document was told and what reached the
// disk. Tests make their files before open(), because the panel reads its location when it is
// built. Many are tables of steps; in most of those a step starts from the state the step before
// it left, so the rows cannot be reordered freely. The last group works on a playlist with hidden
// entries, where a row number differs from the position in the file.
TEST_F(ExplorerTest, StartLocation)
{
    folder("music");
    playlist("list.m3u", {});
    struct Case {
        const char16_t* stored;
        std::string shown;
        bool playlist_view;
    };
    // An empty location and one on an absent card both fall back to \My Documents, while a stored
    // playlist path opens the playlist view directly.
    const Case cases[] = {
        { u"\\x\\music", "\\x\\music", false },
        { u"\\x\\list.m3u", "\\x\\list.m3u", true },
        { u"", "\\My Documents", false },
        // A card that is not present has no free space.
        { u"\\Storage Card\\music", "\\My Documents", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(to_narrow(c.stored));
        // The panel uses the Document, so it goes first. Without a new Document, open() would keep
        // the old settings and ignore the stored location of this case.
        panel.reset();
        document.reset();
        open(c.stored);
        EXPECT_EQ(to_narrow(panel->current_folder()), c.shown);
        EXPECT_EQ(panel->is_playlist_view(), c.playlist_view);
        // The two lists occupy the same rectangle in the skin, so exactly one of them may be
        // visible.
        EXPECT_EQ(panel->playlist_list().is_visible(), c.playlist_view);
        EXPECT_EQ(panel->file_list().is_visible(), !c.playlist_view);
        EXPECT_EQ(panel->sort_name_button().own_enabled(), !c.playlist_view);
        // The location actually shown is stored, so after a fallback the unusable path is gone
        // from the settings.
        EXPECT_EQ(to_narrow(document->settings().explorer_folder), c.shown);
        EXPECT_EQ(document->can_record(), !c.playlist_view);
    }
}

TEST_F(ExplorerTest, NavigateStoresTheLocationWithoutItsTrailingSeparator)
{
    folder("a");
    open();
    // One trailing separator is dropped. An empty path and a lone separator both mean the root,
    // which is reported as "/".
    const std::pair<const char16_t*, std::string> cases[] = {
        { u"\\x\\a\\", "\\x\\a" },
        { u"", "/" },
        { u"\\", "/" },
    };
    for (const auto& [path, shown] : cases) {
        panel->navigate(path, false);
        EXPECT_EQ(to_narrow(panel->current_folder()), shown);
        EXPECT_EQ(to_narrow(document->settings().explorer_folder), shown);
    }
}

TEST_F(ExplorerTest, GoingUpSelectsTheFolderLeftAndGoingDownSelectsNothing)
{
    // Enough entries before "zz" that it lies below the list's five visible rows.
    for (int i = 0; i < 12; ++i)
        folder("f" + std::to_string(10 + i));
    // The inner folder gives the list in zz something that could be selected, so the empty
    // selection below means something.
    folder("zz/inner");
    open();
    panel->navigate(u"\\x\\zz", false);
    EXPECT_TRUE(panel->file_list().selection().empty());
    // The click is handed to the panel with the skin's own button, found on the form by name.
    panel->on_click(form->find<Control>(u"btnFolderUp"), ClickEvent {});
    EXPECT_EQ(to_narrow(panel->current_folder()), "\\x");
    ControlListFiles& list = panel->file_list();
    ASSERT_EQ(list.selection().size(), 1u);
    EXPECT_EQ(narrow(list.current_item().name), "zz");
    // The folders f10 to f21 fill rows 0 to 11, so zz is row 12, while an unscrolled list shows
    // rows 0 to 4.
    EXPECT_GT(list.first_visible_row(), 0); // scrolled to it
}

TEST_F(ExplorerTest, FolderUpAtTheRootDoesNothing)
{
    open(u"\\");
    // Navigates explicitly as well, so the test does not depend on how the stored start location
    // is treated.
    panel->navigate(u"\\", false);
    panel->on_click(form->find<Control>(u"btnFolderUp"), ClickEvent {});
    EXPECT_EQ(to_narrow(panel->current_folder()), "/");
}

TEST_F(ExplorerTest, FolderUpFromAPlaylistReturnsToTheFileView)
{
    playlist("list.m3u", {});
    open(u"\\x\\list.m3u");
    ASSERT_TRUE(panel->is_playlist_view());
    panel->on_click(form->find<Control>(u"btnFolderUp"), ClickEvent {});
    EXPECT_FALSE(panel->is_playlist_view());
    EXPECT_EQ(to_narrow(panel->current_folder()), "\\x");
    // Going up from a playlist treats the playlist file like a folder just left: its parent folder
    // is shown and the file is the current entry.
    EXPECT_EQ(narrow(panel->file_list().current_item().name), "list.m3u");
}

TEST_F(ExplorerTest, SortButtons)
{
    file("b.wav", "12345");
    file("a.wav", "1");
    open();
    struct Step {
        const char16_t* button;
        int32_t mode;
        int32_t name_state, date_state, size_state;
    };
    // Modes 1, 2 and 3 are name, date and size ascending, and adding 3 gives the descending order.
    // A click on the active button flips the direction, so name goes 1 to 4 and back to 1; a click
    // on another button starts that order ascending. Button states are 0 for inactive, 1 for
    // ascending and 2 for descending.
    const Step steps[] = {
        { u"btnSortName", 4, 2, 0, 0 }, // from name ascending
        { u"btnSortName", 1, 1, 0, 0 }, { u"btnSortSize", 3, 0, 0, 1 }, { u"btnSortSize", 6, 0, 0, 2 },
        { u"btnSortName", 1, 1, 0, 0 }, // from a size order
        { u"btnSortDate", 2, 0, 1, 0 }, { u"btnSortDate", 5, 0, 2, 0 },
        { u"btnSortName", 1, 1, 0, 0 }, // from a date order
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(narrow(s.button));
        auto* button = form->find<ControlState>(s.button);
        ASSERT_NE(button, nullptr);
        button->click();
        EXPECT_EQ(panel->file_list().sort_mode(), s.mode);
        EXPECT_EQ(int32_t(document->settings().sort), s.mode);
        EXPECT_EQ(panel->sort_name_button().state(), s.name_state);
        EXPECT_EQ(panel->sort_date_button().state(), s.date_state);
        EXPECT_EQ(panel->sort_size_button().state(), s.size_state);
    }
    // The last step leaves name ascending; name descending would list b.wav first.
    EXPECT_EQ(listed(), (std::vector<std::string> { "a.wav", "b.wav" }));
}

TEST_F(ExplorerTest, TheSortSettingIsWrittenOnlyWhenItChanges)
{
    open();
    const std::string settings_file = settings_host_path();
    // Storing the start settings in open() already wrote the file. It is removed so that any later
    // write shows up as the file coming back.
    ASSERT_TRUE(fs::exists(settings_file)) << settings_file;
    fs::remove(settings_file);
    // Name ascending is already the order in force, so nothing may be written.
    panel->set_sort(1);
    EXPECT_FALSE(fs::exists(settings_file));
    panel->set_sort(3);
    EXPECT_TRUE(fs::exists(settings_file));
}

TEST_F(ExplorerTest, ThePlayListHoldsTheSoundFilesShownInListOrder)
{
    folder("folder");
    playlist("list.m3u", {});
    file("c.wav");
    file("a.mp3");
    file("b.ogg");
    file("notes.txt");
    open();
    // Folders come first, then playlists, then sound files, each group by name; the text file is
    // not listed.
    EXPECT_EQ(listed(), (std::vector<std::string> { "folder", "list.m3u", "a.mp3", "b.ogg", "c.wav" }));
    // With nothing selected there is no entry to start from, which gives -1, yet the three sound
    // files still go to the Document.
    EXPECT_EQ(panel->build_playlist(false), -1);
    EXPECT_EQ(document->item_count(), 3);
    select(panel->file_list(), { "b.ogg" });
    // The single selected entry becomes the current one.
    EXPECT_EQ(panel->build_playlist(false), 1);
    EXPECT_EQ(narrow(panel->file_list().entries()[size_t(panel->file_list().current_index())].name), "b.ogg");
    // The current entry wins over the selection.
    select(panel->file_list(), { "c.wav" });
    // Makes the two sources disagree: the selected c.wav would give 2, the current b.ogg gives 1.
    panel->file_list().set_current_path(u"\\x\\b.ogg");
    EXPECT_EQ(panel->build_playlist(false), 1);
}

TEST_F(ExplorerTest, PlayPermission)
{
    folder("folder");
    playlist("list.m3u", {});
    file("a.wav");
    open();
    struct Case {
        std::string selected;
        bool can_play;
    };
    // An empty name stands for no selection, which still allows playing because the folder shows a
    // sound file. A selected folder or playlist forbids it.
    const Case cases[] = {
        { "", true },
        { "a.wav", true },
        { "folder", false },
        { "list.m3u", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        if (c.selected.empty())
            panel->file_list().clear();
        else
            select(panel->file_list(), { c.selected });
        // The test reports the change itself, so the permission is worked out for exactly this
        // selection.
        panel->on_selection_changed(&panel->file_list());
        EXPECT_EQ(document->can_play(), c.can_play);
    }
    // With no sound file shown, nothing can be played.
    fs::remove(host("x/a.wav"));
    // The file was removed behind the panel's back, so the list has to be read again. The folder
    // and the playlist remain, and neither can be played.
    panel->execute_command(u"Refresh");
    panel->file_list().clear();
    panel->on_selection_changed(&panel->file_list());
    EXPECT_FALSE(document->can_play());
}

TEST_F(ExplorerTest, EnterWithNoSelectionSelectsTheFirstEntryWithoutPlaying)
{
    file("a.wav");
    file("b.wav");
    open();
    EXPECT_TRUE(panel->on_key(KEY_DOWN));
    ASSERT_EQ(panel->file_list().selection().size(), 1u);
    // Puts the list back to no selection after the down key chose an entry, so Enter has to pick
    // one by itself.
    panel->file_list().clear();
    EXPECT_TRUE(panel->on_key(KEY_ENTER));
    EXPECT_EQ(*panel->file_list().selection().begin(), 0);
    // The first Enter merely selects, even though a.wav could be played.
    EXPECT_FALSE(document->is_playing());
}

TEST_F(ExplorerTest, EnterAndTapsOpenFoldersAndPlaylists)
{
    folder("sub");
    file("sub/inner.wav");
    playlist("list.m3u", { "\\x\\sub\\inner.wav" });
    open();
    select(panel->file_list(), { "sub" });
    EXPECT_TRUE(panel->on_key(KEY_ENTER));
    EXPECT_EQ(to_narrow(panel->current_folder()), "\\x\\sub");
    panel->navigate(u"\\x", false);
    select(panel->file_list(), { "list.m3u" });
    // The tap count keeps its default, which is a single tap; that is enough to open a playlist
    // from the file list.
    GridCellEvent tap;
    tap.row = *panel->file_list().selection().begin();
    panel->on_cell_down(&panel->file_list(), tap);
    EXPECT_TRUE(panel->is_playlist_view());
    // The entry is shown by its file name, not by the device path written in the playlist.
    EXPECT_EQ(names(panel->playlist_list()), (std::vector<std::string> { "inner.wav" }));
    // The playlist view is not a folder to record into, so opening it withdraws the permission.
    EXPECT_FALSE(document->can_record());
}

TEST_F(ExplorerTest, AFinishedRecordingShowsItsFolderAndSelectsTheFile)
{
    file("rec/new.wav");
    file("rec/old.wav");
    open();
    // The notification is delivered by hand, so no recording is needed. The panel starts in \x and
    // has to move to the folder of the file by itself.
    panel->on_document_changed(DocumentChange { .recorded_path = u"\\x\\rec\\new.wav" });
    EXPECT_EQ(to_narrow(panel->current_folder()), "\\x\\rec");
    EXPECT_EQ(to_narrow(panel->file_list().current_path()), "\\x\\rec\\new.wav");
}

TEST_F(ExplorerTest, AnUnreadablePlaylistChangesNothing)
{
    file("bad.m3u", "not a playlist");
    file("a.wav");
    open();
    // The load fails, so the view, the folder and the stored setting must all stay as they were,
    // not just the visible list.
    panel->navigate(u"\\x\\bad.m3u", true);
    EXPECT_FALSE(panel->is_playlist_view());
    EXPECT_EQ(to_narrow(panel->current_folder()), "\\x");
    EXPECT_EQ(to_narrow(document->settings().explorer_folder), "\\x");
    EXPECT_TRUE(panel->file_list().is_visible());
}

TEST_F(ExplorerTest, MenuBarEntriesByView)
{
    folder("sub");
    file("a.wav");
    file("b.wav");
    playlist("list.m3u", { "\\x\\a.wav", "\\x\\b.wav" });
    open();
    struct Case {
        const char* what;
        std::function<void()> stage;
        // Shown entries, "-" after a disabled one's name.
        std::vector<std::string> shown;
    };
    // Stages build on each other. The Copy of the third case fills the clipboard that the fourth
    // case finds: Paste stays disabled in \x, where the files came from, and becomes enabled in
    // \x\sub. RecordOperation then swaps the edit commands for Overwrite, Append and Insert, and
    // the playlist view shows a set of its own.
    const Case cases[] = {
        { "file view, nothing selected", [&] { panel->file_list().clear(); },
            { "ShowFolder", "RecordOperation", "Cut-", "Copy-", "Paste-", "Delete-" } },
        { "file view, a file selected", [&] { select(panel->file_list(), { "a.wav" }); },
            { "ShowFolder", "RecordOperation", "Cut", "Copy", "Paste-", "Delete" } },
        { "clipboard from this folder", [&] { panel->execute_command(u"Copy"); },
            { "ShowFolder", "RecordOperation", "Cut", "Copy", "Paste-", "Delete" } },
        { "clipboard from another folder",
            [&] {
                panel->navigate(u"\\x\\sub", false);
                panel->file_list().clear();
            },
            { "ShowFolder", "RecordOperation", "Cut-", "Copy-", "Paste", "Delete-" } },
        { "record operations, a file selected",
            [&] {
                panel->navigate(u"\\x", false);
                panel->execute_command(u"RecordOperation");
                select(panel->file_list(), { "a.wav" });
            },
            { "ShowFolder", "RecordOperation", "Overwrite", "Append", "Insert-" } },
        { "record operations, a folder selected", [&] { select(panel->file_list(), { "sub" }); },
            { "ShowFolder", "RecordOperation", "Overwrite-", "Append-", "Insert-" } },
        { "playlist view, first entry",
            [&] {
                // The playlist has two entries, so each is at an edge: the first cannot move up,
                // the last cannot move down, and both together cannot move at all.
                panel->navigate(u"\\x\\list.m3u", true);
                select(panel->playlist_list(), { "a.wav" });
            },
            { "Delete", "MoveUp-", "MoveDown" } },
        { "playlist view, last entry", [&] { select(panel->playlist_list(), { "b.wav" }); },
            { "Delete", "MoveUp", "MoveDown-" } },
        { "playlist view, both",
            [&] {
                select(panel->playlist_list(), { "a.wav", "b.wav" });
            },
            { "Delete", "MoveUp-", "MoveDown-" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.stage();
        // Visibility and enabled state are read after a refresh, so that they match the stage just
        // set.
        panel->refresh();
        std::vector<std::pair<int32_t, std::string>> shown;
        // The order of these names does not matter to the result, since the visible entries are
        // sorted by position below.
        for (const char16_t* name : { u"ShowFolder", u"RecordOperation", u"Overwrite", u"Append", u"Insert",
                 u"Cut", u"Copy", u"Paste", u"Delete", u"MoveUp", u"MoveDown" }) {
            ControlMenuItem* entry = panel->menu_entry(name);
            ASSERT_NE(entry, nullptr);
            if (entry->own_visible())
                shown.emplace_back(entry->zorder(), narrow(name) + (entry->own_enabled() ? "" : "-"));
        }
        // Pairs compare by their first member, so this is the order on the menu bar.
        std::sort(shown.begin(), shown.end());
        std::vector<std::string> in_order;
        for (const auto& [position, text] : shown)
            in_order.push_back(text);
        // Checks the visible entries, their order and their enabled state in one comparison.
        EXPECT_EQ(in_order, c.shown);
    }
}

TEST_F(ExplorerTest, TheShowFolderImageFollowsTheSetting)
{
    open();
    panel->refresh();
    MenuItem item(u"", u"");
    // The entry fills in the item it is given, so the same item can be used again after the
    // setting changes.
    panel->menu_entry(u"ShowFolder")->describe(item);
    EXPECT_EQ(item.wince_bug_resource_id, 9);
    EXPECT_TRUE(item.separator_after);
    // Folders are shown at the start; the command turns the setting off, and the image number goes
    // from 9 to 10.
    panel->execute_command(u"ShowFolder");
    panel->refresh();
    panel->menu_entry(u"ShowFolder")->describe(item);
    EXPECT_EQ(item.wince_bug_resource_id, 10);
    EXPECT_FALSE(document->settings().show_folders);
}

TEST_F(ExplorerTest, ShowFolderListsOrHidesFolders)
{
    folder("sub");
    file("a.wav");
    open();
    EXPECT_EQ(listed(), (std::vector<std::string> { "sub", "a.wav" }));
    panel->execute_command(u"ShowFolder");
    // The list follows the command at once, with no separate Refresh.
    EXPECT_EQ(listed(), (std::vector<std::string> { "a.wav" }));
    panel->execute_command(u"ShowFolder");
    EXPECT_EQ(listed(), (std::vector<std::string> { "sub", "a.wav" }));
}

// A playlist that holds entries the list does not show (a text file, a video) and sound files.
class ExplorerPlaylistTest : public ExplorerTest {
protected:
    void SetUp() override
    {
        // The base setup empties \x, so it has to run before the files are made.
        ExplorerTest::SetUp();
        for (const char* name : { "a.wav", "b.mp3", "c.ogg", "d.wav", "e.wav" })
            file(name);
        // Seven entries, of which five are shown: rows 0 to 4 stand for file entries 0, 2, 3, 4
        // and 6. No file is made for notes.txt or clip.avi; they exist as lines of the playlist.
        playlist("list.m3u",
            { "\\x\\a.wav", "\\x\\notes.txt", "\\x\\b.mp3", "\\x\\c.ogg", "\\x\\d.wav", "\\x\\clip.avi",
                "\\x\\e.wav" });
        // Taken before the panel opens the playlist, so a write during opening would be noticed
        // too.
        original = read_host_file("x/list.m3u");
        open(u"\\x\\list.m3u");
    }
    static std::string read_host_file(const std::string& name)
    {
        // Binary mode keeps line ends as they are on disk. A missing file reads as an empty
        // string.
        std::ifstream in(host(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string original;
};

TEST_F(ExplorerPlaylistTest, APlaylistLeftWithoutAnEditIsNotWritten)
{
    ASSERT_EQ(names(panel->playlist_list()),
        (std::vector<std::string> { "a.wav", "b.mp3", "c.ogg", "d.wav", "e.wav" }));
    // Covers leaving by navigation, opening the playlist again, and destroying the panel while the
    // playlist is still shown.
    panel->navigate(u"\\x", false);
    panel->navigate(u"\\x\\list.m3u", true);
    panel.reset();
    EXPECT_EQ(read_host_file("x/list.m3u"), original);
}

TEST_F(ExplorerPlaylistTest, DeleteRemovesTheSelectedEntriesAndKeepsTheOnesNotShown)
{
    // Has no steps, so a question would be recorded and closed instead of blocking the test.
    ModalScript script({});
    // Rows 1 and 3 are entries 2 and 4 of the file. Using the row number as a file position would
    // remove notes.txt instead of b.mp3.
    select(panel->playlist_list(), { "b.mp3", "d.wav" }); // entries 1 and 3 of five
    panel->execute_command(u"Delete");
    EXPECT_TRUE(script.met.empty()); // no question
    EXPECT_EQ(names(panel->playlist_list()), (std::vector<std::string> { "a.wav", "c.ogg", "e.wav" }));
    EXPECT_TRUE(panel->playlist_list().selection().empty());
    // Only b.mp3 and d.wav are gone; the two hidden entries keep their places among the rest.
    EXPECT_EQ(playlist_paths("list.m3u"),
        (std::vector<std::string> {
            "\\x\\a.wav", "\\x\\notes.txt", "\\x\\c.ogg", "\\x\\clip.avi", "\\x\\e.wav" }));
}

TEST_F(ExplorerPlaylistTest, MovesStayInsideThePlaylistAndAreWritten)
{
    struct Step {
        const char16_t* command;
        std::string selected;
        std::vector<std::string> order;
        std::string selected_after;
    };
    // Each order is the starting point of the next step. The first two steps are blocked at the
    // edges and must leave both the order and the selection alone.
    const Step steps[] = {
        { u"MoveUp", "a.wav", { "a.wav", "b.mp3", "c.ogg", "d.wav", "e.wav" }, "a.wav" }, // first: nothing
        { u"MoveDown", "e.wav", { "a.wav", "b.mp3", "c.ogg", "d.wav", "e.wav" }, "e.wav" }, // last
        { u"MoveDown", "a.wav", { "b.mp3", "a.wav", "c.ogg", "d.wav", "e.wav" }, "a.wav" },
        { u"MoveUp", "e.wav", { "b.mp3", "a.wav", "c.ogg", "e.wav", "d.wav" }, "e.wav" },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(narrow(s.command) + " " + s.selected);
        select(panel->playlist_list(), { s.selected });
        panel->execute_command(s.command);
        EXPECT_EQ(names(panel->playlist_list()), s.order);
        ASSERT_EQ(panel->playlist_list().selection().size(), 1u);
        // The selection follows the moved entry rather than staying on the row, so the command can
        // be repeated.
        EXPECT_EQ(narrow(panel->playlist_list().current_item().name), s.selected_after);
    }
    // Hidden entries travel with the one before them: a.wav takes notes.txt along and d.wav takes
    // clip.avi, which gives b, a with notes, c, e, d with clip.
    EXPECT_EQ(playlist_paths("list.m3u"),
        // Each entry not shown follows the entry it followed in the file.
        (std::vector<std::string> { "\\x\\b.mp3", "\\x\\a.wav", "\\x\\notes.txt", "\\x\\c.ogg", "\\x\\e.wav",
            "\\x\\d.wav", "\\x\\clip.avi" }));
    // Two selected entries move nowhere.
    select(panel->playlist_list(), { "a.wav", "c.ogg" });
    panel->execute_command(u"MoveUp");
    // The last step holds the order reached so far, which must be unchanged.
    EXPECT_EQ(names(panel->playlist_list()), steps[3].order);
}

TEST_F(ExplorerPlaylistTest, PasteAddsTheSoundFilesOfTheClipboardAndKeepsIt)
{
    file("new/f.wav");
    file("new/g.txt");
    // Leaves the playlist to fill the clipboard from a folder, then returns to it for the paste.
    panel->navigate(u"\\x\\new", false);
    select(panel->file_list(), { "f.wav" });
    panel->execute_command(u"Copy");
    panel->navigate(u"\\x\\list.m3u", true);
    panel->execute_command(u"Paste");
    EXPECT_EQ(names(panel->playlist_list()).back(), "f.wav");
    // The new entry goes to the end and names the file where it lies, in \x\new.
    EXPECT_EQ(playlist_paths("list.m3u").back(), "\\x\\new\\f.wav");
    // The path stays on the clipboard after the paste, so it can be pasted again.
    EXPECT_EQ(panel->clipboard().size(), 1u);
    EXPECT_TRUE(panel->clipboard_folder().empty());
}

TEST_F(ExplorerPlaylistTest, DoubleTapPlaysFromTheEntryAndASingleTapDoesNot)
{
    GridCellEvent tap;
    tap.row = 2;
    panel->on_cell_down(&panel->playlist_list(), tap);
    // A single tap starts nothing in the playlist, so there is still no current entry.
    EXPECT_EQ(panel->playlist_list().current_index(), -1);
    // A tap count of 1 marks the second tap, the one that plays.
    tap.tap = 1;
    panel->on_cell_down(&panel->playlist_list(), tap);
    // Row 2 is c.ogg, although it is entry 3 of the file because notes.txt is not shown.
    EXPECT_EQ(to_narrow(document->current_item().path), "\\x\\c.ogg");
    // Below the last row nothing happens.
    tap.row = 5;
    panel->on_cell_down(&panel->playlist_list(), tap);
    EXPECT_EQ(to_narrow(document->current_item().path), "\\x\\c.ogg");
}

} // namespace
