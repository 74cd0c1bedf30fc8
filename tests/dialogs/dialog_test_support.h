// What the dialog tests share: host paths of the test device, shell commands, and the built
// dialog skin installed in the device's skins folder.
#pragma once

#include "temp_device.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

namespace dialog_test {

inline std::string host(const std::string& relative)
{
    return test_support::temp_device_root() + "/" + relative;
}

// Standard output and exit status of a shell command.
inline std::pair<std::string, int> run(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return { out, -1 };
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    const int status = pclose(pipe);
    return { out, WIFEXITED(status) ? WEXITSTATUS(status) : -1 };
}

inline std::string read_host(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_host(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The built dialog skin, its bitmaps and the language file, in the device's program folder.
inline void install_dialog_skin()
{
    namespace fs = std::filesystem;
    const fs::path built = fs::path(WAVORIUM_BINARY_DIR) / "data/skins/settings";
    fs::create_directories(host("skins/settings"));
    for (const char* file : { "settings.skin", "dialog.bmp", "dialog_x2.bmp" })
        fs::copy_file(
            built / file, host(std::string("skins/settings/") + file), fs::copy_options::overwrite_existing);
    fs::copy_file(fs::path(WAVORIUM_SOURCE_DIR) / "data/English.lng", host("English.lng"),
        fs::copy_options::overwrite_existing);
}

} // namespace dialog_test
