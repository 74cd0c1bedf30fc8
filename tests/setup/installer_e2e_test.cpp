// The package installer on a test's device: the installed tree, its registry values, reinstalls,
// refusals that change nothing, a device out of space, and removal.
#include "install_package.h"
#include "setup_fixtures.h"
#include "temp_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <sys/stat.h>

namespace {

using namespace setup_test;
namespace fs = std::filesystem;
using test_support::install_package;
using test_support::run_installer;

const char16_t app_key[] = u"Software\\Apps\\Tesmar Wavorium";

// The host's path to the folder that the registry value names in device form, with backslashes and
// no host root.
std::string installed_folder()
{
    return test_support::temp_device_root() + "/Program Files/Tesmar/Wavorium";
}

// A missing file reads as an empty string, as does an empty one.
std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A copy of the built package with more files (path under the install folder -> contents),
// each listed in its package.txt.
std::string package_with(const std::map<std::string, std::string>& files)
{
    // Each call gets its own copy, so a test can spoil or extend its package without touching the
    // built one or another test's.
    std::string folder = test_support::make_temp_folder("package");
    fs::copy(test_support::built_package_folder(), folder, fs::copy_options::recursive);
    // Opened for appending, so the built package's own entries stay. The stream closes when the
    // function returns, before the caller can pass the folder to the installer.
    std::ofstream description(folder + "/package.txt", std::ios::app);
    // The map yields its paths in sorted order, so z.txt is listed after a.txt. The test that runs
    // out of space on the last file depends on this.
    for (const auto& [path, text] : files) {
        write_file(folder + "/" + path, text);
        description << "file = " << path << "\n";
    }
    return folder;
}

// Every file under a host folder, by path under it, with its contents.
std::map<std::string, std::string> snapshot(const std::string& root)
{
    std::map<std::string, std::string> files;
    // The iterator below would throw on a missing folder; an absent root counts as empty instead.
    if (!fs::exists(root))
        return files;
    // Folders are recorded too, under a fixed marker, so an empty folder left behind or lost makes
    // two snapshots differ.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        files[fs::relative(entry.path(), root).string()]
            = entry.is_regular_file() ? read_file(entry.path()) : "<folder>";
    return files;
}

// The installed folder holds exactly the package's files (package.txt aside) and what the
// exclusions name.
bool same_tree(const std::string& package, const std::vector<std::string>& exclusions = {})
{
    // diff -r looks from both sides: a file present in just one tree counts as a difference, as
    // does changed content. An excluded name is skipped at any depth.
    std::string command = "diff -r --exclude=package.txt";
    for (const auto& name : exclusions)
        command += " --exclude='" + name + "'";
    command += " '" + package + "' '" + installed_folder() + "'";
    return std::system(command.c_str()) == 0;
}

// Files the installer leaves only while it works: new copies beside their targets and its
// copy of the setup library.
std::vector<std::string> leftovers()
{
    std::vector<std::string> found;
    // Walks the whole device, since a leftover need not lie in the install folder.
    for (const auto& entry : fs::recursive_directory_iterator(test_support::temp_device_root())) {
        std::string name = entry.path().filename().string();
        // "z.txt.~new" and "setup-1.dll" would match, while the installed setup.dll does not,
        // because it has no hyphen after "setup".
        if (name.ends_with(".~new") || (name.starts_with("setup-") && name.ends_with(".dll")))
            found.push_back(entry.path().string());
    }
    return found;
}

// Failures come back as marker strings that cannot equal a real path, so a failed comparison
// prints which step went wrong.
std::u16string install_folder_value()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, app_key, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return u"<no key>";
    char16_t text[260] = {};
    // The size is in bytes and holds back one character: 520 bytes less 2 leaves 518. The zeroed
    // last character therefore ends the string even if the stored value has no terminator.
    DWORD size = sizeof text - 2, type = 0;
    LONG result = RegQueryValueExW(key, u"InstlDir", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_SZ)
        return u"<no REG_SZ value>";
    return text;
}

// Any failure to open counts as absent. An opened key is closed again, so the check leaves no
// handle behind.
bool key_exists(const char16_t* path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Each test starts from a device without the product (tests of one process share a device).
class Installer : public testing::Test {
protected:
    // Clears the traces directly, without running the uninstaller, so a test that stopped halfway
    // cannot affect the next. Seeding comes first because the removals work on the seeded tree.
    // The results are ignored: on a fresh device there is nothing to delete.
    void SetUp() override
    {
        GetFileAttributesW(u"\\Windows"); // seeds the device
        fs::remove_all(test_support::temp_device_root() + "/Program Files/Tesmar");
        fs::remove(test_support::temp_device_root() + "/Windows/Tesmar Wavorium.installed");
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, app_key);
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, item_key);
    }
};

