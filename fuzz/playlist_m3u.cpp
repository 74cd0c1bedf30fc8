// Fuzz target: a file read as an M3U playlist, its items walked and written back.
#include "document/playlist.h"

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
    if (!fuzz_support::device().store("list.m3u", data, size))
        return 0;
    PlaylistFileM3U list(u"\\list.m3u");
    double total = 0;
    for (const PlaylistItem& item : list.items())
        total += item.length + static_cast<double>(item.path.size());
    if (list.is_valid())
        list.save(u"\\copy.m3u");
    (void)total;
    return 0;
}
