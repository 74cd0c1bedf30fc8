// Tests of path macros and the text functions on paths.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "foundation/path.h"
#include "win/shell.h"

namespace {

// Feeds fixed paths to the path functions and compares the results exactly. The macro tests work
// out their expected values at run time, from the program's own path or from the shell's folder
// answers, because these depend on where the tests run; the text tests use literals. Macro
// expansion turns forward slashes into backslashes, while the splitting functions keep separators
// as they find them. The comparison tests build on both, since normalising expands macros before
// it compares.
std::u16string program_folder()
{
    return strip_trailing_slash(path_folder(get_app_path()));
}

TEST(PathMacros, ProgramMacrosExpandToTheProgramFile)
{
    std::u16string app = get_app_path();
    ASSERT_FALSE(app.empty());
    EXPECT_EQ(expand_macros(u"%app_path%/skins/Default"), program_folder() + u"\\skins\\Default");
    EXPECT_EQ(expand_macros(u"%app_full_name%"), app);
    // The name keeps its own extension, so a program app.exe would give app.exe.txt.
    EXPECT_EQ(expand_path(u"%app_name%.txt"), path_file_name(app) + u".txt");
}

TEST(PathMacros, SpecialFoldersAreAskedOfTheShell)
{
    const std::pair<const char16_t*, int> folders[] = {
        { u"%my_documents%", CSIDL_PERSONAL },
        { u"%windows%", CSIDL_WINDOWS },
        { u"%startup%", CSIDL_STARTUP },
        { u"%favorites%", CSIDL_FAVORITES },
        { u"%programs%", CSIDL_PROGRAMS },
        { u"%start_menu%", CSIDL_STARTMENU },
        { u"%appdata%", CSIDL_APPDATA },
        { u"%program_files%", CSIDL_PROGRAM_FILES },
    };
    for (const auto& [macro, csidl] : folders) {
        SCOPED_TRACE(std::string(macro, macro + std::char_traits<char16_t>::length(macro)));
        // The macro supplies only the folder; the slashes in the rest of the path must come out as
        // backslashes too.
        EXPECT_EQ(
            expand_macros(std::u16string(macro) + u"/a/b.wav"), get_special_folder(csidl) + u"\\a\\b.wav");
    }
    // The loop compares two answers that could be wrong together, so one folder is also pinned to
    // a literal.
    EXPECT_EQ(get_special_folder(CSIDL_PERSONAL), u"\\My Documents");
    // A folder the shell does not know expands to nothing.
    EXPECT_EQ(get_special_folder(0x7F), u"");
}

TEST(PathMacros, OnlyAnExactMacroAtTheStartIsReplaced)
{
    // Slashes are converted even where no macro matches: one further inside the text, or in
    // another case, stays as written.
    EXPECT_EQ(expand_macros(u"/x/%app_path%/y"), u"\\x\\%app_path%\\y");
    EXPECT_EQ(expand_macros(u"%APP_PATH%/y"), u"%APP_PATH%\\y");
    // A text that ends in the middle of a macro name matches nothing.
    EXPECT_EQ(expand_macros(u"%app_pat"), u"%app_pat");
    EXPECT_EQ(expand_macros(u""), u"");
    EXPECT_EQ(expand_macros(u"\\Temp\\a.txt"), u"\\Temp\\a.txt");
}

TEST(PathMacros, FirstExpansionIsSafeFromManyThreads)
{
    std::vector<std::thread> threads;
    // Sized before any thread starts, so each thread writes its own element and the vector never
    // reallocates under them.
    std::vector<std::u16string> results(8);
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&results, i] { results[i] = expand_path(u"%app_path%"); });
    for (auto& thread : threads)
        thread.join();
    for (const auto& result : results)
        EXPECT_EQ(result, program_folder());
}

// One path with the expected result of each splitting function; dot is an index into the whole
// path, or -1 when the file name has no dot.
struct PathCase {
    std::u16string path;
    std::u16string folder;
    std::u16string file_name;
    int dot;
    std::u16string extension;
    std::u16string without_extension;
    std::u16string parent;
    std::u16string name_only;
};

