// Kernel calls: time records and their validation, the tick count, system queries, modules, processes.
#include "core_test_support.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

uint64_t units(const FILETIME& ft)
{
    // The high half is widened before the shift; shifting a 32-bit value by 32 would be undefined.
    return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// The inverse of units. The low half comes first in FILETIME, and the narrowing cast keeps just
// the low 32 bits.
FILETIME filetime(uint64_t v)
{
    return FILETIME { DWORD(v), DWORD(v >> 32) };
}

// wDayOfWeek stays 0 whatever the date, which the day-of-week test relies on.
SYSTEMTIME make_time(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    SYSTEMTIME st = {};
    st.wYear = WORD(y);
    st.wMonth = WORD(mo);
    st.wDay = WORD(d);
    st.wHour = WORD(h);
    st.wMinute = WORD(mi);
    st.wSecond = WORD(s);
    st.wMilliseconds = WORD(ms);
    return st;
}

} // namespace

TEST(KernelTime, SystemTimeToFileTimeKnownValues)
{
    // FILETIME counts steps of 100 ns from 1 January 1601, hence the 0. The year 1970 is 134774
    // days later: 11644473600 seconds times 10000000. The third case ends in 9990000, its 999 ms.
    struct Case {
        SYSTEMTIME st;
        uint64_t units;
    } cases[] = {
        { make_time(1601, 1, 1), 0 },
        { make_time(1970, 1, 1), 116444736000000000ull },
        { make_time(2000, 2, 29, 23, 59, 59, 999), 125963423999990000ull },
        { make_time(2008, 3, 5, 14, 7, 9, 500), 128491996295000000ull },
    };
    for (const Case& c : cases) {
        FILETIME ft;
        ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft)) << c.st.wYear;
        EXPECT_EQ(units(ft), c.units) << c.st.wYear;
        SYSTEMTIME back;
        // A millisecond is 10000 units, so converting back must lose nothing.
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
        EXPECT_EQ(back.wYear, c.st.wYear);
        EXPECT_EQ(back.wMonth, c.st.wMonth);
        EXPECT_EQ(back.wDay, c.st.wDay);
        EXPECT_EQ(back.wHour, c.st.wHour);
        EXPECT_EQ(back.wMinute, c.st.wMinute);
        EXPECT_EQ(back.wSecond, c.st.wSecond);
        EXPECT_EQ(back.wMilliseconds, c.st.wMilliseconds);
    }
}

TEST(KernelTime, DayOfWeekIsComputed)
{
    // The input says 0 for the day of the week each time, so the 1, 4 and 3 that come back must
    // have been worked out from the date.
    struct Case {
        SYSTEMTIME st;
        WORD day_of_week;
    } cases[] = {
        { make_time(1601, 1, 1), 1 }, // Monday
        { make_time(1970, 1, 1), 4 }, // Thursday
        { make_time(2008, 3, 5), 3 }, // Wednesday
        { make_time(2026, 12, 20), 0 }, // Sunday
    };
    for (const Case& c : cases) {
        FILETIME ft;
        SYSTEMTIME back;
        ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
        EXPECT_EQ(back.wDayOfWeek, c.day_of_week) << c.st.wYear;
    }
}

TEST(KernelTime, SystemTimeToFileTimeRefusesFieldsOutOfRange)
{
    // Each entry breaks one limit. 1900 divides by 100 but not by 400, so it has no 29 February;
    // 1600 lies before the first year and 30828 after the last.
    const SYSTEMTIME refused[] = {
        make_time(2008, 0, 1),
        make_time(2008, 13, 1),
        make_time(2008, 1, 0),
        make_time(2008, 4, 31),
        make_time(1900, 2, 29), // not a leap year
        make_time(2007, 2, 29),
        make_time(2008, 1, 1, 24),
        make_time(2008, 1, 1, 0, 60),
        make_time(2008, 1, 1, 0, 0, 60),
        make_time(2008, 1, 1, 0, 0, 0, 1000),
        make_time(1600, 12, 31),
        make_time(30828, 1, 1),
    };
    for (const SYSTEMTIME& st : refused) {
        FILETIME ft = { 123, 456 };
        // Cleared in each round so that an error left by the previous entry cannot pass for this
        // one.
        SetLastError(0);
        EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << st.wYear << "-" << st.wMonth << "-" << st.wDay;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    }
    SYSTEMTIME leap = make_time(2004, 2, 29);
    FILETIME ft;
    EXPECT_TRUE(SystemTimeToFileTime(&leap, &ft));
    // The last moment accepted, one millisecond before the refused 30828.
    SYSTEMTIME last = make_time(30827, 12, 31, 23, 59, 59, 999);
    EXPECT_TRUE(SystemTimeToFileTime(&last, &ft));
}

