// Tests of FileInfo, the folder walk, free disk space, removing and opening files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/file.h"
#include "foundation/file_info.h"
#include "foundation/file_system.h"
#include "foundation/log.h"
#include "foundation/path.h"
#include "foundation/registry.h"
#include "temp_device.h"
#include "win/files.h"
#include "win/kernel.h"

namespace {

// Exercises file information, the folder walk, free space, removal, program start and library
// loading on a real folder of the test device. The fixture empties that folder through its host
// path, while the tests use its device path. A FileInfo remembers what it found when it was made,
// so tests make a new one to see the present state on disk. The walk calls a visitor for each
// match, and the visitor's answers decide how far it goes.
const std::u16string root = u"\\fs_test";

// The file is closed on return, so callers can query, move or remove it straight away.
void make_file(const std::u16string& path, const std::string& bytes = "x")
{
    File file(path, File::mode_write);
    ASSERT_TRUE(file.is_open());
    file.write(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void make_folder(const std::u16string& path)
{
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
}

class FileSystemTest : public ::testing::Test {
protected:
    // Each test starts on an empty folder of its own, also when one process runs them all.
    void SetUp() override
    {
        // The folder has to be gone first, because CreateDirectoryW fails on one that exists.
        std::filesystem::remove_all(test_support::temp_device_root() + "/fs_test");
        make_folder(root);
    }
};

// Records the walk as "F path" and "D path" lines; answers false where asked.
class RecordingVisitor : public FileVisitor {
public:
    // The path is recorded before the answer, so a refused file still appears in the list.
    bool on_file(const std::u16string& path) override
    {
        visits.push_back(u"F " + path);
        return path != refuse_file;
    }
    bool on_folder(const std::u16string& path) override
    {
        visits.push_back(u"D " + path);
        return path != refuse_folder;
    }

    std::vector<std::u16string> visits;
    std::u16string refuse_file;
    std::u16string refuse_folder;
};

TEST_F(FileSystemTest, FileInfoDescribesFilesAndFolders)
{
    // Taken before the file is made. The 600000000 units added below are one minute of 100 ns
    // steps.
    DateTime before = DateTime::now();
    make_file(root + u"\\a.wav", "12345");
    FileInfo file(root + u"\\a.wav");
    EXPECT_TRUE(file.exists());
    EXPECT_FALSE(file.is_directory());
    EXPECT_FALSE(file.is_read_only());
    EXPECT_EQ(file.size(), 5u);
    EXPECT_EQ(file.path(), root + u"\\a.wav");
    // Local times, not older than a minute before the file was made.
    EXPECT_GE(file.last_write_time().value() + 600000000ull, before.value());
    EXPECT_NE(file.creation_time().value(), 0u);

    // A trailing backslash is accepted for a folder and stays in the reported path.
    FileInfo folder(root + u"\\");
    EXPECT_TRUE(folder.exists());
    EXPECT_TRUE(folder.is_directory());
    EXPECT_EQ(folder.path(), root + u"\\");

    FileInfo by_macro(u"%my_documents%");
    EXPECT_TRUE(by_macro.is_directory());
}

TEST_F(FileSystemTest, FileInfoOfAMissingPath)
{
    FileInfo missing(root + u"\\nothing");
    EXPECT_FALSE(missing.exists());
    // The value for a missing path has every bit set, the folder and read-only bits too. Both
    // queries below must therefore rule out this value before testing their bit.
    EXPECT_EQ(missing.attributes(), 0xFFFFFFFFu);
    EXPECT_FALSE(missing.is_directory());
    EXPECT_FALSE(missing.is_read_only());
    EXPECT_EQ(missing.size(), 0u);
    EXPECT_EQ(missing.creation_time().value(), 0u);
    EXPECT_EQ(missing.last_write_time().value(), 0u);
    EXPECT_NE(missing.last_error(), 0u);
    // Clearing the flag needs no change on a writable file and succeeds there, but a missing path
    // must fail.
    EXPECT_FALSE(missing.set_read_only(false));
    EXPECT_FALSE(missing.remove());
}

TEST_F(FileSystemTest, ReadOnlyIsSetAndClearedOnlyWhenItChanges)
{
    make_file(root + u"\\ro.txt");
    FileInfo file(root + u"\\ro.txt");
    // Not read-only: nothing to change, so the platform is not asked (the path could be gone).
    EXPECT_TRUE(remove_file(root + u"\\ro.txt"));
    // The object still holds the attributes from before the removal, so it sees nothing to change
    // and reports success.
    EXPECT_TRUE(file.set_read_only(false));

    make_file(root + u"\\ro.txt");
    FileInfo again(root + u"\\ro.txt");
    // The object has to remember its own change. With the old attributes, the later call with
    // false would look like no change and leave the file read-only.
    EXPECT_TRUE(again.set_read_only(true));
    // A new object reads the flag from disk instead of trusting the remembered one.
    EXPECT_TRUE(FileInfo(root + u"\\ro.txt").is_read_only());
    EXPECT_FALSE(remove_file(root + u"\\ro.txt"));
    EXPECT_TRUE(again.set_read_only(false));
    EXPECT_FALSE(FileInfo(root + u"\\ro.txt").is_read_only());
    EXPECT_TRUE(remove_file(root + u"\\ro.txt"));
}

TEST_F(FileSystemTest, RemoveTakesEmptyFoldersAndFiles)
{
    make_folder(root + u"\\full");
    make_file(root + u"\\full\\inside.txt");
    FileInfo full(root + u"\\full");
    EXPECT_FALSE(full.remove());
    EXPECT_EQ(full.last_error(), static_cast<uint32_t>(ERROR_DIR_NOT_EMPTY));

    FileInfo inside(root + u"\\full\\inside.txt");
    EXPECT_TRUE(inside.remove());
    // The failed attempt leaves the object usable, so the same call succeeds once the folder is
    // empty.
    EXPECT_TRUE(full.remove());
    EXPECT_FALSE(FileInfo(root + u"\\full").exists());
}

TEST_F(FileSystemTest, CreateSubfolderAndMove)
{
    FileInfo base(root);
    EXPECT_TRUE(base.create_subfolder(u"sub"));
    EXPECT_TRUE(FileInfo(root + u"\\sub").is_directory());
    EXPECT_FALSE(base.create_subfolder(u"sub"));
    EXPECT_EQ(base.last_error(), static_cast<uint32_t>(ERROR_ALREADY_EXISTS));

    make_file(root + u"\\from.txt", "abc");
    // The two texts differ in length, 3 and 5 bytes, so the size alone tells which file is at a
    // path.
    make_file(root + u"\\taken.txt", "other");
    FileInfo from(root + u"\\from.txt");
    // An existing target is never replaced.
    EXPECT_FALSE(from.move_to(root + u"\\taken.txt"));
    EXPECT_EQ(FileInfo(root + u"\\taken.txt").size(), 5u);
    // Forward slashes in the target are taken as backslashes.
    EXPECT_TRUE(from.move_to(root + u"/sub/moved.txt"));
    EXPECT_EQ(FileInfo(root + u"\\sub\\moved.txt").size(), 3u);
    EXPECT_FALSE(FileInfo(root + u"\\from.txt").exists());
    // The object keeps what it found when it was made.
    EXPECT_TRUE(from.exists());
}

TEST_F(FileSystemTest, WalkReportsFilesBeforeFoldersAndDescends)
{
    make_file(root + u"\\a.wav");
    make_file(root + u"\\b.mp3");
    make_folder(root + u"\\X");
    make_file(root + u"\\X\\c.wav");

    // Without descending, the subfolder is still reported but its contents are not. The file
    // pattern leaves out b.mp3, and folders are matched by their own pattern.
    RecordingVisitor flat;
    EXPECT_TRUE(enumerate_files(flat, root, u"*.wav", u"*", false));
    EXPECT_EQ(flat.visits, (std::vector<std::u16string> { u"F \\fs_test\\a.wav", u"D \\fs_test\\X" }));

    // A folder's contents follow directly after the folder itself.
    RecordingVisitor deep;
    EXPECT_TRUE(enumerate_files(deep, root, u"*.wav", u"*", true));
    EXPECT_EQ(deep.visits,
        (std::vector<std::u16string> { u"F \\fs_test\\a.wav", u"D \\fs_test\\X", u"F \\fs_test\\X\\c.wav" }));
}

TEST_F(FileSystemTest, FalseEndsOnlyTheFolderBeingSearched)
{
    make_folder(root + u"\\A");
    make_file(root + u"\\A\\1.txt");
    make_file(root + u"\\A\\2.txt");
    make_folder(root + u"\\A\\Inner");
    make_folder(root + u"\\B");
    make_file(root + u"\\B\\3.txt");

    RecordingVisitor visitor;
    // Refusing the first file ends the search of A, so neither 2.txt nor Inner is reported. The
    // search of the parent goes on with B.
    visitor.refuse_file = u"\\fs_test\\A\\1.txt";
    EXPECT_TRUE(enumerate_files(visitor, root, u"*", u"*", true));
    EXPECT_EQ(visitor.visits,
        (std::vector<std::u16string> {
            u"D \\fs_test\\A", u"F \\fs_test\\A\\1.txt", u"D \\fs_test\\B", u"F \\fs_test\\B\\3.txt" }));

    RecordingVisitor folders;
    // A is found while the parent is being searched, so refusing it ends the parent's search: A is
    // not entered and B is not reached. The walk still returns true, so its result does not tell
    // that it was cut short.
    folders.refuse_folder = u"\\fs_test\\A";
    EXPECT_TRUE(enumerate_files(folders, root, u"*", u"*", true));
    EXPECT_EQ(folders.visits, (std::vector<std::u16string> { u"D \\fs_test\\A" }));
}

TEST_F(FileSystemTest, WalkOfAMissingFolderReportsNothing)
{
    RecordingVisitor visitor;
    // A folder that does not exist counts as one without matches, not as a failure.
    EXPECT_TRUE(enumerate_files(visitor, root + u"\\absent", u"*", u"*", true));
    EXPECT_TRUE(visitor.visits.empty());
    // The base class answers true to both calls, so a visitor can override just the one it needs.
    FileVisitor base;
    EXPECT_TRUE(base.on_file(u"x"));
    EXPECT_TRUE(base.on_folder(u"x"));
}

TEST_F(FileSystemTest, FreeSpaceOfTheFoldersVolume)
{
    EXPECT_GT(disk_free_space(u"\\"), 0u);
    EXPECT_GT(disk_free_space(root), 0u);
    EXPECT_GT(disk_free_space(u"%my_documents%"), 0u);
    // A place that is not there gives 0, the same number as a full volume.
    EXPECT_EQ(disk_free_space(u"\\Storage Card"), 0u);
    EXPECT_EQ(disk_free_space(root + u"\\absent"), 0u);
    make_file(root + u"\\file.txt");
    // The path of a file works too and gives the space of the volume it is on.
    EXPECT_GT(disk_free_space(root + u"\\file.txt"), 0u);
}

TEST_F(FileSystemTest, RemoveFile)
{
    make_file(root + u"\\gone.txt");
    EXPECT_TRUE(remove_file(root + u"/gone.txt"));
    EXPECT_FALSE(remove_file(root + u"\\gone.txt"));
}

TEST_F(FileSystemTest, ExecuteFileLogsTheCallAndFailsForAMissingFile)
{
    // A log of its own: what other tests of this process logged goes first, and the switch is
    // cleared again at the end.
    std::u16string log_file = u"\\Temp\\" + path_file_name(get_app_path()) + u".txt";
    ASSERT_TRUE(reg_set_dword(u"HKEY_CURRENT_USER\\Software\\Tesmar", u"Log", 0));
    // Lines still waiting are written out before the file is deleted; otherwise they would turn up
    // in the new log.
    get_log().flush();
    DeleteFileW(log_file.c_str());
    // The destructor also runs when a failed ASSERT leaves the test early, so logging does not
    // stay on for later tests.
    struct LogOff {
        ~LogOff() { reg_set_dword(u"HKEY_CURRENT_USER\\Software\\Tesmar", u"Log", 0); }
    } log_off;
    ASSERT_TRUE(reg_set_dword(u"HKEY_CURRENT_USER\\Software\\Tesmar", u"Log", 1));
    EXPECT_FALSE(execute_file(u"/fs_test/missing.xyz", u"-x /y"));
    get_log().flush();
    // Sharing for writing lets this open succeed even while the log itself holds the file open.
    HANDLE file = CreateFileW(log_file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The expected text has 44 units, so 64 leave room for an unwanted further line to show up in
    // the comparison.
    std::u16string text(64, u'\0');
    DWORD done = 0;
    ReadFile(file, text.data(), static_cast<DWORD>(text.size() * 2), &done, nullptr);
    CloseHandle(file);
    text.resize(done / 2);
    // The path is logged with backslashes and the arguments as they were given. The mark at the
    // start shows that the log file was newly made.
    EXPECT_EQ(text, u"\uFEFFexecute_file(\\fs_test\\missing.xyz} {-x /y)\n");
}

TEST_F(FileSystemTest, LoadLibraryHoldsAHandle)
{
    LibraryHolder missing = load_library(root + u"\\missing.dll");
    EXPECT_EQ(missing.handle(), nullptr);
    LibraryHolder core = load_library(u"coredll.dll");
    EXPECT_NE(core.handle(), nullptr);
    // Moving empties the source, so two holders never own the same handle.
    LibraryHolder moved(std::move(core));
    EXPECT_NE(moved.handle(), nullptr);
    EXPECT_EQ(core.handle(), nullptr);
}

} // namespace
