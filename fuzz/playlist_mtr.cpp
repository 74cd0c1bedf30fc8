// Fuzz target: a file read as a multitracker log playlist and written back.
#include "document/playlist_xml.h"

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
    if (!fuzz_support::device().store("list.mtr", data, size))
        return 0;
    PlaylistFileMultitracker list(u"\\list.mtr");
    if (list.is_valid())
        list.save(u"\\copy.mtr");
    return 0;
}
