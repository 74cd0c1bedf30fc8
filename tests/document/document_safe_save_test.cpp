// Saves of settings, playlists and bookmarks killed at each of their steps, and loads that find
// only what an interrupted save left beside the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/wait.h>

#include "audio/bookmark.h"
#include "document/playlist.h"
#include "document/settings.h"
#include "document_test_support.h"
#include "foundation/safe_save.h"

using namespace document_test;

namespace {

// A folder of the device, new and empty.
std::u16string fresh_folder(const std::u16string& folder)
{
    std::filesystem::remove_all(host_path(folder));
    std::filesystem::create_directories(host_path(folder));
    return folder;
}

std::vector<std::string> names_in(const std::u16string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(host_path(folder)))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

enum class Outcome { finished, failed, killed };

// Runs the saver peer, with the given strace options in front when not empty.
Outcome run_saver(const std::string& kind, const std::u16string& path, const std::string& text,
    const std::string& strace_options = std::string())
{
    std::string command
        = strace_options.empty() ? std::string() : "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null " + strace_options + " ";
    command += "'" WAVORIUM_TEST_PEERS "/document_saver' " + kind + " '" + to_narrow(path) + "' " + text
        + " >/dev/null 2>&1";
    int status = std::system(command.c_str());
    if (WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) >= 128))
        return Outcome::killed;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Outcome::finished : Outcome::failed;
}

// Loads the file as the program does; the load takes care of what an interrupted save left.
void load_the_way_the_program_does(const std::string& kind, const std::u16string& path)
{
    if (kind == "settings") {
        Settings settings;
        settings.load(path);
    } else if (kind == "playlist") {
        delete load_playlist(path);
    } else {
        BookmarkList marks;
        marks.load(path);
    }
}

struct SavedKind {
    const char* kind;
    const char16_t* name;
};

class KilledSave : public testing::TestWithParam<SavedKind> { };

} // namespace

// Whatever step a kill hits, the file is the old one or the new one, and the next load removes
// everything else the save left.
TEST_P(KilledSave, LeavesTheOldFileOrTheNewOne)
{
    if (std::system("strace -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is not installed";
    const SavedKind& c = GetParam();
    std::u16string reference = fresh_folder(u"\\Temp\\KilledSaveReference") + u"\\" + c.name;
    ASSERT_EQ(run_saver(c.kind, reference, "newer"), Outcome::finished);
    std::string new_bytes = read_host_file(host_path(reference));
    std::u16string folder = fresh_folder(u"\\Temp\\KilledSave");
    std::u16string target = folder + u"\\" + c.name;
    ASSERT_EQ(run_saver(c.kind, target, "older"), Outcome::finished);
    std::string old_bytes = read_host_file(host_path(target));
    ASSERT_NE(old_bytes, new_bytes);

    int kills = 0;
    // The steps: writes (file handles write with pwrite64, the XML writer with write), the
    // flush and the renames, each killed in turn until a save runs to its end.
    for (const char* call : { "write", "pwrite64", "fdatasync", "rename" }) {
        for (int n = 1;; ++n) {
            ASSERT_LT(n, 400) << call;
            SCOPED_TRACE(std::string(call) + " " + std::to_string(n));
            write_host_file(host_path(target), old_bytes);
            std::string options = std::string("-e trace=") + call + " -e inject=" + call
                + ":signal=KILL:when=" + std::to_string(n);
            Outcome outcome = run_saver(c.kind, target, "newer", options);
            std::string now = read_host_file(host_path(target));
            EXPECT_TRUE(now == old_bytes || now == new_bytes) << now;
            load_the_way_the_program_does(c.kind, target);
            EXPECT_EQ(names_in(folder), std::vector<std::string> { to_narrow(c.name) });
            if (outcome != Outcome::killed) {
                EXPECT_EQ(outcome, Outcome::finished);
                EXPECT_EQ(now, new_bytes);
                break;
            }
            ++kills;
        }
    }
    EXPECT_GT(kills, 0);
}

INSTANTIATE_TEST_SUITE_P(Saves, KilledSave,
    testing::Values(SavedKind { "settings", u"Wavorium.xml" }, SavedKind { "playlist", u"list.m3u" },
        SavedKind { "bookmarks", u"take.wav.bm" }),
    [](const testing::TestParamInfo<SavedKind>& info) { return std::string(info.param.kind); });

// A load that finds no file but what interrupted saves left takes the newest whole one.
TEST(SafeSave, ALoadTakesTheNewestWholeFileASaveLeft)
{
    auto settings_text = [](const char* prefix) {
        return std::string("<?xml version=\"1.0\"?>\n<Settings><Record Prefix=\"") + prefix
            + "\"/></Settings>\n";
    };
    struct Left {
        const char* suffix;
        std::string bytes;
    };
    struct Case {
        const char* name;
        std::vector<Left> left; // oldest first
        const char* prefix; // what the load then reads
    };
    const std::string partial = "<?xml version=\"1.0\"?>\n<Settings><Record Pre";
    const Case cases[] = {
        { "only moved aside", { { ".old", settings_text("aside") } }, "aside" },
        { "aside and newer temporary",
            { { ".old", settings_text("aside") }, { ".new", settings_text("new") } }, "new" },
        { "newer temporary cut short", { { ".old", settings_text("aside") }, { ".new", partial } }, "aside" },
        { "numbered names of older saves",
            { { ".old2", settings_text("old2") }, { ".new3", settings_text("new3") },
                { ".new3.wvtmp", partial } },
            "new3" },
        { "the file itself and leftovers",
            { { "", settings_text("itself") }, { ".new", settings_text("new") }, { ".new.wvtmp", partial },
                { ".old", settings_text("aside") } },
            "itself" },
        { "nothing whole", { { ".new", partial } }, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string folder = fresh_folder(u"\\Temp\\Recovered");
        std::u16string path = folder + u"\\Wavorium.xml";
        long age = long(c.left.size());
        for (const Left& left : c.left) {
            std::string host = host_path(path) + left.suffix;
            write_host_file(host, left.bytes);
            std::filesystem::last_write_time(
                host, std::filesystem::file_time_type::clock::now() - std::chrono::hours(age--));
        }
        Settings settings;
        settings.load(path);
        EXPECT_EQ(to_narrow(settings.prefix), c.prefix);
        std::vector<std::string> expected;
        if (*c.prefix)
            expected.push_back("Wavorium.xml");
        EXPECT_EQ(names_in(folder), expected);
    }
}

// A bookmark file whose first save was killed before its rename: the load takes the whole file
// the save left and reads its bookmarks; a file cut short is removed and gives none.
TEST(SafeSave, ABookmarkLoadTakesWhatAKilledFirstSaveLeft)
{
    const std::string whole = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Bookmarks><Bookmark "
                              "Name=\"left\" Position=\"42\" Play=\"1\"/></Bookmarks>\n";
    struct Case {
        const char* name;
        std::string bytes;
        int count;
    };
    const Case cases[] = {
        { "whole", whole, 1 },
        { "cut short", whole.substr(0, 50), 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string folder = fresh_folder(u"\\Temp\\RecoveredMarks");
        std::u16string path = folder + u"\\take.wav.bm";
        write_host_file(host_path(path) + ".wvtmp", c.bytes);
        BookmarkList marks;
        marks.load(path);
        ASSERT_EQ(marks.count(), c.count);
        if (c.count) {
            EXPECT_EQ(marks.bookmark(0).position, 42);
        }
        std::vector<std::string> expected;
        if (c.count)
            expected.push_back("take.wav.bm");
        EXPECT_EQ(names_in(folder), expected);
    }
}