TEST(KernelTime, FileTimeToSystemTimeRefusesTheTopBit)
{
    SYSTEMTIME st;
    FILETIME top = filetime(0x8000000000000000ull);
    EXPECT_FALSE(FileTimeToSystemTime(&top, &st));
    // The largest value with a clear top bit falls in 30828, so this direction reaches a little
    // further than SystemTimeToFileTime, which stops at 30827.
    FILETIME largest = filetime(0x7FFFFFFFFFFFFFFFull);
    ASSERT_TRUE(FileTimeToSystemTime(&largest, &st));
    EXPECT_EQ(st.wYear, 30828);
}

TEST(KernelTime, LocalAndUniversalTimesRoundTrip)
{
    FILETIME utc = filetime(128491996295000000ull), local, back;
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
    EXPECT_EQ(units(back), units(utc));

    SYSTEMTIME now_local, now_utc;
    // The two clocks are read one after the other, so they agree only roughly once the local time
    // is converted to UTC.
    GetLocalTime(&now_local);
    GetSystemTime(&now_utc);
    FILETIME a, b;
    ASSERT_TRUE(SystemTimeToFileTime(&now_local, &a));
    ASSERT_TRUE(SystemTimeToFileTime(&now_utc, &b));
    FILETIME a_as_utc;
    ASSERT_TRUE(LocalFileTimeToFileTime(&a, &a_as_utc));
    // Signed, because either reading may be the larger. 50000000 units of 100 ns are 5 s.
    int64_t difference = int64_t(units(a_as_utc)) - int64_t(units(b));
    EXPECT_LT(std::llabs(difference), 50000000ll); // within 5 s
}

TEST(KernelTime, CompareFileTimeUsesAllSixtyFourBits)
{
    // The earlier time has the larger low half, so comparing the low halves first would give the
    // wrong order.
    FILETIME low = filetime(0x00000001FFFFFFFFull), high = filetime(0x0000000200000000ull);
    EXPECT_EQ(CompareFileTime(&low, &high), -1);
    EXPECT_EQ(CompareFileTime(&high, &low), 1);
    EXPECT_EQ(CompareFileTime(&low, &low), 0);
}

TEST(KernelTime, TickCountIsMonotonic)
{
    DWORD a = GetTickCount();
    Sleep(20);
    DWORD b = GetTickCount();
    // The unsigned difference stays right even if the count wraps between the readings. The bound
    // of 15 leaves a little slack below the 20 ms slept.
    EXPECT_GE(DWORD(b - a), 15u);
    EXPECT_LT(DWORD(b - a), 5000u);
}

TEST(KernelTime, TickOffsetCrossesTheWrap)
{
    // The peer starts 1.0 s before the 32-bit wrap and watches it pass.
    DWORD now = GetTickCount();
    // Added to the current count, this gives 2^32 - 1000. With now at 5000 the offset is
    // 4294961296, and the count starts near 0xFFFFFC18.
    std::string offset = std::to_string(uint64_t(0x100000000ull) - 1000 - now);
    ::setenv("WAVORIUM_TICK_OFFSET", offset.c_str(), 1);
    // The variable has to be set before the peer starts and is removed afterwards, so later peers
    // count normally. The peer makes the checks itself and reports success as 0.
    long code = core_test::run_peer(u"tick");
    ::unsetenv("WAVORIUM_TICK_OFFSET");
    EXPECT_EQ(code, 0);
}

TEST(KernelSystem, MemoryStatusFitsThirtyTwoBits)
{
    MEMORYSTATUS status = {};
    GlobalMemoryStatus(&status);
    // The structure went in zeroed, so the length was filled in by the call.
    EXPECT_EQ(status.dwLength, sizeof(MEMORYSTATUS));
    EXPECT_GT(status.dwTotalPhys, 0u);
    EXPECT_GT(status.dwAvailPhys, 0u);
    EXPECT_LE(status.dwAvailPhys, status.dwTotalPhys);
    // The total has to fit a 32-bit field however much memory the host has.
    EXPECT_LE(status.dwTotalPhys, 0xFFFFFFFFull);
    EXPECT_LE(status.dwMemoryLoad, 100u);
}

