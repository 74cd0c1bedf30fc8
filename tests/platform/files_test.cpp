// File calls: creation dispositions, sharing, read-only files, deleting, moving, finding, disk space.
#include "core_test_support.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Checks the Win32-style file calls by their result, the last error they leave and what is then on
// the disk. Each test works in a folder named after itself, whose name must be free when SetUp
// runs; path() gives names in it for the calls under test and host_path() the same names for stat
// and symlink. The helper open() shortens CreateFileW, while read_all() and find_names() read back
// contents and names. GetLastError has to follow directly on the call it judges, since later calls
// may overwrite the code. Two tests run a peer program, one to hold a file from another process
// and one to have its host calls traced.
class Files : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test Folders, for example, gets \Temp\Files.Folders, so tests do not meet in one
        // folder.
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        m_folder = u"\\Temp\\" + std::u16string(name.begin(), name.end());
        ASSERT_TRUE(CreateDirectoryW(m_folder.c_str(), nullptr));
    }
    std::u16string path(const char16_t* name) const { return m_folder + u"\\" + name; }
    // The host path of a name in the test's folder.
    std::string host_path(const std::string& name) const
    {
        return test_support::temp_device_root() + "/Temp/" + std::string(m_folder.begin() + 6, m_folder.end())
            + "/" + name;
    }

    std::u16string m_folder;
};

// Hands back the raw handle: the caller compares it with INVALID_HANDLE_VALUE, reads the error at
// once and closes what was opened.
HANDLE open(const std::u16string& path, DWORD access, DWORD share, DWORD disposition = OPEN_ALWAYS)
{
    return CreateFileW(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string read_all(const std::u16string& path)
{
    return core_test::read_device_file(path.c_str());
}

// After a full listing, error holds what ended it, normally ERROR_NO_MORE_FILES; when nothing was
// found, it holds the reason FindFirstFileW gave.
std::vector<std::u16string> find_names(const std::u16string& pattern, DWORD* error = nullptr)
{
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        if (error)
            *error = GetLastError();
        return names;
    }
    do
        names.emplace_back(data.cFileName);
    while (FindNextFileW(find, &data));
    // Taken before FindClose, which could replace the code that FindNextFileW left.
    if (error)
        *error = GetLastError();
    EXPECT_TRUE(FindClose(find));
    return names;
}

} // namespace

