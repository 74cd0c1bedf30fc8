// Fuzz target: a language file loaded into a Properties dictionary and looked up.
#include "foundation/properties.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

std::string g_input;
std::filesystem::path g_root;

void remove_device()
{
    std::error_code error;
    std::filesystem::remove_all(g_root, error);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A device of its own in the temporary folder, so the fuzzer never touches a user's device.
    std::random_device random;
    auto root
        = std::filesystem::temp_directory_path() / ("wavorium-fuzz-properties-" + std::to_string(random()));
    std::filesystem::create_directories(root);
    g_root = root;
    std::atexit(remove_device);
    setenv("WAVORIUM_DEVICE", root.c_str(), 1);
    g_input = (root / "input.lng").string();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        std::ofstream out(g_input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    Properties properties(u"\\input.lng");
    for (const auto& [key, value] : properties.entries()) {
        std::u16string found;
        if (!properties.lookup(key, found) || found != value)
            std::abort();
        if (key.empty())
            std::abort();
    }
    properties.get_or(u"skin_ProgramName", u"skin_ProgramName");
    return 0;
}