TEST(KernelSystem, SystemInfoAndVersion)
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    EXPECT_GE(info.dwPageSize, 4096u);
    EXPECT_GE(info.dwNumberOfProcessors, 1u);

    OSVERSIONINFOW version = {};
    EXPECT_FALSE(GetVersionExW(&version)); // the size must be filled in
    version.dwOSVersionInfoSize = sizeof version;
    ASSERT_TRUE(GetVersionExW(&version));
    EXPECT_EQ(version.dwMajorVersion, 4u);
    EXPECT_EQ(version.dwPlatformId, DWORD(VER_PLATFORM_WIN32_CE));
}

TEST(KernelSystem, SystemParameters)
{
    WCHAR oem[64];
    // The size is given in bytes, not characters: 128 here, while the 8 bytes of tiny below are
    // too few for the name.
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETOEMINFO, sizeof oem, oem, 0));
    EXPECT_EQ(std::u16string(oem), u"Wavorium Linux Device");
    WCHAR tiny[4];
    EXPECT_FALSE(SystemParametersInfoW(SPI_GETOEMINFO, sizeof tiny, tiny, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));

    RECT work;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(work.left, 0);
    EXPECT_EQ(work.top, 26);
    EXPECT_EQ(work.right, 240);
    // The screen is 320 high with 26 taken at the top and at the bottom, which leaves 268 rows.
    EXPECT_EQ(work.bottom, 320 - 26);

    EXPECT_FALSE(SystemParametersInfoW(0x7777, 0, nullptr, 0));
}

TEST(KernelModules, CoreDllAnswersOnlyTheDisplayQuery)
{
    HMODULE core = LoadLibraryW(u"coredll.dll");
    ASSERT_NE(core, nullptr);
    // Module names ignore case, and a second load gives the same handle.
    EXPECT_EQ(LoadLibraryW(u"COREDLL.DLL"), core);
    EXPECT_EQ(GetProcAddressW(core, u"AllKeys"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
    EXPECT_EQ(GetProcAddressW(core, u"SetKMode"), nullptr);
    auto change = reinterpret_cast<ChangeDisplaySettingsExProc>(
        reinterpret_cast<void (*)()>(GetProcAddressW(core, u"ChangeDisplaySettingsEx")));
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddressA(core, "ChangeDisplaySettingsEx")),
        reinterpret_cast<void*>(change));

    DEVMODEW mode = {};
    mode.dmSize = 192;
    mode.dmFields = DM_DISPLAYORIENTATION;
    // 77 is no orientation, so finding DMDO_0 afterwards shows that the call wrote the current
    // one. CDS_TEST asks without changing the display.
    mode.dmDisplayOrientation = 77;
    EXPECT_EQ(change(nullptr, &mode, nullptr, CDS_TEST, nullptr), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(mode.dmDisplayOrientation, DWORD(DMDO_0)); // the default profile is portrait
    DEVMODEW small = mode;
    // A structure size too small for the fields is refused.
    small.dmSize = 100;
    EXPECT_EQ(change(nullptr, &small, nullptr, CDS_TEST, nullptr), DISP_CHANGE_BADPARAM);
    EXPECT_TRUE(FreeLibrary(core));
}

TEST(KernelModules, DeviceLibrariesLoadFromTheirDevicePath)
{
    // The platform library itself, placed in the device under a device name.
    ASSERT_NE(GetFileAttributesW(u"\\Windows"), INVALID_FILE_ATTRIBUTES); // the device is seeded
    std::string link = test_support::temp_device_root() + "/Windows/platform.dll";
    std::filesystem::create_symlink(
        std::string(WAVORIUM_BINARY_DIR) + "/platform/libwavorium_platform.so", link);
    // The spelling differs from the link's, so the lookup has to ignore case in both the folder
    // and the file name.
    HMODULE library = LoadLibraryW(u"\\windows\\PLATFORM.DLL");
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(LoadLibraryW(u"platform.dll"), library); // a bare name is looked up in \Windows
    // The link leads to the library this test already uses, so the loader gives back the same copy
    // and the addresses agree.
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddressW(library, u"GetTickCount")),
        reinterpret_cast<void*>(&GetTickCount));
    EXPECT_EQ(GetProcAddressW(library, MAKEINTRESOURCEW(240)), nullptr); // no ordinal_240 there
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
    WCHAR name[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(library, name, MAX_PATH), 0u);
    // The name is the path as first asked for, not the spelling on disk.
    EXPECT_EQ(std::u16string(name), u"\\windows\\PLATFORM.DLL");
    // The two loads above each took a reference, so two frees succeed and the third fails.
    EXPECT_TRUE(FreeLibrary(library));
    EXPECT_TRUE(FreeLibrary(library));
    EXPECT_FALSE(FreeLibrary(library));

    EXPECT_EQ(LoadLibraryW(u"\\Windows\\missing.dll"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
}

TEST(KernelModules, ProgramPathOfABuildTreeProgram)
{
    WCHAR name[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, name, MAX_PATH);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(std::u16string(name), u"\\Program Files\\Tesmar\\Wavorium\\test_platform.exe");
    // A buffer too small gets a cut, terminated text and its own size as the result.
    WCHAR small[8];
    // Eight characters hold seven of the path and the terminator.
    EXPECT_EQ(GetModuleFileNameW(nullptr, small, 8), 8u);
    EXPECT_EQ(std::u16string(small), u"\\Progra");
}

TEST(KernelProcess, DeviceProgramGetsItsCommandLineAsOneArgument)
{
    // The quotes, the $(...) and the * would all change if a shell or an argument splitter touched
    // the line. It has to reach the peer unaltered.
    std::u16string line = u"args 7 \"quoted words\" ; $(no shell) *";
    long code = core_test::run_peer(line);
    EXPECT_EQ(code, 7);
    std::string report = core_test::read_device_file(u"\\Temp\\args.txt");
    std::string expected = "2\nargs 7 \"quoted words\" ; $(no shell) *\n\\Temp\\peer.exe\n" +
        [] { return std::filesystem::canonical(test_support::temp_device_root()).string(); }();
    EXPECT_EQ(report, expected);
}

TEST(KernelProcess, ExitCodeAndNoZombie)
{
    DWORD pid = 0;
    HANDLE process = core_test::start_peer(u"args 3", &pid);
    ASSERT_NE(process, nullptr);
    // The exit code is final only once the process has ended, so the wait comes first.
    ASSERT_TRUE(core_test::wait_for_exit(process, 20000));
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(process, &code));
    EXPECT_EQ(code, 3u);
    // Reaped: no zombie entry is left behind.
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid)));
    EXPECT_TRUE(CloseHandle(process));
    // After CloseHandle the handle must be refused, even though the process once had an exit code.
    EXPECT_FALSE(GetExitCodeProcess(process, &code));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST(KernelProcess, TerminateGivesTheRequestedCode)
{
    HANDLE process = core_test::start_peer(u"sleep");
    ASSERT_NE(process, nullptr);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(process, &code));
    EXPECT_EQ(code, DWORD(STILL_ACTIVE));
    // A wait that runs out of time returns false and leaves the process running.
    EXPECT_FALSE(core_test::wait_for_exit(process, 50));
    ASSERT_TRUE(TerminateProcess(process, 42));
    // Termination may take a moment, so the code is read only after the exit has been seen.
    ASSERT_TRUE(core_test::wait_for_exit(process, 20000));
    ASSERT_TRUE(GetExitCodeProcess(process, &code));
    EXPECT_EQ(code, 42u);
    CloseHandle(process);
}

