// A device library whose DllMain keeps what it was called with and answers as it was built to
// (LOAD_ENTRY_ANSWER), for the tests of LoadLibraryW.
#include "win/kernel.h"

namespace {
int g_calls = 0;
HANDLE g_module = nullptr;
DWORD g_reason = 0xFFFFFFFF;
} // namespace

extern "C" __attribute__((visibility("default"))) BOOL DllMain(HANDLE module, DWORD reason, LPVOID)
{
    ++g_calls;
    g_module = module;
    g_reason = reason;
    return LOAD_ENTRY_ANSWER;
}

extern "C" __attribute__((visibility("default"))) int load_entry_calls(HANDLE* module, DWORD* reason)
{
    *module = g_module;
    *reason = g_reason;
    return g_calls;
}
