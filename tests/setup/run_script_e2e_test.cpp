// scripts/run.sh after its set-up and build: it installs the package into the per-user device of
// a new user and starts the installed program; after a rebuild it runs the new build and the
// settings file stays. The program here is a stand-in shell script shipped in the package.
#include "temp_device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const fs::path& path, const std::string& text, bool executable = false)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    if (executable)
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
            fs::perm_options::replace);
}

// A checkout whose set-up and build steps are done already: run.sh itself, with setup.sh and
// build.sh that do nothing, and a build folder with the installer and a package.
class RunScript : public testing::Test {
protected:
    void SetUp() override
    {
        m_root = test_support::make_temp_folder("checkout");
        m_build = test_support::make_temp_folder("build");
        m_home = test_support::make_temp_folder("home");
        write_file(m_root + "/scripts/run.sh",
            read_file(std::string(WAVORIUM_SOURCE_DIR) + "/scripts/run.sh"), true);
        write_file(m_root + "/scripts/setup.sh", "#!/bin/sh\nexit 0\n", true);
        write_file(m_root + "/scripts/build.sh", "#!/bin/sh\nexit 0\n", true);
        fs::create_directories(m_build + "/bin");
        fs::create_symlink(std::string(WAVORIUM_BINARY_DIR) + "/bin/installer", m_build + "/bin/installer");
        fs::copy(
            std::string(WAVORIUM_BINARY_DIR) + "/package", m_build + "/package", fs::copy_options::recursive);
    }

    // The stand-in program: it notes its build and command line in the device, and writes the
    // settings file when there is none, as the program does.
    void ship_program(const std::string& build)
    {
        write_file(m_build + "/package/Wavorium.exe",
            "#!/bin/sh\n"
            "echo \""
                + build
                + " $# $1 $WAVORIUM_DEVICE\" > \"$WAVORIUM_DEVICE/My Documents/started.txt\"\n"
                  "settings=\"$WAVORIUM_DEVICE/Program Files/Tesmar/Wavorium/Wavorium.xml\"\n"
                  "[ -e \"$settings\" ] || echo '<Settings Build=\""
                + build + "\"/>' > \"$settings\"\n",
            true);
        std::string description = read_file(m_build + "/package/package.txt");
        if (description.find("file = Wavorium.exe") == std::string::npos)
            write_file(m_build + "/package/package.txt", description + "file = Wavorium.exe\n");
    }

    // run.sh as a new user runs it: no device named, a home of their own.
    int run(const std::string& arguments)
    {
        std::string command = "env -u WAVORIUM_DEVICE -u XDG_DATA_HOME HOME='" + m_home + "' BUILD_DIR='"
            + m_build + "' bash '" + m_root + "/scripts/run.sh' " + arguments + " >'" + m_home
            + "/run.log' 2>&1";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string log() const { return read_file(m_home + "/run.log"); }
    std::string device() const { return m_home + "/.local/share/wavorium/device"; }
    std::string installed() const { return device() + "/Program Files/Tesmar/Wavorium"; }

    std::string m_root, m_build, m_home;
};

TEST_F(RunScript, InstallsIntoTheUsersDeviceAndStartsTheInstalledProgram)
{
    ship_program("first");
    ASSERT_EQ(run("-hide"), 0) << log();
    EXPECT_EQ(read_file(device() + "/My Documents/started.txt"), "first 1 -hide " + device() + "\n");
    EXPECT_EQ(read_file(installed() + "/Wavorium.exe"), read_file(m_build + "/package/Wavorium.exe"));
    std::string settings = read_file(installed() + "/Wavorium.xml");
    ASSERT_EQ(settings, "<Settings Build=\"first\"/>\n");

    ship_program("second"); // a rebuild
    ASSERT_EQ(run(""), 0) << log();
    EXPECT_EQ(read_file(device() + "/My Documents/started.txt"), "second 0  " + device() + "\n")
        << "the new build runs, with no command line";
    EXPECT_EQ(read_file(installed() + "/Wavorium.xml"), settings) << "the settings file is the user's";
}

TEST_F(RunScript, WithoutAProgramItInstallsAndSaysSo)
{
    // A package that ships no program.
    fs::remove(m_build + "/package/Wavorium.exe");
    std::string description = read_file(m_build + "/package/package.txt");
    const std::string line = "file = Wavorium.exe\n";
    if (const size_t at = description.find(line); at != std::string::npos)
        description.erase(at, line.size());
    write_file(m_build + "/package/package.txt", description);
    EXPECT_EQ(run(""), 3);
    EXPECT_NE(log().find("nothing to start"), std::string::npos) << log();
    EXPECT_TRUE(fs::exists(installed() + "/setup.dll"));
}

} // namespace
