// Folder listings of what the host keeps: names that are not UTF-8, FIFOs, sockets and devices are
// left out; symbolic links are files that are never followed; unreadable and vanished folders.
#include "temp_device.h"
#include "win/files.h"
#include "win/kernel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Makes real host entries with POSIX calls and then looks at them through the Win32-style file
// calls, to check what a listing shows and which calls refuse. Each test works in one new folder
// known by two names: m_device for the calls under test and m_host for mkfifo, bind, symlink and
// lstat. SetUp has to create that folder before a test puts entries in it. listing() turns a find
// pattern into a map from name to Listed, so tests compare contents without depending on order,
// and hands back the error that tells an empty result from a refused one.
struct Listed {
    DWORD attributes = 0;
    uint64_t size = 0;
};

// The entries FindFirstFileW / FindNextFileW give for a pattern, by name; the error when none.
std::map<std::u16string, Listed> listing(const std::u16string& pattern, DWORD* error = nullptr)
{
    std::map<std::u16string, Listed> out;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(pattern.c_str(), &data);
    // Read before another call can change it. Success stores 0, so a code left over from an
    // earlier call is never reported.
    if (error)
        *error = find == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (find == INVALID_HANDLE_VALUE)
        return out;
    // FindFirstFileW has already filled data with the first entry, so the body runs before
    // FindNextFileW is asked for more. The size joins two halves: high 1 and low 5 give
    // 4294967301.
    do
        out[data.cFileName]
            = Listed { data.dwFileAttributes, (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow };
    while (FindNextFileW(find, &data));
    FindClose(find);
    return out;
}

// A folder of the device, \Temp\listing, made afresh for each test and removed after it.
class Listing : public testing::Test {
protected:
    void SetUp() override
    {
        // A short name: a socket's whole path must fit in 108 bytes.
        m_device = u"\\Temp\\listing";
        // Must name the same folder as m_device: \Temp on the device is Temp below the device root
        // on the host.
        m_host = test_support::temp_device_root() + "/Temp/listing";
        ASSERT_TRUE(CreateDirectoryW(m_device.c_str(), nullptr));
    }
    void TearDown() override
    {
        std::error_code ec;
        // Owner rights come back first, because emptying the folder needs them. The error_code
        // overloads keep a failed cleanup from throwing.
        fs::permissions(m_host, fs::perms::owner_all, ec);
        fs::remove_all(m_host, ec);
    }
    std::u16string device(const char16_t* name) const { return m_device + u"\\" + name; }
    std::string host(const std::string& name) const { return m_host + "/" + name; }
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the next call. A name inside a subfolder needs that folder made first.
    void write(const std::string& name, const std::string& text) const { std::ofstream(host(name)) << text; }
    void make_fifo(const std::string& name) const { ASSERT_EQ(::mkfifo(host(name).c_str(), 0644), 0); }
    // A listening Unix socket, closed again: the name stays a socket on the disk.
    void make_socket(const std::string& name) const
    {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::string path = host(name);
        // Strictly less, so the zero byte that the empty initialiser left after the path survives:
        // 108 bytes hold a path of at most 107.
        ASSERT_LT(path.size(), sizeof address.sun_path);
        std::copy(path.begin(), path.end(), address.sun_path);
        // It is bind that creates the name on the disk; closing the descriptor does not unlink it.
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }

    std::u16string m_device;
    std::string m_host;
};

TEST_F(Listing, LeavesOutWhatIsNoFileAndListsLinksAsEmptyFilesNeverFollowed)
{
    write("a.wav", "12345");
    fs::create_directory(host("sub"));
    write("sub/inside.wav", "x");
    make_fifo("pipe.wav");
    make_socket("sock.wav");
    // The byte 0xff occurs nowhere in UTF-8. The space after it also ends the hex escape.
    write("bad\xff name.wav", "x");
    // 0xc0 0xaf spells the slash, 0x2f, in two bytes where one is enough, a form UTF-8 forbids. A
    // lenient decoder would turn it into a separator.
    write("overlong \xc0\xaf.wav", "x");
    fs::create_symlink(host("missing.wav"), host("gone.wav"));
    fs::create_symlink(host("a.wav"), host("link.wav"));
    fs::create_directory_symlink(host("sub"), host("linkdir"));
    // Making a device node needs privileges, so the result is kept instead of asserted. The
    // expected listing is the same either way.
    bool device_made = ::mknod(host("null.wav").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;

    auto entries = listing(device(u"*"));
    // Had link.wav been followed, its size would be 5, and linkdir would carry the directory
    // attribute.
    std::map<std::u16string, Listed> expected {
        { u"a.wav", { FILE_ATTRIBUTE_ARCHIVE, 5 } },
        { u"sub", { FILE_ATTRIBUTE_DIRECTORY, 0 } },
        { u"gone.wav", { FILE_ATTRIBUTE_ARCHIVE, 0 } },
        { u"link.wav", { FILE_ATTRIBUTE_ARCHIVE, 0 } },
        { u"linkdir", { FILE_ATTRIBUTE_ARCHIVE, 0 } },
    };
    // The loop below only looks for expected names; equal counts rule out extra ones.
    ASSERT_EQ(entries.size(), expected.size());
    for (auto& [name, want] : expected) {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        ASSERT_EQ(entries.count(name), 1u);
        EXPECT_EQ(
            entries[name].attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE), want.attributes);
        EXPECT_EQ(entries[name].size, want.size);
    }
    EXPECT_EQ(listing(device(u"linkdir\\*")).size(), 0u) << "a linked folder is not entered";

    // Looked up by name, a left-out entry is not there either.
    std::vector<const char16_t*> left_out { u"pipe.wav", u"sock.wav" };
    if (device_made)
        left_out.push_back(u"null.wav");
    for (const char16_t* name : left_out) {
        DWORD error = 0;
        EXPECT_TRUE(listing(device(name), &error).empty());
        EXPECT_EQ(error, DWORD(ERROR_FILE_NOT_FOUND));
    }
}

TEST_F(Listing, DeletingALinkRemovesTheLinkOnly)
{
    write("a.wav", "keep");
    fs::create_directory(host("sub"));
    write("sub/inside.wav", "keep");
    fs::create_symlink(host("a.wav"), host("link.wav"));
    fs::create_directory_symlink(host("sub"), host("linkdir"));
    fs::create_symlink(host("missing.wav"), host("gone.wav"));
    // linkdir goes through DeleteFileW although it points to a folder, because a link counts as a
    // file here. gone.wav shows that no target is needed.
    for (const char16_t* link : { u"link.wav", u"linkdir", u"gone.wav" })
        EXPECT_TRUE(DeleteFileW(device(link).c_str()));
    // What remains is a.wav and sub; missing.wav never existed.
    EXPECT_EQ(listing(device(u"*")).size(), 2u);
    EXPECT_TRUE(fs::exists(host("a.wav")));
    EXPECT_TRUE(fs::exists(host("sub/inside.wav")));
}

TEST_F(Listing, RemovingAFolderThatStillHoldsALeftOutEntryFails)
{
    fs::create_directory(host("fifo"));
    make_fifo("fifo/pipe");
    fs::create_directory(host("socket"));
    make_socket("socket/sock");
    fs::create_directory(host("name"));
    write("name/bad\xfe.wav", "x");
    for (const char16_t* folder : { u"fifo", u"socket", u"name" }) {
        SCOPED_TRACE(std::string(folder, folder + std::char_traits<char16_t>::length(folder)));
        DWORD error = 0;
        EXPECT_TRUE(listing(device(folder) + u"\\*", &error).empty()) << "looks empty";
        // Not ERROR_PATH_NOT_FOUND: the folder is there, only nothing in it can be shown.
        EXPECT_EQ(error, DWORD(ERROR_FILE_NOT_FOUND));
        // The host folder still holds an entry that the listing hides. Removal has to report it,
        // not delete it unseen.
        EXPECT_FALSE(RemoveDirectoryW(device(folder).c_str()));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_DIR_NOT_EMPTY));
    }
    EXPECT_TRUE(fs::exists(host("fifo/pipe")));
}

