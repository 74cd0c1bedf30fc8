// A device folder for a fuzz process, removed at exit, and the helper that stores each input as a file in it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace fuzz_support {

// The folder's name, made in place by mkdtemp; plain storage, so that it is still there when the
// folder is removed at exit.
inline char* device_folder()
{
    static char folder[] = "/tmp/wavorium-fuzz-XXXXXX";
    return folder;
}

inline void remove_device_folder()
{
    std::error_code ignored;
    std::filesystem::remove_all(device_folder(), ignored);
}

struct FuzzDevice {
    std::string root;
    FuzzDevice()
    {
        const char* made = mkdtemp(device_folder());
        if (!made) {
            std::perror("wavorium fuzz: no device folder");
            std::abort();
        }
        root = made;
        std::atexit(remove_device_folder);
        setenv("WAVORIUM_DEVICE", root.c_str(), 1);
        setenv("WAVORIUM_AUDIO", "null", 1);
    }
    // Writes the bytes to the device file of that name; false when it cannot.
    bool store(const std::string& name, const uint8_t* data, size_t size) const
    {
        FILE* f = std::fopen((root + "/" + name).c_str(), "wb");
        if (!f)
            return false;
        std::fwrite(data, 1, size, f);
        std::fclose(f);
        return true;
    }
};

// The process's device, made at the first call.
inline const FuzzDevice& device()
{
    static FuzzDevice d;
    return d;
}

} // namespace fuzz_support
