// The device folder: seeding, device-path resolution, the setting file and the runtime folder.
#include "core_test_support.h"

#include "../../platform/src/core/device.h"
#include "../../platform/src/core/private_socket.h"
#include "../../platform/src/core/screen_profile.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "win/notify.h"
#include "win/user.h"

// Checks a device folder against what the host file system reports about it. Some tests call the
// platform functions in this process and compare the results with stat, streams or
// std::filesystem; others start peer processes, which read the environment and the setting file
// anew, and judge them by exit code and by the files they leave. Tests in this process share one
// device root, one runtime folder, the umask and the environment, so a test that changes the
// umask, the environment or device.ini puts the old value back.
extern char** environ;

using platform::PathUse;

namespace {

std::string root()
{
    return platform::device_root();
}

// Reads the umask by setting it, since umask() has no call that just reads. Between the two calls
// the whole process runs with umask 0, so a file made by another thread at that moment would get
// wider permissions.
mode_t current_umask()
{
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// The permission bits of a host path, or -1 when it is missing.
int mode_of(const std::string& path)
{
    // lstat reports a symbolic link itself, not its target. The mask drops the file type bits, so
    // a socket with rw for its owner gives plain 0600, and -1 cannot be mistaken for a real mode.
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

} // namespace

TEST(DeviceSeed, NewDeviceHasItsFoldersAndSounds)
{
    // The root has its symbolic links resolved. Later tests compare host paths as plain strings,
    // which works because both sides start from this one spelling.
    EXPECT_EQ(root(), std::filesystem::canonical(test_support::temp_device_root()).string());
    for (const char16_t* folder : { u"\\My Documents", u"\\Windows", u"\\Windows\\StartUp",
             u"\\Windows\\Favorites", u"\\Windows\\Start Menu", u"\\Windows\\Start Menu\\Programs",
             u"\\Application Data", u"\\Program Files", u"\\Temp" }) {
        DWORD attributes = GetFileAttributesW(folder);
        // This has to stop the test: INVALID_FILE_ATTRIBUTES has every bit set, so the directory
        // check below would pass for a missing folder.
        ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
        EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    EXPECT_TRUE(std::filesystem::exists(root() + "/device.ini"));
    EXPECT_TRUE(std::filesystem::exists(root() + "/Windows/registry.dat"));
}

TEST(DeviceSeed, SystemSoundsAreShortMonoPcm)
{
    struct Case {
        const char16_t* path;
        double min_seconds, max_seconds;
    } cases[] = {
        { u"\\Windows\\Voicbeep.wav", 0.1, 0.2 },
        { u"\\Windows\\RecEnd.wav", 0.2, 0.5 },
    };
    for (const Case& c : cases) {
        std::string wav = core_test::read_device_file(c.path);
        // The checks below index into the 44 header bytes, so a missing or cut file must end the
        // test here. More than 44 also means there is some sound data.
        ASSERT_GT(wav.size(), 44u);
        EXPECT_EQ(wav.substr(0, 4), "RIFF");
        EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
        // Reads little-endian numbers. The cast to uint8_t matters where char is signed: a byte of
        // 0x80 or more would otherwise extend its sign over the higher bits. The rate 22050 is
        // 0x5622, stored as 22 56 00 00.
        auto u16
            = [&](size_t at) { return unsigned(uint8_t(wav[at])) | unsigned(uint8_t(wav[at + 1])) << 8; };
        auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
        EXPECT_EQ(u16(20), 1u); // PCM
        EXPECT_EQ(u16(22), 1u); // mono
        EXPECT_EQ(u32(24), 22050u); // rate
        EXPECT_EQ(u16(34), 16u); // bits
        EXPECT_EQ(wav.substr(36, 4), "data");
        // The data chunk must fill the rest of the file exactly, so no further chunk may follow
        // it.
        EXPECT_EQ(u32(40), wav.size() - 44);
        // Each sample takes two bytes, so 0.1 seconds is 4410 bytes and 0.2 seconds is 8820.
        double seconds = double(u32(40)) / 2 / 22050;
        EXPECT_GE(seconds, c.min_seconds);
        EXPECT_LE(seconds, c.max_seconds);
    }
}

TEST(DevicePath, ResolvesComponentsWithoutRegardToCase)
{
    // The mixed case of these names is part of the test: the expected host paths carry the
    // spelling on disk, whatever case the device path uses.
    std::filesystem::create_directories(root() + "/My Documents/Music");
    std::ofstream(root() + "/My Documents/Music/Song.WAV") << "x";
    // A null host marks a path that must fail; an empty one means the root itself. With
    // PathUse::create the last component may be missing, as in New.wav, but its folder may not, as
    // in "No Such Folder". "\Temp\.." steps back to the root and resolves, while a second ".."
    // would climb above it and gives ERROR_PATH_NOT_FOUND. A file used as a folder, as in
    // "Song.WAV\x", gives the same error.
    struct Case {
        const char16_t* path;
        PathUse use;
        DWORD error;
        const char* host; // relative to the root, when resolved
    } cases[] = {
        { u"\\My Documents\\Music\\Song.WAV", PathUse::existing, ERROR_SUCCESS,
            "/My Documents/Music/Song.WAV" },
        { u"\\my documents\\MUSIC\\song.wav", PathUse::existing, ERROR_SUCCESS,
            "/My Documents/Music/Song.WAV" },
        { u"/my documents/music/song.wav", PathUse::existing, ERROR_SUCCESS, "/My Documents/Music/Song.WAV" },
        { u"\\My Documents\\\\Music\\.\\Song.wav", PathUse::existing, ERROR_SUCCESS,
            "/My Documents/Music/Song.WAV" },
        { u"\\My Documents\\Music\\..\\Music\\Song.wav", PathUse::existing, ERROR_SUCCESS,
            "/My Documents/Music/Song.WAV" },
        { u"\\My Documents\\Music\\New.wav", PathUse::create, ERROR_SUCCESS, "/My Documents/Music/New.wav" },
        { u"\\", PathUse::existing, ERROR_SUCCESS, "" },
        { u"\\Temp\\..", PathUse::existing, ERROR_SUCCESS, "" },
        { u"\\..", PathUse::existing, ERROR_PATH_NOT_FOUND, nullptr },
        { u"\\Temp\\..\\..\\etc\\passwd", PathUse::existing, ERROR_PATH_NOT_FOUND, nullptr },
        { u"..\\x", PathUse::create, ERROR_PATH_NOT_FOUND, nullptr },
        { u"\\No Such Folder\\a.wav", PathUse::create, ERROR_PATH_NOT_FOUND, nullptr },
        { u"\\My Documents\\Music\\Song.WAV\\x", PathUse::existing, ERROR_PATH_NOT_FOUND, nullptr },
        { u"", PathUse::existing, ERROR_PATH_NOT_FOUND, nullptr },
    };
    for (const Case& c : cases) {
        std::string host;
        DWORD error = platform::resolve_device_path(c.path, host, c.use);
        // The message narrows each char16_t to char, which keeps the text readable because the
        // paths in the table are ASCII.
        EXPECT_EQ(error, c.error) << std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path));
        if (c.host && error == ERROR_SUCCESS) {
            EXPECT_EQ(host, root() + c.host);
        }
    }
}

TEST(DevicePath, RefusesNamesWithReservedCharacters)
{
    // The last name holds a real tab, so control characters are refused like the punctuation.
    for (const char16_t* name : { u"\\Temp\\a:b", u"\\Temp\\a*b", u"\\Temp\\a?b", u"\\Temp\\a\"b",
             u"\\Temp\\a<b", u"\\Temp\\a>b", u"\\Temp\\a|b", u"\\Temp\\a\tb" }) {
        std::string host;
        EXPECT_EQ(platform::resolve_device_path(name, host, PathUse::create), DWORD(ERROR_INVALID_NAME));
        // The Win32 call must report the same error as the resolver under it. GetLastError is read
        // straight after, before another call can replace the value.
        EXPECT_FALSE(CreateDirectoryW(name, nullptr));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_NAME));
    }
}

