// Fuzz target: the walk over the stored entries of an archive, reading and skipping in each.
#include "foundation/zip_reader.h"

#include "fuzz_device.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A device of its own in the temporary folder, so the fuzzer never touches a user's device.
    fuzz_support::device();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzz_support::device().store("input.zip", data, size))
        return 0;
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
