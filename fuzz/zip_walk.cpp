// Fuzz target: the walk over the stored entries of an archive, reading and skipping in each.
#include "foundation/zip_reader.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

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
    std::random_device random;
    auto root = std::filesystem::temp_directory_path() / ("wavorium-fuzz-zip-" + std::to_string(random()));
    std::filesystem::create_directories(root);
    g_root = root;
    std::atexit(remove_device);
    setenv("WAVORIUM_DEVICE", root.c_str(), 1);
    g_input = (root / "input.zip").string();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        std::ofstream out(g_input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    ZipStoredReader reader(u"\\input.zip");
    std::vector<unsigned char> buffer;
    // Every step moves forward in the archive, so the walk ends; the bound only guards the target.
    for (int entries = 0; entries < 100000; ++entries) {
        std::u16string name = reader.next_entry();
        if (name.empty())
            break;
        uint32_t entry_size = reader.size();
        if (entry_size > size || reader.data_offset() + static_cast<uint64_t>(entry_size) > size)
            std::abort();
        buffer.resize(entry_size + 16);
        reader.skip(1);
        reader.skip(-1);
        uint32_t got = reader.read(buffer.data(), entry_size + 16);
        if (got > entry_size || reader.position() > entry_size)
            std::abort();
        if (reader.read(buffer.data(), 1) != 0 && entry_size != 0 && got == entry_size)
            std::abort();
    }
    return 0;
}
