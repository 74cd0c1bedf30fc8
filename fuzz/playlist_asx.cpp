// Fuzz target: a file read as an ASX playlist and written back.
#include "document/playlist_xml.h"

#include "win/com.h"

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
    // The error_code overload keeps a failed removal from throwing during exit.
    std::error_code error;
    std::filesystem::remove_all(g_root, error);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A random suffix keeps fuzz processes running side by side out of each other's folders.
    std::random_device random;
    auto root
        = std::filesystem::temp_directory_path() / ("wavorium-fuzz-playlist_asx-" + std::to_string(random()));
    std::filesystem::create_directories(root);
    g_root = root;
    // Registered after g_root was constructed, so the handler runs before g_root is destroyed.
    std::atexit(remove_device);
    setenv("WAVORIUM_DEVICE", root.c_str(), 1);
    g_input = (root / "list.asx").string();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        // The inner block closes the stream, so the bytes are flushed before the playlist opens
        // the same file through its device path.
        std::ofstream out(g_input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    PlaylistFileASX list(u"\\list.asx");
    if (list.is_valid())
        list.save(u"\\copy.asx");
    return 0;
}