TEST(DevicePath, HostPathsMapBackToDevicePaths)
{
    EXPECT_EQ(platform::device_path_of_host(root() + "/Windows/RecEnd.wav"), u"\\Windows\\RecEnd.wav");
    EXPECT_EQ(platform::device_path_of_host(root()), u"\\");
    // This path begins with the root's text but lies beside the root, not in it. A bare prefix
    // test would accept it; the match has to end at a separator.
    EXPECT_EQ(platform::device_path_of_host(root() + "x/file"), u"");
    EXPECT_EQ(platform::device_path_of_host("/etc/passwd"), u"");
}

TEST(DeviceSettings, SettingFileLines)
{
    // Keys match in either case, and a line with a bad value leaves the earlier one standing: zoom
    // stays 3 after "zoom = 0", audio stays "file" after "loud". Of the three cards one is kept,
    // since "Bad:Name" has a reserved character and "media" is not an absolute host path. Port
    // 99999 is above 65535, so that peer is dropped.
    platform::DeviceSettings s;
    platform::parse_device_settings("# comment\n"
                                    "screen = 480x640\n"
                                    "ZOOM=3\n"
                                    "audio = file\n"
                                    "audio_input = tone:1000\n"
                                    "oem_info = Test Device 2\n"
                                    "storage_card = \\Storage Card | /media/card/\n"
                                    "storage_card = Bad:Name | /x\n"
                                    "storage_card = \\Relative | media\n"
                                    "infrared_peer = Desktop | 6650\n"
                                    "infrared_peer = Broken | 99999\n"
                                    "zoom = 0\n"
                                    "audio = loud\n"
                                    "display_power = no\n"
                                    "display_power = maybe\n"
                                    "no equals sign here\r\n",
        s);
    EXPECT_EQ(s.screen_profile, "480x640");
    EXPECT_EQ(s.zoom, 3);
    EXPECT_EQ(s.audio, "file");
    EXPECT_EQ(s.audio_file_input, "tone:1000");
    EXPECT_EQ(s.oem_info, "Test Device 2");
    EXPECT_FALSE(s.display_power);
    ASSERT_EQ(s.storage_cards.size(), 1u);
    EXPECT_EQ(s.storage_cards[0].device_folder, u"\\Storage Card");
    // The slash at the end of "/media/card/" is trimmed.
    EXPECT_EQ(s.storage_cards[0].host_folder, "/media/card");
    ASSERT_EQ(s.infrared_peers.size(), 1u);
    EXPECT_EQ(s.infrared_peers[0].name, "Desktop");
    EXPECT_EQ(s.infrared_peers[0].port, 6650);
}

