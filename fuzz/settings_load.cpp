// Fuzz target: a file read as the settings file and written back.
#include "document/settings.h"

#include "fuzz_device.h"
#include "win/com.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::device();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzz_support::device().store("Wavorium.xml", data, size))
        return 0;
    Settings settings;
    settings.load(u"\\Wavorium.xml");
    settings.save(u"\\copy.xml");
    return 0;
}