TEST(PathText, SplitsFoldersNamesAndExtensions)
{
    const PathCase cases[] = {
        { u"\\My Documents\\a.wav", u"\\My Documents\\", u"a.wav", 15, u"wav", u"\\My Documents\\a",
            u"\\My Documents\\", u"a" },
        { u"\\a.b\\c", u"\\a.b\\", u"c", -1, u"", u"\\a.b\\c", u"\\a.b\\", u"c" },
        { u"x.", u"", u"x.", 1, u"", u"x", u"", u"x" },
        { u".cfg", u"", u".cfg", 0, u"cfg", u"", u"", u"" },
        { u"c:/music/song.mp3", u"c:/music/", u"song.mp3", 13, u"mp3", u"c:/music/song", u"c:/music/",
            u"song" },
        { u"\\Folder\\", u"\\Folder\\", u"", -1, u"", u"\\Folder\\", u"\\", u"" },
        { u"\\", u"\\", u"", -1, u"", u"\\", u"", u"" },
        { u"name", u"", u"name", -1, u"", u"name", u"", u"name" },
        { u"a\\b/c.d.e", u"a\\b/", u"c.d.e", 7, u"e", u"a\\b/c.d", u"a\\b/", u"c.d" },
        { u"", u"", u"", -1, u"", u"", u"", u"" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
        EXPECT_EQ(path_folder(c.path), c.folder);
        EXPECT_EQ(path_file_name(c.path), c.file_name);
        EXPECT_EQ(find_extension_dot(c.path), c.dot);
        EXPECT_EQ(path_extension(c.path), c.extension);
        EXPECT_EQ(path_without_extension(c.path), c.without_extension);
        EXPECT_EQ(path_parent(c.path), c.parent);
        EXPECT_EQ(path_name_only(c.path), c.name_only);
    }
}

TEST(PathText, JoinsAndStrips)
{
    // Only one separator is removed, however many there are.
    EXPECT_EQ(strip_trailing_slash(u"\\a\\\\"), u"\\a\\");
    EXPECT_EQ(strip_trailing_slash(u"\\a/"), u"\\a");
    EXPECT_EQ(strip_trailing_slash(u""), u"");
    EXPECT_EQ(combine_path(u"\\Temp\\", u"a.wav"), u"\\Temp\\a.wav");
    EXPECT_EQ(combine_path(u"\\Temp", u"a.wav"), u"\\Temp\\a.wav");
    // An empty folder adds no separator, which would turn a relative name into an absolute path.
    EXPECT_EQ(combine_path(u"", u"a.wav"), u"a.wav");
    EXPECT_EQ(combine_path(u"\\", u"a.wav"), u"\\a.wav");
    EXPECT_EQ(change_extension(u"\\x\\song.wav", u"mp3"), u"\\x\\song.mp3");
    // The dot is written even when the new extension is empty.
    EXPECT_EQ(change_extension(u"\\x\\song", u""), u"\\x\\song.");
    EXPECT_EQ(append_char(u"ab", u'c'), u"abc");
    EXPECT_EQ(path_root(u"\\Storage Card\\Music\\a.mp3"), u"\\");
    EXPECT_EQ(path_root(u"relative"), u"");
    // The macro is expanded first, so a text starting with % still has a root.
    EXPECT_EQ(path_root(u"%my_documents%/x"), u"\\");
}

TEST(PathText, ComparesNormalisedForms)
{
    EXPECT_EQ(normalize_path(u"\\My Documents\\Sub/"), u"\\my documents\\sub");
    EXPECT_TRUE(path_equal(u"\\My Documents\\", u"%my_documents%"));
    EXPECT_TRUE(path_equal(u"\\a/B", u"\\A\\b\\"));
    EXPECT_FALSE(path_equal(u"\\a\\b", u"\\a\\b\\c"));

    // Being under a folder is a prefix test on the normalised texts, so \storage card also matches
    // \storage card2\x.
    EXPECT_TRUE(path_is_under(u"\\Storage Card", u"\\Storage Card2\\x"));
    EXPECT_TRUE(path_is_under(u"\\Storage Card\\", u"\\STORAGE CARD\\x"));
    EXPECT_FALSE(path_is_under(u"\\Storage Card\\", u"\\Stor"));
    EXPECT_FALSE(path_is_under(u"\\Music", u"\\Other\\Music"));
}

} // namespace
