// The file and playlist lists over folders made here: which files are listed, the sort modes, the
// selection through a sort, current entries, folders that cannot be read and playlists written back.
#include "controls/control_list_files.h"
#include "document/playlist_xml.h"
#include "event_form.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>

using namespace controls_test;

namespace {

// Checks ControlListFiles and ControlPlaylist against real files in the host folder that stands
// behind the device path \list. One skin is compiled for the whole suite, while each test gets a
// new Skin, form and list and an empty folder. A test makes its files, registers icon keys and
// calls set_folder last, because the listing is taken at that call and admits only names whose key
// is registered by then. Results are read back through names() and entries(), whose order is the
// order of the rows.
const char* const g_source = R"(skin "Test"
workarea 240 268
bitmap folder
bitmap wav
form Files
  point Size 240 200
  control files Files
    point Position 0 0
    point Size 240 200
    int ItemHeight 20
    int IconWidth 10
    int NameWidth 100
    int DateWidth 60
    int SizeWidth -1
    int IndentWidth 2
    picture IconFolder folder
    picture Iconwav wav
  end
end
)";

namespace fs = std::filesystem;

class ListFilesTest : public ::testing::Test {
protected:
    // The skin and its bitmaps lie outside the list folder, so emptying that folder for each test
    // leaves them in place. The two colours are what the painting test looks for: 200, 200, 0
    // comes back as 0xC8C800 and 0, 0, 200 as 0x0000C8.
    static void SetUpTestSuite()
    {
        fs::create_directories(host("skins"));
        skinc_test::write_bmp(host("skins/folder.bmp"), 6, 6, 200, 200, 0);
        skinc_test::write_bmp(host("skins/wav.bmp"), 6, 6, 0, 0, 200);
        compile("files", g_source);
    }
    // Builds in the order of dependence: the form needs the skin and the list needs the form. The
    // folder is removed before it is made, so files left by a run that broke off cannot turn up in
    // a listing.
    void SetUp() override
    {
        skin = std::make_unique<Skin>(device_skin("files"), SkinPair { 240, 320 }, SkinPair { 0, 0 });
        ASSERT_TRUE(skin->is_valid());
        form = std::make_unique<EventForm>(*skin, u"Files");
        list = std::make_unique<ControlListFiles>(form.get(), u"files", KIND_FORM_TEMPLATE);
        fs::remove_all(host("list"));
        fs::create_directories(host("list"));
    }
    // Takes the objects down in the reverse order of SetUp. Owner access is added back before the
    // removal because a test may have taken it away, and remove_all cannot empty a folder that it
    // may not read.
    void TearDown() override
    {
        list.reset();
        form.reset();
        skin.reset();
        fs::permissions(host("list"), fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(host("list"));
    }
    // Writes the given number of bytes, none by default. The stream is a temporary that closes at
    // the end of the statement, so the full size is on disk before a listing asks for it.
    static void file(const std::string& name, size_t bytes = 0)
    {
        std::ofstream(host("list/" + name)) << std::string(bytes, 'x');
    }
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (const FileItem& item : list->entries())
            out.push_back(narrow(item.name));
        return out;
    }
    void register_keys(std::initializer_list<const char16_t*> keys)
    {
        for (const char16_t* key : keys)
            list->add_icon(key);
    }

    // Declared with the skin first, so that implicit destruction, too, would end the list before
    // the form and the form before the skin.
    std::unique_ptr<Skin> skin;
    std::unique_ptr<EventForm> form;
    std::unique_ptr<ControlListFiles> list;
};

using Names = std::vector<std::string>;

TEST_F(ListFilesTest, SortModesKeepFoldersThenPlaylistsFirst)
{
    fs::create_directory(host("list/b"));
    file("a.m3u", 5);
    file("C.wav", 30);
    file("a.mp3", 10);
    file("d.wav", 10);
    file("e.wav", 30);
    register_keys({ u"Folder", u"m3u", u"wav", u"mp3" });
    // Modes 1 and 4 go by name, up and down; 3 and 6 go by size, up and down. C.wav standing
    // between a.mp3 and d.wav shows that case does not count. In mode 6 the 5-byte a.m3u still
    // precedes the 30-byte files, since the group comes before the size, and files of equal size
    // stay in ascending name order: C.wav before e.wav, a.mp3 before d.wav.
    const std::pair<int32_t, Names> cases[] = {
        { 1, { "b", "a.m3u", "a.mp3", "C.wav", "d.wav", "e.wav" } },
        { 4, { "b", "a.m3u", "e.wav", "d.wav", "C.wav", "a.mp3" } },
        { 3, { "b", "a.m3u", "a.mp3", "d.wav", "C.wav", "e.wav" } }, // equal sizes by name
        { 6, { "b", "a.m3u", "C.wav", "e.wav", "a.mp3", "d.wav" } },
    };
    list->set_folder(u"\\list");
    for (const auto& [mode, expected] : cases) {
        list->set_sort_mode(mode);
        EXPECT_EQ(names(), expected) << "mode " << mode;
    }
    // The mode persists over a new listing; a mode outside the table keeps the order.
    list->set_folder(u"\\list");
    EXPECT_EQ(names(), cases[3].second);
    list->set_sort_mode(7);
    EXPECT_EQ(names(), cases[3].second);
}