TEST(KernelProcess, AProgramInheritsOnlyTheStandardStreams)
{
    // A descriptor opened without close-on-exec, as a shell script's lock or a test runner's log is.
    int held = ::open("/dev/null", O_RDONLY);
    // At least 3, so the descriptor is not one of the standard streams the child may keep.
    ASSERT_GE(held, 3);
    // The descriptor stays open during the whole run, so a child that inherited it would have it.
    // The peer reports what it finds through its exit code, and 0 means nothing extra.
    long open_in_child = core_test::run_peer(u"fds");
    ::close(held);
    EXPECT_EQ(open_in_child, 0);
}

TEST(KernelProcess, RefusesWhatIsNotADeviceProgram)
{
    core_test::write_device_file(u"\\Temp\\script.exe", "#!/bin/sh\necho hi\n");
    // A missing file and a missing folder give different errors, and a shell script is no device
    // program although the host could run it. The path with \.. must not climb out of the device
    // root to the host's own shell.
    struct Case {
        const char16_t* image;
        DWORD error;
    } cases[] = {
        { u"\\Temp\\missing.exe", ERROR_FILE_NOT_FOUND },
        { u"\\No Folder\\a.exe", ERROR_PATH_NOT_FOUND },
        { u"\\Temp\\script.exe", ERROR_BAD_EXE_FORMAT },
        { u"\\..\\bin\\sh", ERROR_PATH_NOT_FOUND },
    };
    for (const Case& c : cases) {
        PROCESS_INFORMATION pi = {};
        EXPECT_FALSE(
            CreateProcessW(c.image, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
        EXPECT_EQ(GetLastError(), c.error);
    }
}