TEST_F(Listing, CreateFileOpensOnlyRegularFiles)
{
    make_fifo("pipe.wav");
    make_socket("sock.wav");
    fs::create_directory(host("sub"));
    for (const char16_t* name : { u"pipe.wav", u"sock.wav", u"sub" })
        for (DWORD disposition : { DWORD(OPEN_EXISTING), DWORD(OPEN_ALWAYS), DWORD(CREATE_ALWAYS) }) {
            SCOPED_TRACE(disposition);
            // A FIFO opened for reading would wait for a writer: a refusal returns at once.
            HANDLE h = CreateFileW(device(name).c_str(), GENERIC_READ, 0, nullptr, disposition, 0, nullptr);
            EXPECT_EQ(h, INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
        }
    struct stat st;
    // lstat looks at the entry without opening it, so the FIFO cannot block the test.
    ASSERT_EQ(::lstat(host("pipe.wav").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "CREATE_ALWAYS replaced nothing";
}

TEST_F(Listing, AVanishedFolderIsNotFound)
{
    fs::create_directory(host("soon gone"));
    fs::remove(host("soon gone"));
    DWORD error = 0;
    EXPECT_TRUE(listing(device(u"soon gone\\*"), &error).empty());
    // A missing folder gives this code, while an existing folder without a match gives
    // ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(error, DWORD(ERROR_PATH_NOT_FOUND));
}

// Makes a host folder that the user nobody owns (and may reach), removed at the test's end.
std::string folder_for_nobody(const std::string& stem, fs::perms perms)
{
    std::string folder = test_support::make_temp_folder(stem);
    // ASSERT macros need a void function, so a failed chown is recorded and the folder is still
    // returned.
    if (::chown(folder.c_str(), 65534, 65534) != 0)
        ADD_FAILURE() << "chown " << folder;
    fs::permissions(folder, perms);
    return folder;
}

TEST_F(Listing, AnUnreadableFolderIsAccessDenied)
{
    // An ordinary user is stopped by the permission bits alone, so the check can run in this
    // process.
    if (::geteuid() != 0) {
        fs::create_directory(host("locked"));
        fs::permissions(host("locked"), fs::perms::none);
        DWORD error = 0;
        EXPECT_TRUE(listing(device(u"locked\\*"), &error).empty());
        EXPECT_EQ(error, DWORD(ERROR_ACCESS_DENIED));
        return;
    }
    // Root reads every folder: the case runs as nobody, on a device and a runtime folder of its own.
    std::string device_root
        = folder_for_nobody("nobody-device", fs::perms::owner_all | fs::perms::others_exec);
    std::string runtime = folder_for_nobody("nobody-runtime", fs::perms::owner_all);
    // Only the child gives up root. The single quotes keep the shell from eating the backslashes
    // in \Temp\locked.
    std::string command = "setpriv --reuid=65534 --regid=65534 --clear-groups env WAVORIUM_DEVICE='"
        + device_root + "' XDG_RUNTIME_DIR='" + runtime + "' '" + WAVORIUM_TEST_PEERS
        + "/platform_listing_peer' '\\Temp\\locked'";
    int status = std::system(command.c_str());
    // The exit status only means something after a normal exit. The peer's error code travels in
    // it: ERROR_ACCESS_DENIED is 5, which fits in the eight bits available.
    ASSERT_TRUE(WIFEXITED(status)) << command;
    EXPECT_EQ(WEXITSTATUS(status), int(ERROR_ACCESS_DENIED)) << command;
}

} // namespace
