// Shell calls: special folders and their item lists, ShellExecuteExW of programs and associated files.
#include "core_test_support.h"
#include "win/registry.h"
#include "win/shell.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

// Calls the shell functions in this process on a temporary device and checks the folders,
// processes and report files that result. The folder tests turn a folder number into a path, by
// way of an item list and directly, and both must agree. The execution tests fill a request with
// open_info and pass it to ShellExecuteExW. A started process then goes through finish, which
// waits for it, closes its handle and returns its exit code. What a program was given is read from
// files it leaves under \Temp.
TEST(ShellFolders, SpecialFolderPaths)
{
    struct Case {
        int csidl;
        const char16_t* path;
    } cases[] = {
        { 2, u"\\Windows\\Start Menu\\Programs" },
        { 5, u"\\My Documents" },
        { 6, u"\\Windows\\Favorites" },
        { 7, u"\\Windows\\StartUp" },
        { 11, u"\\Windows\\Start Menu" },
        { 26, u"\\Application Data" },
        { 36, u"\\Windows" },
        { 38, u"\\Program Files" },
    };
    for (const Case& c : cases) {
        // On success the caller owns the item list and frees it with CoTaskMemFree.
        LPITEMIDLIST items = nullptr;
        ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, c.csidl, &items), S_OK) << c.csidl;
        ASSERT_NE(items, nullptr);
        WCHAR path[1024] = {};
        ASSERT_TRUE(SHGetPathFromIDListW(items, path));
        EXPECT_EQ(std::u16string(path), c.path);
        CoTaskMemFree(items);
        WCHAR direct[MAX_PATH];
        ASSERT_TRUE(SHGetSpecialFolderPath(nullptr, direct, c.csidl, FALSE));
        EXPECT_EQ(std::u16string(direct), c.path);
        EXPECT_TRUE(GetFileAttributesW(direct) & FILE_ATTRIBUTE_DIRECTORY);
    }
    // The pointer starts as a value that is not null, so the check below shows that the failing
    // call clears it.
    LPITEMIDLIST items = reinterpret_cast<LPITEMIDLIST>(1);
    EXPECT_TRUE(FAILED(SHGetSpecialFolderLocation(nullptr, 0x77, &items)));
    EXPECT_EQ(items, nullptr);
    // Freeing null is allowed and does nothing.
    CoTaskMemFree(nullptr);
}

TEST(ShellFolders, CreateMissingFolder)
{
    // This succeeds only on an existing, empty folder, so the call below really has something to
    // create.
    ASSERT_TRUE(RemoveDirectoryW(u"\\Windows\\Favorites"));
    WCHAR path[MAX_PATH];
    ASSERT_TRUE(SHGetSpecialFolderPath(nullptr, path, CSIDL_FAVORITES, TRUE));
    EXPECT_TRUE(GetFileAttributesW(path) & FILE_ATTRIBUTE_DIRECTORY);
    // A missing path gives INVALID_FILE_ATTRIBUTES, which has all bits set and would pass the
    // directory check above.
    EXPECT_NE(GetFileAttributesW(path), INVALID_FILE_ATTRIBUTES);
}

namespace {

// The request holds the pointers as given, so both texts must outlive it. SEE_MASK_NOCLOSEPROCESS
// asks for the process handle that finish needs.
SHELLEXECUTEINFOW open_info(const char16_t* file, const char16_t* parameters = nullptr)
{
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = u"open";
    info.lpFile = file;
    info.lpParameters = parameters;
    info.nShow = 1;
    return info;
}

// To be called once per started request, since it closes the handle and leaves the old value in
// the structure. 9999 stands for no process or no exit code; no test expects it.
DWORD finish(SHELLEXECUTEINFOW& info)
{
    EXPECT_NE(info.hProcess, nullptr);
    if (!info.hProcess)
        return 9999;
    EXPECT_TRUE(core_test::wait_for_exit(info.hProcess, 20000));
    DWORD code = 9999;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hProcess);
    return code;
}