TEST_F(ListFilesTest, WhatIsListed)
{
    fs::create_directory(host("list/sub"));
    file("x.WAV");
    file("y.wav");
    file("notes.txt");
    file("noext");
    struct Case {
        const char* what;
        std::vector<const char16_t*> keys;
        Names listed;
    };
    // The extension of x.WAV matches the key "wav", yet the key "WAV" does not match even x.WAV:
    // the folding is applied to the file's side alone, so keys must be registered in lower case.
    // "Folder" is the exception, a fixed key for folders and not an extension.
    const Case cases[] = {
        { "lower-case key, any case of file", { u"wav" }, { "x.WAV", "y.wav" } },
        { "a key in capitals admits nothing", { u"WAV" }, {} },
        { "folders once registered", { u"wav", u"Folder" }, { "sub", "x.WAV", "y.wav" } },
    };
    // The keys of the case before must go first; otherwise "wav" would still admit both files in
    // the case that expects none.
    for (const Case& c : cases) {
        list->clear_icons();
        for (const char16_t* key : c.keys)
            list->add_icon(key);
        list->set_sort_mode(1);
        list->set_folder(u"\\list");
        EXPECT_EQ(names(), c.listed) << c.what;
    }
    // These look at the listing of the last case, where row 0 is the folder and row 1 is x.WAV.
    // The key is in lower case while the path keeps the spelling on disk.
    EXPECT_TRUE(list->entries()[0].folder);
    EXPECT_EQ(list->entries()[0].size_text, u"");
    EXPECT_EQ(narrow(list->entries()[1].key), "wav");
    EXPECT_EQ(list->entries()[1].entry.path, u"\\list\\x.WAV");
}

TEST_F(ListFilesTest, TheSelectionFollowsTheEntriesThroughASort)
{
    file("a.wav", 3);
    file("b.wav", 1);
    file("c.wav", 2);
    register_keys({ u"wav" });
    list->set_sort_mode(1);
    list->set_folder(u"\\list");
    // The second call adds to the selection instead of replacing it, so rows 0 and 2 are both
    // selected when the sort moves them.
    list->select(0, true); // a
    list->select(2, true); // c
    // Sizes 1, 2 and 3 put b, c and a in rows 0, 1 and 2. The selected a moves from row 0 to 2 and
    // c from row 2 to 1, so a selection kept as bare row numbers would now name the wrong files.
    list->set_sort_mode(3); // b c a
    EXPECT_EQ(names(), Names({ "b.wav", "c.wav", "a.wav" }));
    EXPECT_EQ(list->selection(), std::set<int32_t>({ 1, 2 }));
    // Two rows: no single path, the lower row's entry, and both in ascending rows.
    EXPECT_EQ(list->current_path(), u"");
    EXPECT_EQ(list->current_item().name, u"c.wav");
    EXPECT_EQ(list->selected_paths(), std::vector<std::u16string>({ u"\\list\\c.wav", u"\\list\\a.wav" }));
    // Drops the selection and keeps the rows: select_path finds a.wav below without another
    // listing.
    list->clear();
    EXPECT_EQ(list->current_item().name, u""); // nothing selected: an empty entry
    EXPECT_EQ(list->current_path(), u"");
    // The search ignores case, and the answer is the path as listed, not as asked for.
    list->select_path(u"\\LIST\\A.wav");
    EXPECT_EQ(list->current_path(), u"\\list\\a.wav");
}

