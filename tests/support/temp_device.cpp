// Gives every test process a fresh device folder before main runs, and removes it at exit.
#include "temp_device.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace test_support {

namespace {

std::vector<std::string>& folders_to_remove()
{
    // Never destroyed: the exit handler that reads it may run after static destructors.
    static auto* folders = new std::vector<std::string>;
    return *folders;
}

void remove_folders()
{
    if (std::getenv("WAVORIUM_TEST_KEEP"))
        return;
    std::error_code ec;
    for (const auto& folder : folders_to_remove())
        std::filesystem::remove_all(folder, ec);
}

std::string g_device_root;

// True in the child that a death test starts afresh: it runs on the device of the test that
// started it, which also removes it.
bool is_death_test_child()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return line.find("--gtest_internal_run_death_test") != std::string::npos;
}

struct DeviceSetUp {
    DeviceSetUp()
    {
        const char* inherited = std::getenv("WAVORIUM_DEVICE");
        if (inherited && *inherited && is_death_test_child()) {
            g_device_root = inherited;
        } else {
            g_device_root = make_temp_folder("device");
            ::setenv("WAVORIUM_DEVICE", g_device_root.c_str(), 1);
        }
        // Tests use the file audio device and the headless screen unless they choose otherwise.
        ::setenv("WAVORIUM_AUDIO", "null", 0);
        ::setenv("WAVORIUM_PRESENTER", "headless", 0);
        // sox, which makes most fixtures, dithers with a seed of its own on each run unless told to
        // repeat itself: fixtures then differ from run to run, and so could what a test sees.
        ::setenv("SOX_OPTS", "-R", 0);
    }
} g_device_set_up;

} // namespace

std::string make_temp_folder(const std::string& stem)
{
    static std::once_flag once;
    std::call_once(once, [] { std::atexit(remove_folders); });
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/wavorium-test-" + stem + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))
        std::abort();
    std::string folder(buffer.data());
    folders_to_remove().push_back(folder);
    return folder;
}

const std::string& temp_device_root()
{
    return g_device_root;
}

} // namespace test_support