void set_default(const std::u16string& key_path, const std::u16string& text)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(
                  HKEY_CLASSES_ROOT, key_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    // A null name writes the key's default value. The size is in bytes with the ending zero:
    // "zztfile" gives (7 + 1) * 2 = 16.
    ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                  DWORD((text.size() + 1) * 2)),
        ERROR_SUCCESS);
    RegCloseKey(key);
}

} // namespace

TEST(ShellExecute, StartsADeviceProgramWithItsParameters)
{
    SHELLEXECUTEINFOW info = open_info(core_test::peer_program(), u"args 5 -hide");
    ASSERT_TRUE(ShellExecuteExW(&info));
    // A value above 32 means success; smaller ones are error codes.
    EXPECT_GT(reinterpret_cast<uintptr_t>(info.hInstApp), 32u);
    EXPECT_EQ(finish(info), 5u);
    std::string report = core_test::read_device_file(u"\\Temp\\args.txt");
    // The report is compared up to its first \Temp; what follows is left out.
    EXPECT_EQ(report.substr(0, report.find("\\Temp")), "2\nargs 5 -hide\n");
}

TEST(ShellExecute, OpensAFileWithItsAssociatedDeviceProgram)
{
    // The lookup takes two steps: the extension names a file type, and the type's key holds the
    // command.
    set_default(u".zzt", u"zztfile");
    // %1 becomes the file's path. The quotes around it keep "a b.zzt" one argument in spite of its
    // space.
    set_default(u"zztfile\\Shell\\Open\\Command", u"\"\\Temp\\peer.exe\" args 6 \"%1\"");
    core_test::peer_program();
    ASSERT_TRUE(core_test::write_device_file(u"\\My Documents\\a b.zzt", "x"));
    SHELLEXECUTEINFOW info = open_info(u"\\My Documents\\a b.zzt");
    ASSERT_TRUE(ShellExecuteExW(&info));
    EXPECT_EQ(finish(info), 6u);
    std::string report = core_test::read_device_file(u"\\Temp\\args.txt");
    EXPECT_EQ(report.substr(0, report.find("\\Temp")), "2\nargs 6 \"\\My Documents\\a b.zzt\"\n");
}

TEST(ShellExecute, OtherFilesGoToTheHostOpener)
{
    // The seeded association names a program the device does not have: the host opens the file.
    std::string opener = std::string(WAVORIUM_TEST_PEERS) + "/platform_core_peer";
    ::setenv("WAVORIUM_HOST_OPENER", opener.c_str(), 1);
    ASSERT_TRUE(core_test::write_device_file(u"\\My Documents\\song.wav", "RIFF"));
    // The case differs from the file's on purpose: the path expected below has the stored
    // spelling, so the lookup must ignore case and pass on the real name.
    SHELLEXECUTEINFOW info = open_info(u"\\my documents\\SONG.wav");
    BOOL ok = ShellExecuteExW(&info);
    ::unsetenv("WAVORIUM_HOST_OPENER");
    ASSERT_TRUE(ok);
    EXPECT_EQ(finish(info), 0u);
    // The temporary root is resolved first, because a symbolic link in it would make two spellings
    // of the same path differ.
    std::string host
        = std::filesystem::canonical(test_support::temp_device_root()).string() + "/My Documents/song.wav";
    EXPECT_EQ(core_test::read_device_file(u"\\Temp\\opened.txt"), host);
}

TEST(ShellExecute, Refusals)
{
    SHELLEXECUTEINFOW info = open_info(u"\\My Documents\\missing.wav");
    EXPECT_FALSE(ShellExecuteExW(&info));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    // A path that climbs above the device's root is refused.
    info = open_info(u"\\..\\etc\\passwd");
    EXPECT_FALSE(ShellExecuteExW(&info));
    info = open_info(core_test::peer_program());
    // The program exists and opens under the verb "open", so only the verb can be the reason.
    info.lpVerb = u"print";
    EXPECT_FALSE(ShellExecuteExW(&info));
    info = open_info(core_test::peer_program());
    info.cbSize = 4;
    EXPECT_FALSE(ShellExecuteExW(&info));
}