TEST_F(ListFilesTest, TheCurrentEntry)
{
    file("a.wav");
    file("b.wav");
    register_keys({ u"wav" });
    list->set_sort_mode(1);
    list->set_folder(u"\\list");
    list->set_current_path(u"\\list\\b.wav");
    EXPECT_EQ(list->current_index(), 1);
    EXPECT_EQ(list->current_item_path(), u"\\list\\b.wav");
    // A search that fails does not leave the earlier entry current: the index goes from 1 to -1.
    list->find_path(u"\\list\\zzz.wav");
    EXPECT_EQ(list->current_index(), -1);
    EXPECT_EQ(list->current_item_path(), u"");
    // Row 5 is past the two entries. The path must then be empty, not a read beyond the end of the
    // entries.
    list->set_current_index(5);
    EXPECT_EQ(list->current_item_path(), u"");
    list->set_current_index(1);
    // Even the same folder listed again resets the current index, since a row number means nothing
    // in a new listing.
    list->set_folder(u"\\list");
    EXPECT_EQ(list->current_index(), -1);
}

TEST_F(ListFilesTest, OddEntriesOfAFolder)
{
    file("good.wav");
    // The name ends in a registered extension, so only its kind can keep the pipe out of the list.
    ASSERT_EQ(mkfifo(host("list/pipe.wav").c_str(), 0600), 0);
    // The target does not exist, so asking for the facts of the link's target fails; the entry
    // must survive that.
    ASSERT_EQ(symlink(host("list/nowhere.wav").c_str(), host("list/dangling.wav").c_str()), 0);
    // Neither byte can occur in UTF-8, so the name has no UTF-16 form to show.
    file("\xff\xfe.wav");
    register_keys({ u"wav" });
    list->set_sort_mode(1);
    list->set_folder(u"\\list");
    // The FIFO and the name that is not UTF-8 are left out; the dangling link is a file.
    EXPECT_EQ(names(), Names({ "dangling.wav", "good.wav" }));
    EXPECT_FALSE(list->entries()[0].folder);
}

TEST_F(ListFilesTest, FilesRemovedAfterListingStayUntilTheNextListing)
{
    file("a.wav", 10);
    file("b.wav", 10);
    register_keys({ u"wav" });
    list->set_sort_mode(1);
    list->set_folder(u"\\list");
    fs::remove(host("list/a.wav"));
    // The paint comes between the removal and the checks, so a list that went back to the disk
    // while drawing would lose the row or change its size here.
    Painted p(240, 200);
    list->paint(p.canvas, { 0, 0 }, { 240, 200 });
    EXPECT_EQ(names(), Names({ "a.wav", "b.wav" }));
    EXPECT_EQ(list->entries()[0].size, 10); // the facts of the listing
    list->set_folder(u"\\list");
    EXPECT_EQ(names(), Names({ "b.wav" }));
    // An entry built for a path already gone: a file of size 0.
    PlaylistItem entry;
    // The constructor itself looks at the path, so a missing file must give empty texts and not an
    // error.
    const FileItem gone(u"\\list\\a.wav", u"wav", entry);
    EXPECT_FALSE(gone.folder);
    EXPECT_EQ(gone.size, 0);
    EXPECT_EQ(gone.size_text, u"");
    EXPECT_EQ(gone.date_text, u"");
}

TEST_F(ListFilesTest, AVanishedFolderListsEmptyAndStaysTheFolder)
{
    file("a.wav");
    register_keys({ u"wav" });
    list->set_folder(u"\\list");
    // One row has to be there first; only then does the count of 0 below prove that a failed
    // listing drops the old rows.
    ASSERT_EQ(list->row_count(), 1);
    list->set_folder(u"\\list\\missing");
    EXPECT_EQ(list->row_count(), 0);
    EXPECT_EQ(list->folder(), u"\\list\\missing");
}

TEST_F(ListFilesTest, SizesOfTwoGibibytesOrMoreAreHeldAtTheLargestSize)
{
    file("big.wav");
    // 3 GiB is 3,221,225,472 bytes, above the signed 32-bit limit of 2,147,483,647. Simply cut to
    // 32 bits it would become -1,073,741,824, sort behind the 1-byte file in mode 6 and show a
    // minus sign. The shift is done in 64 bits because 3 << 30 does not fit an int.
    fs::resize_file(host("list/big.wav"), uint64_t(3) << 30); // sparse
    file("small.wav", 1);
    register_keys({ u"wav" });
    list->set_sort_mode(6);
    list->set_folder(u"\\list");
    ASSERT_EQ(names(), Names({ "big.wav", "small.wav" }));
    EXPECT_EQ(list->entries()[0].size, 0x7FFFFFFF);
    EXPECT_EQ(list->entries()[0].size_text.find(u'-'), std::u16string::npos);
}

