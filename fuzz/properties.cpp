// Fuzz target: a language file loaded into a Properties dictionary and looked up.
#include "foundation/properties.h"

#include "fuzz_device.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A device of its own in the temporary folder, so the fuzzer never touches a user's device.
    fuzz_support::device();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzz_support::device().store("input.lng", data, size))
        return 0;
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