TEST(DeviceSettings, ScreenProfiles)
{
    struct Case {
        const char* name;
        bool known;
        int width, height, dpi, bar;
    } cases[] = {
        { "240x320", true, 240, 320, 96, 26 },
        { "480x640", true, 480, 640, 192, 52 },
        { "320x240", true, 320, 240, 96, 26 },
        { "640x480", true, 640, 480, 192, 52 },
        { "800x600", false, 0, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        platform::ScreenProfile p;
        ASSERT_EQ(platform::parse_screen_profile(c.name, p), c.known) << c.name;
        // For an unknown name just the false result counts; the zeros in its row are not compared.
        if (!c.known)
            continue;
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        EXPECT_EQ(p.dpi, c.dpi);
        EXPECT_EQ(p.bar_height, c.bar);
    }
    // The height moves in steps, not in proportion to the dpi: 127 still gives 26, 128 to 191 give
    // 35, and 192 gives 52 in the table above.
    EXPECT_EQ(platform::bar_height_for_dpi(127), 26);
    EXPECT_EQ(platform::bar_height_for_dpi(128), 35);
    EXPECT_EQ(platform::bar_height_for_dpi(191), 35);
}

TEST(DeviceSettings, StorageCardMapsToItsHostFolder)
{
    // A second process reads the setting file anew, with a card mounted from a host folder.
    std::string card = test_support::make_temp_folder("card");
    std::filesystem::create_directories(card + "/Music");
    std::ofstream(card + "/Music/song.txt") << "on the card";
    std::string setting_file = root() + "/device.ini";
    std::string saved;
    {
        // The inner block closes the reader before the file is opened for appending. Stream buffer
        // iterators copy the bytes as they are, where >> would skip spaces and line ends.
        std::ifstream in(setting_file);
        saved.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The stream is a temporary, closed at the end of this statement, so the line is on disk
    // before the peer starts.
    std::ofstream(setting_file, std::ios::app) << "storage_card = \\Storage Card | " << card << "\n";
    long code = core_test::run_peer(u"card");
    // The old text goes back before the checks, because other tests use the same device.ini.
    std::ofstream(setting_file, std::ios::trunc) << saved;
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(std::filesystem::exists(card + "/from-device.txt"));
}

TEST(DeviceRuntime, FolderIsPrivateAndKeyedByTheDevice)
{
    const std::string& runtime = platform::runtime_dir();
    struct stat st;
    // If stat fails, st holds nothing usable, so the checks after it must not run.
    ASSERT_EQ(::stat(runtime.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
    EXPECT_EQ(platform::runtime_path("x.lock"), runtime + "/x.lock");
    // Not inside the device.
    EXPECT_NE(runtime.rfind(root(), 0), 0u);
}

// Sockets are made private without the process's umask changing for other threads meanwhile.
TEST(DeviceRuntime, SocketsAreOnlyTheUsersAndTheUmaskStays)
{
    // Umask 0 takes no permission bits away, so a mode of 0600 below has to come from
    // listen_private_socket itself.
    mode_t saved = ::umask(0);
    std::string path = platform::runtime_path("test-private.sock");
    // Closing a socket leaves its file in place, and a plain bind to an existing path fails with
    // EADDRINUSE. The second round therefore shows that the old file is replaced.
    for (int round = 0; round < 2; ++round) { // the second replaces the first's socket
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(platform::listen_private_socket(fd, path, 4));
        EXPECT_EQ(current_umask(), 0u);
        EXPECT_EQ(mode_of(path), 0600);
        // No file under the name with "~" may stay beside the finished socket.
        EXPECT_EQ(mode_of(path + "~"), -1);
        ::close(fd);
    }
    ::unlink(path.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A Unix socket address on Linux holds 108 bytes of path, so 120 characters of file name are
    // too long by themselves. The call must fail rather than cut the path, and the descriptor is
    // still the test's to close.
    std::string long_path = platform::runtime_path(std::string(120, 'x'));
    EXPECT_FALSE(platform::listen_private_socket(fd, long_path, 4));
    ::close(fd);

    // The window socket of this process and the scheduler's.
    ::umask(022);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"SocketTestClass";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(
        0, u"SocketTestClass", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // Umask 022 alone would leave group and others some access, so 0600 again shows a mode set on
    // purpose. The name holds this process's id, and the check runs while the window still exists.
    EXPECT_EQ(mode_of(platform::runtime_path("wm-" + std::to_string(::getpid()) + ".sock")), 0600);
    DestroyWindow(window);
    SYSTEMTIME later;
    GetLocalTime(&later);
    // A year ahead keeps the request from coming due during the test, so the scheduler stays up to
    // be looked at.
    later.wYear = WORD(later.wYear + 1);
    // A save of the requests killed earlier left its temporary file: the scheduler's start removes it.
    ASSERT_TRUE(core_test::write_device_file(u"\\Windows\\notify.dat.new", "partial"));
    ASSERT_TRUE(CeRunAppAtTime(core_test::peer_program(), &later));
    std::string scheduler = platform::runtime_path("scheduler.sock");
    // The socket may appear some time after the request returns. The loop polls every 5 ms, up to
    // 2000 times, so it gives up after about 10 seconds and leaves the failure to the check below.
    for (int i = 0; i < 2000 && mode_of(scheduler) < 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(mode_of(scheduler), 0600);
    EXPECT_TRUE(CeRunAppAtTime(core_test::peer_program(), nullptr)); // the scheduler ends
    EXPECT_EQ(core_test::read_device_file(u"\\Windows\\notify.dat.new"), "<missing>");
    EXPECT_EQ(current_umask(), 022u);
    ::umask(saved);
}

TEST(DeviceRuntime, FolderOfAnotherUserIsRefused)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    core_test::peer_program();
    platform::runtime_dir(); // this process's own runtime folder is made before the change
    // The folder is made in advance and given to another user id, so the peer finds it already
    // there with the wrong owner.
    std::string base = test_support::make_temp_folder("runtime");
    std::filesystem::create_directory(base + "/wavorium");
    ASSERT_EQ(::chown((base + "/wavorium").c_str(), 12345, 12345), 0);
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // The value is copied because setenv may invalidate the pointer from getenv. The pointer
    // itself is used later just to tell an unset variable from an empty one.
    std::string saved_value = saved ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
    long code = core_test::run_peer(u"named 0");
    if (saved)
        ::setenv("XDG_RUNTIME_DIR", saved_value.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(code, 70); // the peer refused to run on that folder
}

namespace {

// Runs the peer straight from the host `count` times at once with the environment changed as
// given (an empty value removes the variable); true when every one ended with 0.
bool run_peers_with(const std::vector<std::pair<std::string, std::string>>& changes, int count)
{
    std::string program = std::string(WAVORIUM_TEST_PEERS) + "/platform_core_peer";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        bool changed = false;
        // The "=" belongs to the match: without it a change to HOME would also drop a variable
        // whose name merely begins with HOME. Old entries are left out here and new ones added
        // below, so no name appears twice.
        for (const auto& [name, value] : changes)
            changed = changed || entry.rfind(name + "=", 0) == 0;
        if (!changed)
            env.push_back(entry);
    }
    for (const auto& [name, value] : changes)
        if (!value.empty())
            env.push_back(name + "=" + value);
    // These pointers lead into the strings of env, so env must not grow or change from here until
    // the last spawn.
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string argument = "named 0"; // a named event needs the runtime folder
    char* argv[] = { program.data(), argument.data(), nullptr };
    // Zero marks a child that was not started. The wait loop tests for it first, since waitpid
    // with 0 would take any child of the process group.
    std::vector<pid_t> pids(size_t(count), 0);
    bool ok = true;
    for (pid_t& pid : pids)
        ok = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) == 0 && ok;
    for (pid_t pid : pids) {
        int status = -1;
        // The earlier result comes last in the condition, so a failure does not short-circuit the
        // wait and the remaining children are still collected.
        ok = pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0
            && ok;
    }
    return ok;
}

} // namespace

// The last process of a device removes its runtime folder; processes starting while another
// ends keep it or make it anew.
TEST(DeviceRuntime, TheLastProcessRemovesTheRuntimeFolder)
{
    std::string base = test_support::make_temp_folder("runtime-base");
    std::string device = test_support::make_temp_folder("runtime-device");
    // The rounds share both folders. From the second one on, the device is already seeded while
    // its runtime folder has to be made again.
    for (int round = 0; round < 3; ++round)
        ASSERT_TRUE(run_peers_with({ { "XDG_RUNTIME_DIR", base }, { "WAVORIUM_DEVICE", device } }, 4));
    // The common "wavorium" folder stays; what must be gone is everything in it. The device folder
    // is not part of that cleaning.
    ASSERT_TRUE(std::filesystem::exists(base + "/wavorium"));
    EXPECT_TRUE(std::filesystem::is_empty(base + "/wavorium"));
    EXPECT_TRUE(std::filesystem::exists(device + "/device.ini"));
}

// Without XDG_RUNTIME_DIR the runtime folders are in the user's own cache folder, which no
// other user can make first.
TEST(DeviceRuntime, WithoutARuntimeFolderTheCacheFolderServes)
{
    std::string home = test_support::make_temp_folder("home");
    std::string device = test_support::make_temp_folder("cache-device");
    // Empty values remove both XDG variables, which leaves HOME to decide: the folder becomes
    // .cache/wavorium under it.
    ASSERT_TRUE(run_peers_with({ { "XDG_RUNTIME_DIR", "" }, { "XDG_CACHE_HOME", "" }, { "HOME", home },
                                   { "WAVORIUM_DEVICE", device } },
        1));
    EXPECT_EQ(mode_of(home + "/.cache/wavorium"), 0700);
    // With XDG_CACHE_HOME set, "wavorium" is expected directly in that folder, although HOME is
    // still inherited.
    std::string cache = test_support::make_temp_folder("cache");
    ASSERT_TRUE(run_peers_with(
        { { "XDG_RUNTIME_DIR", "" }, { "XDG_CACHE_HOME", cache }, { "WAVORIUM_DEVICE", device } }, 1));
    EXPECT_EQ(mode_of(cache + "/wavorium"), 0700);
}

// Another user who makes "/tmp/<uid>-wavorium" first cannot stop a user without XDG_RUNTIME_DIR
// from running: the user's own cache folder serves. Here root is the other user.
TEST(DeviceRuntime, AFolderAnotherUserMadeInTmpDoesNotStopTheProgram)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "running a program as another user needs root";
    const uid_t user = 23456;
    std::string squatted = "/tmp/" + std::to_string(user) + "-wavorium";
    // Remembers whether this test made the folder, so that one which was already there is not
    // removed afterwards.
    bool made = ::mkdir(squatted.c_str(), 0755) == 0;
    std::string home = test_support::make_temp_folder("other-home");
    std::string device = test_support::make_temp_folder("other-device");
    // The temporary folders belong to root at first; the child could not write to them after
    // changing its user.
    ASSERT_EQ(::chown(home.c_str(), user, user), 0);
    ASSERT_EQ(::chown(device.c_str(), user, user), 0);
    std::string program = std::string(WAVORIUM_TEST_PEERS) + "/platform_core_peer";
    // The environment is written out in full instead of copied, so no XDG variable of the test run
    // reaches the child.
    std::vector<std::string> env = { "HOME=" + home, "WAVORIUM_DEVICE=" + device, "WAVORIUM_AUDIO=null",
        "WAVORIUM_PRESENTER=headless", "PATH=/usr/bin:/bin" };
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string argument = "named 0"; // a named event needs the runtime folder
    char* argv[] = { program.data(), argument.data(), nullptr };
    // fork is used in place of posix_spawn because the user must change between the fork and the
    // exec. The argument and environment arrays are ready beforehand, so the child has no memory
    // to allocate.
    pid_t child = ::fork();
    if (child == 0) {
        // The group goes first: after setuid the process is no longer root and could not change
        // it. If a step fails, _exit ends the child with 127 without running the test program's
        // exit handlers.
        if (::setgid(user) == 0 && ::setuid(user) == 0)
            ::execve(program.c_str(), argv, envp.data());
        ::_exit(127);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Removed before the checks on the result, so a failed ASSERT further down does not leave the
    // folder in /tmp.
    if (made)
        ::rmdir(squatted.c_str());
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    struct stat st;
    ASSERT_EQ(::stat((home + "/.cache/wavorium").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, user);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// The window table takes space for the slots in use only.
TEST(DeviceRuntime, TheWindowTableIsSparse)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"SparseTestClass";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(
        0, u"SparseTestClass", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    struct stat st;
    ASSERT_EQ(::stat(platform::runtime_path("windows.table").c_str(), &st), 0);
    // st_size counts holes in the file and st_blocks counts 512-byte units really allocated. The
    // table must look larger than 2,000,000 bytes yet occupy fewer than 512 units, which is 256
    // KiB.
    EXPECT_GT(st.st_size, 2000000);
    EXPECT_LT(st.st_blocks * 512, 256 * 1024);
    DestroyWindow(window);
}

// Four peers race to seed one empty folder. Each must exit with 0, and the folder must end up
// complete, with no ".new" file left over.
TEST(DeviceSeed, TwoProcessesStartingOnANewDeviceAtOnce)
{
    // Peers started straight from the host, both on a new empty device folder.
    std::string device = test_support::make_temp_folder("fresh-device");
    std::string program = std::string(WAVORIUM_TEST_PEERS) + "/platform_core_peer";
    std::vector<std::string> env;
    // The inherited WAVORIUM_DEVICE is left out before the new one is added; with two entries of
    // one name, which of them a lookup finds would depend on their order.
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("WAVORIUM_DEVICE=", 0) != 0)
            env.emplace_back(*e);
    env.push_back("WAVORIUM_DEVICE=" + device);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string argument = "args 0";
    char* argv[] = { program.data(), argument.data(), nullptr };
    pid_t pids[4];
    for (pid_t& pid : pids)
        ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    for (pid_t pid : pids) {
        int status = -1;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (const char* file : { "device.ini", "Windows/registry.dat", "Windows/Voicbeep.wav",
             "Windows/RecEnd.wav", "Temp/args.txt", "Windows/Start Menu/Programs" })
        EXPECT_TRUE(std::filesystem::exists(device + "/" + file)) << file;
    // No temporary files are left behind.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(device))
        EXPECT_EQ(entry.path().string().find(".new"), std::string::npos) << entry.path();
}