TEST_F(Files, CreationDispositions)
{
    std::u16string file = path(u"a.bin");
    // An arbitrary code, to show that the failing open sets its own.
    SetLastError(77);
    HANDLE h = open(file, GENERIC_WRITE, 0, OPEN_EXISTING);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

    h = open(file, GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The failure above left ERROR_FILE_NOT_FOUND, so a successful creation has to reset the code,
    // not just leave it.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    DWORD written;
    ASSERT_TRUE(WriteFile(h, "hello", 5, &written, nullptr));
    CloseHandle(h);

    EXPECT_EQ(open(file, GENERIC_WRITE, 0, CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));

    h = open(file, GENERIC_READ, 0, OPEN_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The open succeeded and still sets a code: this is how a caller learns that the file was
    // there before. A new file gives ERROR_SUCCESS, as with new.bin below.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(GetFileSize(h, nullptr), 5u);
    CloseHandle(h);

    h = open(file, GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    // CREATE_ALWAYS empties an existing file, so the five bytes of "hello" are gone.
    EXPECT_EQ(GetFileSize(h, nullptr), 0u);
    ASSERT_TRUE(WriteFile(h, "abc", 3, &written, nullptr));
    CloseHandle(h);

    // The file holds the three bytes "abc" at this point, so a size of 0 shows that the open cut
    // it.
    h = open(file, GENERIC_WRITE, 0, TRUNCATE_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize(h, nullptr), 0u);
    CloseHandle(h);

    h = open(path(u"new.bin"), GENERIC_WRITE, 0, OPEN_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    CloseHandle(h);

    // Here the parent folder is missing, which is told apart from a missing file in an existing
    // folder.
    EXPECT_EQ(open(u"\\No Such Folder\\x.bin", GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(open(m_folder, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
}

TEST_F(Files, ReadWriteAndAccessRights)
{
    std::u16string file = path(u"rw.bin");
    HANDLE w = open(file, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
    ASSERT_NE(w, INVALID_HANDLE_VALUE);
    char buffer[8];
    // Starts at a value no call would give, so the 0 below shows that a refused read clears the
    // count.
    DWORD n = 99;
    EXPECT_FALSE(ReadFile(w, buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(n, 0u);
    ASSERT_TRUE(WriteFile(w, "0123456789", 10, &n, nullptr));
    EXPECT_EQ(n, 10u);
    // Has to share writing because w already writes; w in turn shares reading. Without either,
    // this open would be a sharing violation.
    HANDLE r = open(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    ASSERT_NE(r, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(WriteFile(r, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    ASSERT_TRUE(ReadFile(r, buffer, 4, &n, nullptr));
    EXPECT_EQ(std::string(buffer, n), "0123");
    // Two before the end of ten bytes is position 8, so the next read asks for eight bytes and
    // gets the last two.
    EXPECT_EQ(SetFilePointer(r, -2, nullptr, FILE_END), 8u);
    ASSERT_TRUE(ReadFile(r, buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ(std::string(buffer, n), "89");
    ASSERT_TRUE(ReadFile(r, buffer, sizeof buffer, &n, nullptr)); // at the end: success, nothing read
    EXPECT_EQ(n, 0u);
    // The handle stands at 10 after reading to the end, so 20 back would be -10. A position before
    // the start is refused.
    EXPECT_EQ(SetFilePointer(r, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_NE(GetLastError(), DWORD(ERROR_SUCCESS));

    // SetEndOfFile cuts at the position of the handle it is given, so w is moved to 4 first. The
    // reader's handle then sees the new size too.
    EXPECT_EQ(SetFilePointer(w, 4, nullptr, FILE_BEGIN), 4u);
    ASSERT_TRUE(SetEndOfFile(w));
    EXPECT_EQ(GetFileSize(r, nullptr), 4u);
    ASSERT_TRUE(FlushFileBuffers(w));
    CloseHandle(r);
    CloseHandle(w);
    // A closed handle must be refused as invalid, not read from.
    EXPECT_FALSE(ReadFile(r, buffer, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(Files, PositionsBeyondFourGigabytes)
{
    HANDLE h = open(path(u"big.bin"), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The high half counts units of 4294967296 bytes, so high 1 and low 15 is position 4294967311.
    // One byte written there makes the size 4294967312, which reads as high 1 and low 16.
    LONG high = 1;
    EXPECT_EQ(SetFilePointer(h, 15, &high, FILE_BEGIN), 15u);
    EXPECT_EQ(high, 1);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "x", 1, &n, nullptr)); // sparse: a write leaves the hole unreserved
    DWORD size_high = 0;
    EXPECT_EQ(GetFileSize(h, &size_high), 16u);
    EXPECT_EQ(size_high, 1u);
    // The high half is input as well as output. Left at 1, it would move the position another 4 GB
    // instead of asking where it is.
    high = 0;
    EXPECT_EQ(SetFilePointer(h, 0, &high, FILE_CURRENT), 16u);
    EXPECT_EQ(high, 1);
    CloseHandle(h);
}

TEST_F(Files, GrowingEndOfFileReservesBlocksAndShrinkingCuts)
{
    HANDLE h = open(path(u"sized.bin"), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const DWORD size = 3 * 1024 * 1024;
    ASSERT_EQ(SetFilePointer(h, LONG(size), nullptr, FILE_BEGIN), size);
    ASSERT_TRUE(SetEndOfFile(h));
    struct stat st;
    // Asks the host, since GetFileSize tells the length but not how much of it is backed by
    // blocks.
    ASSERT_EQ(::stat(host_path("sized.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, off_t(size));
    // st_blocks counts units of 512 bytes: 3145728 bytes need at least 6144 of them. A file with a
    // hole would have the right length and fewer blocks.
    EXPECT_GE(uint64_t(st.st_blocks) * 512, uint64_t(size)); // blocks reserved, not a hole
    // The same call with the position inside the file cuts it, here from 3145728 bytes to 10.
    ASSERT_EQ(SetFilePointer(h, 10, nullptr, FILE_BEGIN), 10u);
    ASSERT_TRUE(SetEndOfFile(h));
    EXPECT_EQ(GetFileSize(h, nullptr), 10u);
    CloseHandle(h);
}

TEST_F(Files, SharingMatrixWithinOneProcess)
{
    const DWORD R = GENERIC_READ, W = GENERIC_WRITE, RW = GENERIC_READ | GENERIC_WRITE;
    const DWORD SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE, SRW = FILE_SHARE_READ | FILE_SHARE_WRITE;
    // Two opens get along when each one's sharing covers the other's access. Take a writer sharing
    // reading and then a reader: the first check passes, but the reader must also share writing.
    // With SR it is refused, with SRW it opens.
    struct Case {
        DWORD access1, share1, access2, share2;
        bool second_opens;
    } cases[] = {
        { R, SR, R, SR, true }, // readers coexist
        { R, SR, R, 0, false }, // the second denies reading, which the first has
        { R, 0, R, SR, false }, // the first denies reading to others
        { R, SR, W, SRW, false }, // the first does not share writing
        { W, SR, W, SRW, false }, // a writer excludes other writers
        { W, SR, R, SR, false }, // a reader must share the writer's writing
        { W, SR, R, SRW, true }, { W, SRW, W, SRW, true }, // writers that share writing coexist
        { W, SW, W, SW, true }, { R, SW, R, SRW, false }, // sharing writing only keeps other readers out
        { RW, SRW, R, SR, false }, // denies writing the first already has
        { RW, SRW, RW, SRW, true }, { 0, 0, RW, 0, true }, // an opener without access restricts no one
        { RW, 0, 0, 0, true }, // and is not restricted
    };
    int row = 0;
    for (const Case& c : cases) {
        // A file of its own for each row, sharea, shareb and so on, so that one row's handles
        // cannot affect the next.
        std::u16string file = path((u"share" + std::u16string(1, char16_t(u'a' + row))).c_str());
        HANDLE first = open(file, c.access1, c.share1, OPEN_ALWAYS);
        ASSERT_NE(first, INVALID_HANDLE_VALUE) << row;
        // The first open has made the file, so OPEN_EXISTING leaves sharing as the one reason to
        // refuse.
        HANDLE second = open(file, c.access2, c.share2, OPEN_EXISTING);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.second_opens) << "row " << row;
        if (second != INVALID_HANDLE_VALUE)
            CloseHandle(second);
        else
            EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION)) << row;
        CloseHandle(first);
        // Once closed, nothing is held any more.
        HANDLE again = open(file, RW, 0, OPEN_EXISTING);
        EXPECT_NE(again, INVALID_HANDLE_VALUE) << row;
        CloseHandle(again);
        ++row;
    }
}

TEST_F(Files, RefusedOpenLeavesTheContentsAlone)
{
    std::u16string file = path(u"kept.txt");
    ASSERT_TRUE(core_test::write_device_file(file.c_str(), "precious"));
    HANDLE reader = open(file, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    // CREATE_ALWAYS would empty the file. Sharing has to be checked before anything is cut, or a
    // refused open would still destroy the text.
    EXPECT_EQ(open(file, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    CloseHandle(reader);
    EXPECT_EQ(read_all(file), "precious");
}

TEST_F(Files, SecondWriterInAnotherProcessIsRefused)
{
    std::u16string file = path(u"held.txt");
    // Marker files from an earlier run would spoil the order: an old "held" ends the wait too
    // soon, and an old "release" could let the peer go before the checks.
    DeleteFileW(u"\\Temp\\held");
    DeleteFileW(u"\\Temp\\release");
    HANDLE peer = core_test::start_peer(u"hold " + file);
    ASSERT_NE(peer, nullptr);
    // Waits for the peer's marker for up to 2000 rounds of 10 ms, about 20 seconds. The checks
    // below mean nothing until the peer holds the file.
    for (int i = 0; i < 2000 && GetFileAttributesW(u"\\Temp\\held") == INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(10);
    ASSERT_NE(GetFileAttributesW(u"\\Temp\\held"), INVALID_FILE_ATTRIBUTES);

    // Shares everything on this side, so the refusal can only come from what the peer's handle
    // does not share.
    EXPECT_EQ(
        open(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(DeleteFileW(file.c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    HANDLE reader = open(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE); // the peer shares reading
    CloseHandle(reader);

    // The peer waits for this file, so it must exist before the wait for its exit.
    ASSERT_TRUE(core_test::write_device_file(u"\\Temp\\release", ""));
    ASSERT_TRUE(core_test::wait_for_exit(peer, 20000));
    // Not 0, so that a failed GetExitCodeProcess cannot pass for a clean exit.
    DWORD code = 99;
    GetExitCodeProcess(peer, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(peer);
    // Shares nothing, so it only succeeds when no handle of the ended peer still counts.
    HANDLE writer = open(file, GENERIC_WRITE, 0, OPEN_EXISTING);
    EXPECT_NE(writer, INVALID_HANDLE_VALUE);
    CloseHandle(writer);
    DeleteFileW(u"\\Temp\\held");
    DeleteFileW(u"\\Temp\\release");
}

TEST_F(Files, ReadOnlyAttributeIsEnforced)
{
    std::u16string file = path(u"ro.txt");
    ASSERT_TRUE(core_test::write_device_file(file.c_str(), "keep"));
    EXPECT_EQ(GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_NE(GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);

    // The last two dispositions would empty the file, so the "keep" read back below also shows
    // that they were refused before any change.
    for (DWORD disposition :
        { DWORD(OPEN_EXISTING), DWORD(OPEN_ALWAYS), DWORD(CREATE_ALWAYS), DWORD(TRUNCATE_EXISTING) }) {
        EXPECT_EQ(open(file, GENERIC_WRITE, 0, disposition), INVALID_HANDLE_VALUE) << disposition;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    }
    EXPECT_FALSE(DeleteFileW(file.c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    HANDLE reader = open(file, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    CloseHandle(reader);
    EXPECT_EQ(read_all(file), "keep");

    // A copy keeps the attribute; the original can be written again once it is cleared.
    ASSERT_TRUE(CopyFileW(file.c_str(), path(u"ro-copy.txt").c_str(), TRUE));
    EXPECT_NE(GetFileAttributesW(path(u"ro-copy.txt").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    // FILE_ATTRIBUTE_NORMAL takes the read-only attribute away; with it still set, the delete
    // below would be denied as above.
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFileW(file.c_str()));
}

TEST_F(Files, DeleteRefusesOpenFilesAndFolders)
{
    std::u16string file = path(u"open.txt");
    // Sharing reading and writing does not cover deleting or moving, so both are refused while
    // this handle is open.
    HANDLE h = open(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(DeleteFileW(file.c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(MoveFileW(file.c_str(), path(u"moved.txt").c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    CloseHandle(h);
    EXPECT_TRUE(DeleteFileW(file.c_str()));
    EXPECT_FALSE(DeleteFileW(file.c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    // A folder is not deleted as a file; that is left to RemoveDirectoryW.
    EXPECT_FALSE(DeleteFileW(m_folder.c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
}

TEST_F(Files, Folders)
{
    std::u16string sub = path(u"Sub");
    ASSERT_TRUE(CreateDirectoryW(sub.c_str(), nullptr));
    // Names are compared without regard to case, so SUB is already taken by Sub.
    EXPECT_FALSE(CreateDirectoryW(path(u"SUB").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    ASSERT_TRUE(core_test::write_device_file((sub + u"\\f.txt").c_str(), "x"));
    EXPECT_FALSE(RemoveDirectoryW(sub.c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DIR_NOT_EMPTY));
    // A file given to RemoveDirectoryW has its own error, distinct from a missing name.
    EXPECT_FALSE(RemoveDirectoryW((sub + u"\\f.txt").c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DIRECTORY));
    ASSERT_TRUE(DeleteFileW((sub + u"\\F.TXT").c_str()));
    EXPECT_TRUE(RemoveDirectoryW(sub.c_str()));
    // The parent exists and only the last name is missing, hence ERROR_FILE_NOT_FOUND. In
    // \Missing\Sub below the parent itself is missing, hence ERROR_PATH_NOT_FOUND.
    EXPECT_FALSE(RemoveDirectoryW(sub.c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(RemoveDirectoryW(u"\\"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(CreateDirectoryW(u"\\Missing\\Sub", nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

TEST_F(Files, MoveNeverReplaces)
{
    std::u16string a = path(u"a.txt"), b = path(u"b.txt");
    ASSERT_TRUE(core_test::write_device_file(a.c_str(), "A"));
    ASSERT_TRUE(core_test::write_device_file(b.c_str(), "B"));
    // The refused moves must leave both files as they were, which the two reads below confirm.
    EXPECT_FALSE(MoveFileW(a.c_str(), b.c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(MoveFileW(a.c_str(), path(u"B.TXT").c_str())); // the same name in other letters
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(read_all(a), "A");
    EXPECT_EQ(read_all(b), "B");

    ASSERT_TRUE(MoveFileW(a.c_str(), path(u"c.txt").c_str()));
    EXPECT_EQ(GetFileAttributesW(a.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(read_all(path(u"c.txt")), "A");

    // A change of letter case only renames.
    ASSERT_TRUE(MoveFileW(path(u"c.txt").c_str(), path(u"C.TXT").c_str()));
    // Looks at the stored spelling through a listing: opening the file would work in either case
    // and prove nothing.
    EXPECT_EQ(find_names(path(u"c.*")), std::vector<std::u16string> { u"C.TXT" });

    // Folders move with their contents.
    ASSERT_TRUE(CreateDirectoryW(path(u"Dir").c_str(), nullptr));
    ASSERT_TRUE(MoveFileW(b.c_str(), path(u"Dir\\b.txt").c_str()));
    ASSERT_TRUE(MoveFileW(path(u"Dir").c_str(), path(u"Dir2").c_str()));
    EXPECT_EQ(read_all(path(u"Dir2\\B.txt")), "B");
    // A folder cannot be moved into itself. Only the failure is checked here, not its code.
    EXPECT_FALSE(MoveFileW(path(u"Dir2").c_str(), path(u"Dir2\\Inner").c_str()));

    EXPECT_FALSE(MoveFileW(path(u"none.txt").c_str(), path(u"other.txt").c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST_F(Files, MoveReplacingPutsTheFileInPlaceInOneStep)
{
    std::u16string a = path(u"a.txt"), b = path(u"b.txt");
    ASSERT_TRUE(core_test::write_device_file(a.c_str(), "new"));
    ASSERT_TRUE(core_test::write_device_file(b.c_str(), "old"));
    ASSERT_TRUE(MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(read_all(b), "new");
    EXPECT_EQ(GetFileAttributesW(a.c_str()), INVALID_FILE_ATTRIBUTES);
    // Without a target it is a move; without the flag it never replaces.
    ASSERT_TRUE(MoveFileExW(b.c_str(), a.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(read_all(a), "new");
    ASSERT_TRUE(core_test::write_device_file(b.c_str(), "old"));
    // Flags of 0 act like MoveFileW: the taken name is the reason for the refusal.
    EXPECT_FALSE(MoveFileExW(a.c_str(), b.c_str(), 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    // This flag value is refused as a parameter, with another error than the taken name gives, and
    // b keeps its text.
    EXPECT_FALSE(MoveFileExW(a.c_str(), b.c_str(), 0x2));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(read_all(b), "old");
}

TEST_F(Files, MoveReplacingRefusesWhatDeleteRefuses)
{
    std::u16string a = path(u"a.txt"), b = path(u"b.txt");
    ASSERT_TRUE(core_test::write_device_file(a.c_str(), "new"));
    ASSERT_TRUE(core_test::write_device_file(b.c_str(), "old"));

    // A read-only target would be lost by the replacement, so it is protected as it is from
    // DeleteFileW. The attribute is cleared again so that it cannot hide the reasons tested next.
    ASSERT_TRUE(SetFileAttributesW(b.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    ASSERT_TRUE(SetFileAttributesW(b.c_str(), FILE_ATTRIBUTE_NORMAL));

    // One open handle is enough to refuse, whether it is on the source or on the target, and even
    // when it shares reading and writing.
    for (const std::u16string* open_one : { &a, &b }) {
        HANDLE h = open(*open_one, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        EXPECT_FALSE(MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
        CloseHandle(h);
    }

    ASSERT_TRUE(CreateDirectoryW(path(u"Dir").c_str(), nullptr));
    // The replace flag covers files only: a folder as target is refused, even an empty one.
    EXPECT_FALSE(MoveFileExW(a.c_str(), path(u"Dir").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    // After all the refusals, both files still hold their first contents.
    EXPECT_EQ(read_all(a), "new");
    EXPECT_EQ(read_all(b), "old");
}

// A link whose target is missing is a taken name that no creating open follows.
TEST_F(Files, DanglingLinkIsATakenNameThatOpensRefuse)
{
    std::u16string link = path(u"link.wav");
    ASSERT_EQ(::symlink(host_path("missing-target.wav").c_str(), host_path("link.wav").c_str()), 0);
    struct Case {
        DWORD disposition;
        DWORD error;
    };
    // The two dispositions that may create or reuse a file are denied, since they would have to
    // write through the link. CREATE_NEW only sees that the name is taken. The last two need an
    // existing file and find none behind the link.
    const Case cases[] = {
        { CREATE_ALWAYS, ERROR_ACCESS_DENIED },
        { OPEN_ALWAYS, ERROR_ACCESS_DENIED },
        { CREATE_NEW, ERROR_FILE_EXISTS },
        { OPEN_EXISTING, ERROR_FILE_NOT_FOUND },
        { TRUNCATE_EXISTING, ERROR_FILE_NOT_FOUND },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disposition);
        // Clears the code of the case before, so that a repeated error must be set anew.
        SetLastError(0);
        EXPECT_EQ(open(link, GENERIC_READ | GENERIC_WRITE, 0, c.disposition), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // No open created the target through the link.
    EXPECT_NE(access(host_path("missing-target.wav").c_str(), F_OK), 0);
    // Attributes, listing and deletion work on the link itself, so a missing target does not hide
    // it.
    EXPECT_NE(GetFileAttributesW(link.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(find_names(path(u"*.wav")), std::vector<std::u16string> { u"link.wav" });
    EXPECT_TRUE(DeleteFileW(link.c_str()));
    EXPECT_EQ(GetFileAttributesW(link.c_str()), INVALID_FILE_ATTRIBUTES);
}

// A reader's pull costs one host call: a read at the handle's position, which moves and
// answers without the host.
TEST_F(Files, PullsCostOneHostCallEach)
{
    if (std::system("strace -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is not installed";
    std::u16string file = path(u"pulls.bin");
    // 64 pieces of 256 bytes, 16384 in all. Reading them takes 64 full pulls and one more that
    // finds the end.
    ASSERT_TRUE(core_test::write_device_file(file.c_str(), std::string(64 * 256, 'p')));
    // Lies in the test's folder, so the log written by the host tool can be read back through the
    // device below.
    std::string log = host_path("strace.log");
    // The -f option follows threads and child processes too. Leak detection is off because it does
    // not work under a tracer.
    std::string command = "ASAN_OPTIONS=detect_leaks=0 strace -f -o '" + log
        + "' -e trace=access,openat,read,pread64,lseek,fstat,newfstatat,statx '" WAVORIUM_TEST_PEERS
          "/platform_core_peer' 'pulls "
        + std::string(file.begin(), file.end()) + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string text = core_test::read_device_file(path(u"strace.log").c_str());
    // The peer's marker names show up in the log and enclose the pulls, so start-up and closing
    // are not counted.
    size_t begin = text.find("/wavorium-pulls-begin");
    size_t end = text.find("/wavorium-pulls-end");
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    // Takes the last open of the file before the first marker. From a log line ending in "= 5",
    // the text after the equals sign up to the line's end gives descriptor 5.
    size_t open_at = text.rfind("pulls.bin\", ", begin);
    ASSERT_NE(open_at, std::string::npos);
    std::string fd = text.substr(text.find("= ", open_at) + 2);
    fd = fd.substr(0, fd.find('\n'));
    int calls = 0;
    // The bracket and the comma make the match exact: "(5," does not count calls on 15. When no
    // more are found, npos is larger than end, which stops the loop.
    for (size_t at = text.find('(' + fd + ',', begin); at < end; at = text.find('(' + fd + ',', at + 1))
        ++calls;
    EXPECT_LE(calls, 66) << "65 pulls to the end and one from the start";
}

TEST_F(Files, CopyFailIfExists)
{
    std::u16string a = path(u"a.txt"), b = path(u"b.txt");
    ASSERT_TRUE(core_test::write_device_file(a.c_str(), "first"));
    ASSERT_TRUE(core_test::write_device_file(b.c_str(), "second"));
    // TRUE means fail if the target exists. The error is ERROR_FILE_EXISTS, where a move onto a
    // taken name gives ERROR_ALREADY_EXISTS.
    EXPECT_FALSE(CopyFileW(a.c_str(), b.c_str(), TRUE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
    EXPECT_EQ(read_all(b), "second");
    ASSERT_TRUE(CopyFileW(a.c_str(), b.c_str(), FALSE));
    EXPECT_EQ(read_all(b), "first");
    // Emptying the target first would destroy the source here, since both are one file.
    EXPECT_FALSE(CopyFileW(a.c_str(), a.c_str(), FALSE)); // onto itself: refused, not emptied
    EXPECT_EQ(read_all(a), "first");
    EXPECT_FALSE(CopyFileW(path(u"none").c_str(), b.c_str(), FALSE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST_F(Files, FindMatchesWithoutRegardToCaseInNameOrder)
{
    // Written out of order and in mixed case, so the sorted results below cannot come from the
    // order of creation.
    for (const char16_t* name : { u"b.WAV", u"A.wav", u"c.mp3", u"d.wave", u"noext" })
        ASSERT_TRUE(core_test::write_device_file(path(name).c_str(), "x"));
    ASSERT_TRUE(CreateDirectoryW(path(u"X").c_str(), nullptr));
    using Names = std::vector<std::u16string>;
    struct Case {
        const char16_t* pattern;
        Names names;
    } cases[] = {
        { u"*", { u"A.wav", u"b.WAV", u"c.mp3", u"d.wave", u"noext", u"X" } },
        { u"*.*", { u"A.wav", u"b.WAV", u"c.mp3", u"d.wave", u"noext", u"X" } },
        { u"*.wav", { u"A.wav", u"b.WAV" } },
        { u"*.WAV*", { u"A.wav", u"b.WAV", u"d.wave" } },
        { u"?.MP3", { u"c.mp3" } },
        { u"??.wav", {} },
        { u"b.wav", { u"b.WAV" } },
        { u"x", { u"X" } },
    };
    for (const Case& c : cases) {
        DWORD error = 0;
        Names names = find_names(path(c.pattern), &error);
        EXPECT_EQ(names, c.names) << std::string(
            c.pattern, c.pattern + std::char_traits<char16_t>::length(c.pattern));
        // A listing with matches ends in ERROR_NO_MORE_FILES, and one without never starts.
        EXPECT_EQ(error, c.names.empty() ? DWORD(ERROR_FILE_NOT_FOUND) : DWORD(ERROR_NO_MORE_FILES));
    }
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(path(u"x").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    FindClose(find);
    find = FindFirstFileW(path(u"c.mp3").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.nFileSizeLow, 1u);
    EXPECT_FALSE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    FindClose(find);
    // The handle is closed already, so a second close has to fail.
    EXPECT_FALSE(FindClose(find));

    EXPECT_EQ(FindFirstFileW(u"\\No Folder\\*", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

TEST_F(Files, FindInTheRootNeverListsDotEntries)
{
    std::vector<std::u16string> names = find_names(u"\\*");
    // Host folders hold "." and "..", which must not reach the caller, not even for the root.
    for (const auto& name : names) {
        EXPECT_NE(name, u".");
        EXPECT_NE(name, u"..");
    }
    EXPECT_NE(std::find(names.begin(), names.end(), u"My Documents"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), u"Windows"), names.end());
}

TEST_F(Files, TimesAndAttributeData)
{
    std::u16string file = path(u"t.txt");
    HANDLE h = open(file, GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The low half comes first. Its digits reach down to 100 nanoseconds, so a time rounded to
    // whole seconds would not compare equal.
    FILETIME when = { 0x12345678u, 0x01C87E00u }; // in 2008
    // Null leaves the creation and access times alone; only the write time is set.
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &when));
    FILETIME creation, access, write;
    ASSERT_TRUE(GetFileTime(h, &creation, &access, &write));
    EXPECT_EQ(CompareFileTime(&write, &when), 0);
    CloseHandle(h);
    WIN32_FILE_ATTRIBUTE_DATA data;
    // Asks by name after the handle is closed, so the time must have been kept with the file.
    ASSERT_TRUE(GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(CompareFileTime(&data.ftLastWriteTime, &when), 0);
    EXPECT_EQ(data.nFileSizeLow, 0u);
    EXPECT_FALSE(GetFileAttributesExW(path(u"none").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST_F(Files, DiskFreeSpaceOfAFolder)
{
    ULARGE_INTEGER available, total, free;
    ASSERT_TRUE(GetDiskFreeSpaceExW(m_folder.c_str(), &available, &total, &free));
    EXPECT_GT(total.QuadPart, 0u);
    // Available space may be less than the free space, for example under a quota, so it is only
    // held against the total.
    EXPECT_LE(available.QuadPart, total.QuadPart);
    // The totals are optional: null is accepted for either one.
    ASSERT_TRUE(GetDiskFreeSpaceExW(u"\\", &available, nullptr, nullptr));
    // The folder must exist, even though its parent's disk could answer the question.
    EXPECT_FALSE(GetDiskFreeSpaceExW(path(u"Missing").c_str(), &available, &total, &free));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}
