// Libraries' load entries: LoadLibraryW calls a library's own DllMain once, and a FALSE fails the load.
#include "temp_device.h"
#include "win/files.h"
#include "win/kernel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

// The built test library under a device path of \Windows.
std::u16string place_in_device(const std::string& file)
{
    std::filesystem::path to = test_support::temp_device_root() + "/Windows/" + file;
    GetFileAttributesW(u"\\Windows"); // seeds the device
    // Never over a copy already there: this process may have it mapped.
    std::filesystem::copy_file(
        std::string(WAVORIUM_TEST_LIBRARIES) + "/" + file, to, std::filesystem::copy_options::skip_existing);
    return u"\\Windows\\" + std::u16string(file.begin(), file.end());
}

using CallsEntry = int (*)(HANDLE*, DWORD*);

int calls_of(HMODULE library, HANDLE& module, DWORD& reason)
{
    FARPROC entry = GetProcAddressA(library, "load_entry_calls");
    CallsEntry calls = nullptr;
    std::memcpy(&calls, &entry, sizeof calls);
    return calls ? calls(&module, &reason) : -1;
}

TEST(LoadEntry, FirstLoadCallsItWithTheModuleAndAttach)
{
    HMODULE library = LoadLibraryW(place_in_device("load_entry_true.dll").c_str());
    ASSERT_NE(library, nullptr);
    HANDLE module = nullptr;
    DWORD reason = 0;
    EXPECT_EQ(calls_of(library, module, reason), 1);
    EXPECT_EQ(module, reinterpret_cast<HANDLE>(library));
    EXPECT_EQ(reason, DWORD(DLL_PROCESS_ATTACH));

    EXPECT_EQ(LoadLibraryW(u"\\Windows\\load_entry_true.dll"), library);
    EXPECT_EQ(calls_of(library, module, reason), 1) << "a second load of a loaded library calls nothing";
    EXPECT_TRUE(FreeLibrary(library));
    EXPECT_TRUE(FreeLibrary(library));
}

TEST(LoadEntry, FalseFailsTheLoad)
{
    std::u16string path = place_in_device("load_entry_false.dll");
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(path.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DLL_INIT_FAILED));
    EXPECT_EQ(GetModuleHandleW(u"load_entry_false.dll"), nullptr) << "a refused library is not loaded";
    EXPECT_EQ(LoadLibraryW(path.c_str()), nullptr) << "and is asked again on the next load";
}

TEST(LoadEntry, AnEntryOfALibraryItDependsOnIsNotItsOwn)
{
    place_in_device("load_entry_dependency.dll");
    HMODULE library = LoadLibraryW(place_in_device("no_load_entry.dll").c_str());
    ASSERT_NE(library, nullptr);
    HANDLE module = nullptr;
    DWORD reason = 0;
    // The dependency's entry is reached through the library's scope, yet was not called for it.
    EXPECT_EQ(calls_of(library, module, reason), 0);
}

} // namespace