std::vector<Value> today_item()
{
    std::vector<Value> values;
    item_values(values);
    return values;
}

TEST_F(Installer, InstallsThePackageTreeAndRegistersTheProduct)
{
    // Has to be counting before the installer starts, or the broadcast from Install_Init could be
    // missed.
    TodayCounter today;
    ASSERT_TRUE(today.ready());
    std::string package
        = package_with({ { "skins/Test/Test.skin", "skin" }, { "Test.lng", "a=b\n" } });

    ASSERT_TRUE(install_package(package));

    EXPECT_TRUE(same_tree(package));
    EXPECT_EQ(install_folder_value(), u"\\Program Files\\Tesmar\\Wavorium");
    EXPECT_EQ(today_item(), registered_item);
    // The installer's posts and the counter's report requests travel on two connections: count
    // until both broadcasts are in (or the counter stops answering), then once more for extras.
    int total = 0;
    // Ends at two broadcasts, on a negative count or after 30 seconds. The unsigned subtraction
    // stays right when the tick counter wraps: from 0xFFFFFF00 to 0x100 it gives 0x200, or 512 ms.
    for (DWORD start = GetTickCount(); total < 2 && GetTickCount() - start < 30000;) {
        int count = today.broadcasts();
        if (count < 0)
            break;
        total += count;
    }
    // Catches a third broadcast that would make the total wrong. A negative answer counts as 0, so
    // a counter that stopped answering cannot lower the total.
    total += std::max(today.broadcasts(), 0);
    EXPECT_EQ(total, 2) << "Install_Init and Install_Exit each tell the Today screen";
    EXPECT_EQ(leftovers(), std::vector<std::string>());
}

TEST_F(Installer, ReinstallReplacesChangedFilesAndKeepsTheUsers)
{
    // The next package does not list old/b.txt, so the reinstall has to remove that file and the
    // folder it leaves empty.
    ASSERT_TRUE(install_package(package_with({ { "a.txt", "one" }, { "old/b.txt", "dropped later" } })));
    // Neither this file nor the recording below is listed in a package, one inside the install
    // folder and one outside it; both must survive.
    write_file(installed_folder() + "/Wavorium.xml", "<Settings/>");
    write_file(test_support::temp_device_root() + "/My Documents/take.wav", "RIFF");

    std::string second = package_with({ { "a.txt", "two" } });
    ASSERT_TRUE(install_package(second));

    EXPECT_TRUE(same_tree(second, { "Wavorium.xml" })) << "a.txt replaced, old/ gone with the file it held";
    EXPECT_EQ(read_file(installed_folder() + "/Wavorium.xml"), "<Settings/>");
    EXPECT_EQ(read_file(test_support::temp_device_root() + "/My Documents/take.wav"), "RIFF");
    EXPECT_EQ(install_folder_value(), u"\\Program Files\\Tesmar\\Wavorium");
    EXPECT_EQ(today_item(), registered_item);
    EXPECT_EQ(leftovers(), std::vector<std::string>());
}

// The Today screen keeps the plug-in it loaded while a reinstall replaces the file: a new file
// takes the name, the old one stays mapped.
TEST_F(Installer, AReinstallLeavesALoadedLibraryItsOldCopy)
{
    ASSERT_TRUE(install_package());
    HMODULE library = LoadLibraryW(u"\\Program Files\\Tesmar\\Wavorium\\setup.dll");
    ASSERT_NE(library, nullptr);
    // Bound before the reinstall and called after it, so the final check runs code from the
    // library loaded first.
    auto uninstall_exit = bind<UNINSTALL_EXIT_ENTRY>(library, "Uninstall_Exit");
    ASSERT_NE(uninstall_exit, nullptr);
    std::string file = installed_folder() + "/setup.dll";
    // The inode number tells one file from another under the same name. Overwriting in place would
    // keep it; a new file moved onto the name brings its own.
    struct stat before { };
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    std::string second = package_with({});
    // The extra bytes make this library differ from the installed one, so the content comparison
    // below cannot pass on the old file.
    std::ofstream(second + "/setup.dll", std::ios::binary | std::ios::app) << "a later build";
    ASSERT_TRUE(install_package(second));

    struct stat after { };
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "the new copy is another file";
    EXPECT_EQ(read_file(file), read_file(second + "/setup.dll"));
    EXPECT_EQ(uninstall_exit(nullptr), 0) << "the loaded copy still runs";
}

