// A device library without DllMain that links one that has it: its load calls no entry.
#include "win/types.h"

extern "C" int load_entry_calls(HANDLE* module, DWORD* reason);

extern "C" __attribute__((visibility("default"))) int no_load_entry_calls()
{
    HANDLE module = nullptr;
    DWORD reason = 0;
    return load_entry_calls(&module, &reason);
}
