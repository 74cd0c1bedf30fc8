// Fuzz target: a file read as a plain Log playlist and written back, and through the opener.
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
    if (!fuzz_support::device().store("list.log", data, size))
        return 0;
    PlaylistFileLog list(u"\\list.log");
    if (list.is_valid())
        list.save(u"\\copy.log");
    delete_playlist(load_playlist(u"\\list.log"));
    return 0;
}