// For a file that ends with a newline, this is also the number of its last line.
int line_count(const std::string& file)
{
    std::string text = read_file(file);
    return int(std::count(text.begin(), text.end(), '\n'));
}

// Counts from 1, as the installer's messages do, and answers -1 when no line sets the library.
int setup_line(const std::string& file)
{
    std::istringstream text(read_file(file));
    std::string line;
    for (int number = 1; std::getline(text, line); ++number)
        if (line.starts_with("setup ="))
            return number;
    return -1;
}

struct Refusal {
    const char* name;
    std::function<int(const std::string& package)> spoil; // answers the line the refusal names
    // A piece of the expected message, searched for anywhere in the installer's output.
    const char* reason;
};

int append_line(const std::string& package, const std::string& line)
{
    // The temporary stream closes at the end of this statement, so the count below sees the new
    // line. After 12 complete lines the appended one is number 13, and 13 is returned.
    std::ofstream(package + "/package.txt", std::ios::app) << line << "\n";
    return line_count(package + "/package.txt");
}

TEST_F(Installer, RefusesABadPackageBeforeAnyChange)
{
    // The refusals run against an existing install with a settings file, so there is something a
    // half-done change would damage.
    ASSERT_TRUE(install_package(package_with({ { "a.txt", "installed" } })));
    write_file(installed_folder() + "/Wavorium.xml", "<Settings/>");

    const Refusal refusals[] = {
        { "a path with ..",
            [](const std::string& p) { return append_line(p, "file = ../../Windows/evil.dll"); },
            "leaves the install folder" },
        { "a path from the root",
            [](const std::string& p) { return append_line(p, "file = \\Windows\\evil.dll"); }, "root" },
        { "a reserved character", [](const std::string& p) { return append_line(p, "file = what?.txt"); },
            "reserved character" },
        { "a file the package lacks",
            [](const std::string& p) { return append_line(p, "file = missing.txt"); },
            "no file missing.txt" },
        { "a file listed twice", [](const std::string& p) { return append_line(p, "file = a.txt"); },
            "listed twice" },
        { "a setup library without an entry",
            [](const std::string& p) {
                // Nothing is added to package.txt here: the fault is in the library itself, so the
                // refusal must name the existing line that lists it.
                fs::copy_file(
                    WAVORIUM_SETUP_WITHOUT_EXIT, p + "/setup.dll", fs::copy_options::overwrite_existing);
                return setup_line(p + "/package.txt");
            },
            "Uninstall_Exit" },
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        // A fresh package for each case keeps one fault from hiding the next. The changed a.txt
        // and the new file would show up in the snapshot if copying began before the refusal.
        std::string package = package_with({ { "a.txt", "changed" }, { "new.txt", "new" } });
        int line = refusal.spoil(package);
        // Covers the whole device and not just the install folder, because some of the cases aim
        // at the Windows folder.
        auto device_before = snapshot(test_support::temp_device_root());

        auto run = run_installer({ "install", package });

        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_NE(run.output.find("package.txt line " + std::to_string(line) + ":"), std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find(refusal.reason), std::string::npos) << run.output;
        EXPECT_TRUE(snapshot(test_support::temp_device_root()) == device_before) << "the device is as it was";
    }
}

// Out of space while the new copies are written: ENOSPC on the writes of the last file's copy.
TEST_F(Installer, OutOfSpaceKeepsThePreviousInstall)
{
    ASSERT_EQ(std::system("strace -V >/dev/null 2>&1"), 0) << "strace is one of the test packages";
    std::string first = package_with({ { "a.txt", "one" }, { "z.txt", "last" } });
    ASSERT_TRUE(install_package(first));
    auto before = snapshot(installed_folder());

    std::string second = package_with({ { "a.txt", "two" }, { "z.txt", "last, changed" } });
    // The temporary name under which the new z.txt is written before it takes the place of the old
    // one.
    std::string target = installed_folder() + "/z.txt.~new";
    // The second list is put in front of the installer's command. -f follows child processes, and
    // -P limits the tracing to calls on the target, so writes to other files go through and only
    // this copy fails.
    auto run = run_installer({ "install", second },
        { "strace", "-f", "-qq", "-o", "/dev/null", "-P", target, "-e", "trace=write", "-e",
            "inject=write:error=ENOSPC" });

    // Status 1 is a failure during the work; a refused request, as in the bad package test, gives
    // 2.
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("No space left on device"), std::string::npos) << run.output;
    EXPECT_TRUE(snapshot(installed_folder()) == before) << "byte for byte the previous install";
    EXPECT_EQ(leftovers(), std::vector<std::string>());
    EXPECT_EQ(install_folder_value(), u"\\Program Files\\Tesmar\\Wavorium");
    EXPECT_EQ(today_item(), registered_item) << "the previous install's Today item is registered again";
}