TEST_F(ListFilesTest, ThePlaylistListShowsAndWritesOnlyItsSoundEntries)
{
    file("one.wav");
    file("two.mp3");
    file("three.wav");
    file("readme.txt");
    {
        // The block closes the stream, so the whole playlist is on disk before it is opened.
        std::ofstream m3u(host("list/mix.m3u"));
        m3u << "#EXTM3U\n#EXTINF:1,one\n\\list\\one.wav\n#EXTINF:2,text\n\\list\\readme.txt\n"
               "#EXTINF:3,two\n\\list\\two.mp3\n#EXTINF:4,three\n\\list\\three.wav\n";
    }
    ControlPlaylist playlist(form.get(), u"files", KIND_FORM_TEMPLATE);
    add_sound_extensions(playlist);
    playlist.add_icon(u"txt"); // registered, but a playlist list adds sound files only
    EXPECT_FALSE(playlist.save_playlist()); // nothing read yet
    EXPECT_FALSE(playlist.open(u"\\list\\readme.txt"));
    ASSERT_TRUE(playlist.open(u"\\list\\mix.m3u"));
    playlist.clear_icons();
    add_sound_extensions(playlist);
    // The rows checked below come from this second open, with the sound extensions alone
    // registered: of the four entries, readme.txt gets no row.
    ASSERT_TRUE(playlist.open(u"\\list\\mix.m3u"));
    ASSERT_EQ(playlist.row_count(), 3);
    EXPECT_EQ(playlist.entries()[1].name, u"two.mp3");
    EXPECT_DOUBLE_EQ(playlist.entries()[1].entry.length, 3.0); // the playlist's own entry
    // The filter holds for single additions as well as for a whole playlist, so the save below
    // writes three entries.
    playlist.add_file(u"\\list\\readme.txt");
    EXPECT_EQ(playlist.row_count(), 3);
    ASSERT_TRUE(playlist.save_playlist());
    // Read back through the loader and not the control, to see what the file holds. What
    // load_playlist returns is released with delete_playlist, hence the custom deleter.
    std::unique_ptr<Playlist, void (*)(Playlist*)> back(load_playlist(u"\\list\\mix.m3u"), delete_playlist);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->items().size(), 3u);
    EXPECT_EQ(back->items()[2].path, u"\\list\\three.wav");
}

TEST_F(ListFilesTest, CellsShowIconsAndTheCurrentEntry)
{
    fs::create_directory(host("list/sub"));
    file("a.wav", 2000);
    register_keys({ u"wav", u"Folder" });
    list->set_folder(u"\\list");
    Painted p(240, 200);
    list->paint(p.canvas, { 0, 0 }, { 240, 200 });
    // Column 0 is 10 wide, rows 20 high: the 6 x 6 icon centred at (2, 7).
    EXPECT_EQ(p.at(2 + 3, 7 + 3), 0xC8C800u); // the folder
    // Row 1 begins at y 20, so its icon begins at (2, 27) and the sample at (5, 30) falls inside
    // it.
    EXPECT_EQ(p.at(2 + 3, 20 + 7 + 3), 0x0000C8u); // the sound file
    // The point (1, 26) is one pixel left of and above that icon: white there shows that the icon
    // is neither stretched nor shifted.
    EXPECT_EQ(p.at(1, 20 + 6), 0xFFFFFFu);
}

// Makes a host folder that the user nobody owns (and may reach), removed at the process's end.
std::string folder_for_nobody(const std::string& stem, fs::perms perms)
{
    std::string folder = test_support::make_temp_folder(stem);
    // A failure is added and not asserted, because a fatal assertion returns without a value and
    // cannot stand in a function that returns a string.
    if (::chown(folder.c_str(), 65534, 65534) != 0)
        ADD_FAILURE() << "chown " << folder;
    fs::permissions(folder, perms);
    return folder;
}

