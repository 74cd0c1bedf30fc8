// A device folder for a fuzz process and the helper that stores each input as a file in it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace fuzz_support {

struct FuzzDevice {
    std::string root;
    FuzzDevice()
    {
        char pattern[] = "/tmp/wavorium-fuzz-XXXXXX";
        root = mkdtemp(pattern);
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

inline const FuzzDevice& device()
{
    static FuzzDevice d;
    return d;
}

} // namespace fuzz_support