// A device on a tmpfs that holds the previous install but not a second copy of the package.
TEST_F(Installer, SmallDeviceKeepsThePreviousInstall)
{
    if (std::system("unshare -m true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "this machine does not let the test mount a tmpfs";
    std::string device = test_support::make_temp_folder("small-device");
    std::string first = package_with({ { "a.txt", "one" } });
    // The second package carries 1024 * 1024 bytes, 1 MiB, of extra data, which is what does not
    // fit.
    std::string second = package_with({ { "a.txt", "two" }, { "big.bin", std::string(1024 * 1024, 'x') } });
    // Private propagation keeps the tmpfs inside the new mount namespace, so the host does not see
    // it and it goes away with the script.
    std::string command = std::string("unshare -m --propagation private bash '") + WAVORIUM_SOURCE_DIR
        + "/tests/setup/small_device.sh' '" + WAVORIUM_BINARY_DIR + "/bin/installer' '" + device + "' '"
        + first + "' '" + second + "'";
    // std::system gives a wait status, not an exit code, so WIFEXITED has to hold before
    // WEXITSTATUS means anything.
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    // The script uses 10 to say that mounting is not possible here, which skips the test; any
    // other non-zero code is a failure.
    if (WEXITSTATUS(status) == 10)
        GTEST_SKIP() << "this machine does not let the test mount a tmpfs";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "small_device.sh: see its exit codes";
}

TEST_F(Installer, UninstallRemovesWhatItInstalledAndKeepsTheSettings)
{
    std::string package = package_with({ { "skins/Test/Test.skin", "skin" } });
    ASSERT_TRUE(install_package(package));
    // The settings file, as the program writes it.
    HANDLE file = CreateFileW(u"\\Program Files\\Tesmar\\Wavorium\\Wavorium.xml", GENERIC_WRITE, 0, nullptr,
        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    // 11 is the exact length of the text, so no terminator is written and the snapshot below can
    // compare it as it stands.
    WriteFile(file, "<Settings/>", 11, &written, nullptr);
    CloseHandle(file);

    auto run = run_installer({ "uninstall", "Tesmar Wavorium" });

    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("\\Program Files\\Tesmar\\Wavorium\\Wavorium.xml"), std::string::npos)
        << run.output;
    // The map must match exactly, so the folders skins and skins/Test, which the package brought,
    // must be gone as well as their files.
    EXPECT_EQ(snapshot(installed_folder()),
        (std::map<std::string, std::string> { { "Wavorium.xml", "<Settings/>" } }));
    EXPECT_FALSE(key_exists(app_key));
    EXPECT_FALSE(key_exists(item_key));
    EXPECT_EQ(leftovers(), std::vector<std::string>());
    EXPECT_EQ(run_installer({ "uninstall", "Tesmar Wavorium" }).status, 2) << "no longer installed";
}

TEST_F(Installer, UninstallOfAnUntouchedInstallLeavesNoFolderOfIt)
{
    ASSERT_TRUE(install_package());
    auto run = run_installer({ "uninstall", "Tesmar Wavorium" });
    EXPECT_EQ(run.status, 0) << run.output;
    // With no user file left behind, the folder above the install folder goes too, but the
    // system's own Program Files stays.
    EXPECT_FALSE(fs::exists(test_support::temp_device_root() + "/Program Files/Tesmar"));
    EXPECT_TRUE(fs::exists(test_support::temp_device_root() + "/Program Files"));
    EXPECT_FALSE(fs::exists(test_support::temp_device_root() + "/Windows/Tesmar Wavorium.installed"));
}

TEST_F(Installer, UninstallNamesOnlyAProduct)
{
    // The record of an install is a file named after the product, so a name with path separators
    // in it, or an empty one, must not be accepted. Any non-zero status passes.
    for (const char* name : { "../../etc", "Tesmar\\Wavorium", "" }) {
        SCOPED_TRACE(name);
        EXPECT_NE(run_installer({ "uninstall", name }).status, 0);
    }
}

} // namespace