TEST_F(ListFilesTest, AnUnreadableFolderListsEmptyAndStaysTheFolder)
{
    file("a.wav");
    register_keys({ u"wav" });
    // Permission bits bind an ordinary user, so the list of this process can be tested directly.
    if (::geteuid() != 0) {
        fs::permissions(host("list"), fs::perms::none);
        list->set_folder(u"\\list");
        EXPECT_EQ(list->row_count(), 0);
        EXPECT_EQ(list->folder(), u"\\list");
        fs::permissions(host("list"), fs::perms::owner_all);
        list->set_folder(u"\\list"); // the next listing tries again
        EXPECT_EQ(list->row_count(), 1);
        return;
    }
    // Root reads every folder: the listing runs as nobody, on a device and a runtime folder of its own.
    const std::string device_root
        = folder_for_nobody("nobody-device", fs::perms::owner_all | fs::perms::others_exec);
    const std::string runtime = folder_for_nobody("nobody-runtime", fs::perms::owner_all);
    fs::create_directories(device_root + "/skins");
    fs::copy_file(host("skins/files.skin"), device_root + "/skins/files.skin");
    for (const char* bitmap : { "folder.bmp", "wav.bmp" })
        fs::copy_file(host(std::string("skins/") + bitmap), device_root + "/skins/" + bitmap);
    fs::create_directories(device_root + "/locked");
    std::ofstream(device_root + "/locked/a.wav") << "x";
    std::ofstream(device_root + "/open.wav") << "x";
    // The iterator gives what lies below the root folder but not the folder itself, which
    // folder_for_nobody has already handed over.
    for (const auto& entry : fs::recursive_directory_iterator(device_root))
        if (::chown(entry.path().c_str(), 65534, 65534) != 0)
            ADD_FAILURE() << "chown " << entry.path();
    // No permissions at all bind the owner too, so nobody cannot list this folder although it owns
    // it.
    fs::permissions(device_root + "/locked", fs::perms::none);
    // Runs the peer as user and group 65534 without further groups and returns its exit code,
    // which is the row count, or 200 and above when it could not answer. The single quotes keep
    // the shell from taking the backslashes of device paths as escapes.
    auto run = [&](const std::string& folder) {
        const std::string command = "setpriv --reuid=65534 --regid=65534 --clear-groups env WAVORIUM_DEVICE='"
            + device_root + "' XDG_RUNTIME_DIR='" + runtime + "' WAVORIUM_PRESENTER=headless '"
            + WAVORIUM_TEST_PEERS + "/controls_list_folder' '\\skins\\files.skin' '" + folder + "'";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status)) << command;
        return WEXITSTATUS(status);
    };
    // The folder does hold a.wav, so 0 means that it could not be read and not that it was empty.
    EXPECT_EQ(run("\\locked"), 0); // empty, and still the list's folder
    // The root also holds the folders skins and locked, but the peer registers no "Folder" key, so
    // open.wav alone counts. Without this check, a peer that never lists anything would pass the
    // one above.
    EXPECT_EQ(run("\\"), 1); // the peer itself lists a readable folder
    fs::permissions(device_root + "/locked", fs::perms::owner_all);
}

TEST_F(ListFilesTest, PlaylistsOfTheXmlFormatsKeepTheirFormatAndOnlyTheirListedEntries)
{
    struct Case {
        const char* file;
        std::unique_ptr<Playlist> list;
        const char* count; // of the entries, by XPath
    };
    Case cases[] = {
        { "mix.asx", std::make_unique<PlaylistFileASX>(), "count(/ASX/ENTRY)" },
        { "mix.log", std::make_unique<PlaylistFileLog>(), "count(/Log/LogEvent)" },
    };
    // Four entries go in and three must come out, notes.txt being the one dropped. None of the
    // four paths exists in the folder, so a row depends on the extension and not on a file being
    // there.
    for (Case& c : cases) {
        for (const char16_t* path :
            { u"\\list\\one.wav", u"\\list\\notes.txt", u"\\list\\two.mp3", u"\\list\\three.wav" }) {
            PlaylistItem entry;
            entry.path = path;
            entry.length = 1.0;
            c.list->items().push_back(entry);
        }
        const std::string file = std::string("list/") + c.file;
        std::u16string path = u"\\" + std::u16string(file.begin(), file.end());
        std::replace(path.begin(), path.end(), u'/', u'\\'); // the device path of the host file
        ASSERT_TRUE(c.list->save(path)) << c.file;
        ControlPlaylist playlist(form.get(), u"files", KIND_FORM_TEMPLATE);
        add_sound_extensions(playlist);
        ASSERT_TRUE(playlist.open(path)) << c.file;
        EXPECT_EQ(playlist.row_count(), 3) << c.file;
        ASSERT_TRUE(playlist.save_playlist()) << c.file;
        // An outside XML reader counts the elements, so a file saved in another playlist format
        // under the same name would fail. Its error output is joined to the answer, so a parse
        // error shows up in the failed comparison.
        FILE* lint = popen(
            ("xmllint --xpath '" + std::string(c.count) + "' '" + host(file) + "' 2>&1").c_str(), "r");
        ASSERT_TRUE(lint);
        char answer[64] = {};
        const size_t n = fread(answer, 1, sizeof answer - 1, lint);
        pclose(lint);
        EXPECT_EQ(std::string(answer, n), "3\n") << c.file;
    }
}

} // namespace
