// System queries: memory status, processor and version records, system parameters, display mode.
#include "kernel/system.h"
#include "core/device.h"
#include "core/host_text.h"
#include "core/kernel_object.h"
#include "core/screen_profile.h"
#include "win/kernel.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace platform {

namespace {

// Caps a byte count at 0xFFFFFFFF for the 32-bit fields of the memory record. 6 GiB is thus told
// as 4294967295, not as the 2147483648 that dropping the high bits would leave.
SIZE_T clamp32(unsigned long long value)
{
    return SIZE_T(std::min<unsigned long long>(value, 0xFFFFFFFFull));
}

} // namespace

LONG change_display_settings_ex(LPCWSTR, LPDEVMODEW mode, HWND, DWORD flags, LPVOID)
{
    // The record must reach at least to the end of dmDisplayOrientation, the last field read or
    // written here, so a shorter one is refused before that field is touched. The caller has to
    // fill in dmSize first.
    constexpr size_t needed = offsetof(DEVMODEW, dmDisplayOrientation) + sizeof(DWORD);
    if (!mode || mode->dmSize < needed)
        return DISP_CHANGE_BADPARAM;
    DWORD current = screen_profile().landscape() ? DMDO_90 : DMDO_0;
    // A test succeeds whatever orientation the caller put in. The answer is the field itself,
    // which is overwritten only when dmFields names it.
    if (flags & CDS_TEST) {
        if (mode->dmFields & DM_DISPLAYORIENTATION)
            mode->dmDisplayOrientation = current;
        return DISP_CHANGE_SUCCESSFUL;
    }
    // The screen keeps its profile: only a request for the present orientation succeeds.
    if ((mode->dmFields & DM_DISPLAYORIENTATION) && mode->dmDisplayOrientation != current)
        return DISP_CHANGE_BADMODE;
    // Also reached by a request that does not name the orientation: its other fields are accepted
    // without any effect.
    return DISP_CHANGE_SUCCESSFUL;
}

} // namespace platform

using namespace platform;

void GlobalMemoryStatus(LPMEMORYSTATUS buffer)
{
    if (!buffer)
        return;
    unsigned long long total = 0, available = 0, swap_total = 0, swap_free = 0;
    // Set once MemAvailable is read. From then on a MemFree line is ignored, so the better
    // estimate wins in whichever order the two lines come.
    bool have_available = false;
    if (FILE* f = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            unsigned long long kb;
            if (std::sscanf(line, "MemTotal: %llu kB", &kb) == 1)
                total = kb * 1024;
            else if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
                available = kb * 1024;
                have_available = true;
            } else if (!have_available && std::sscanf(line, "MemFree: %llu kB", &kb) == 1)
                available = kb * 1024;
            else if (std::sscanf(line, "SwapTotal: %llu kB", &kb) == 1)
                swap_total = kb * 1024;
            else if (std::sscanf(line, "SwapFree: %llu kB", &kb) == 1)
                swap_free = kb * 1024;
        }
        std::fclose(f);
    }
    // Reached when /proc/meminfo cannot be opened or gives no MemTotal. Both physical figures are
    // then taken from page counts, and a failed sysconf (-1) counts as 0.
    if (total == 0) {
        long pages = ::sysconf(_SC_PHYS_PAGES), avail = ::sysconf(_SC_AVPHYS_PAGES),
             page = ::sysconf(_SC_PAGESIZE);
        total = pages > 0 && page > 0 ? (unsigned long long)pages * page : 0;
        available = avail > 0 && page > 0 ? (unsigned long long)avail * page : 0;
    }
    // Available must not exceed total: the load below is an unsigned subtraction and would wrap if
    // the share went over 100.
    available = std::min(available, total);
    buffer->dwLength = sizeof(MEMORYSTATUS);
    // Worked out from the uncapped values, so it stays right above 4 GiB: 2 GiB available of 8 GiB
    // gives 100 - 25 = 75. The division rounds the free share down, so the load rounds up. A total
    // of 0 gives 0 and avoids dividing by zero.
    buffer->dwMemoryLoad = total ? DWORD(100 - available * 100 / total) : 0;
    buffer->dwTotalPhys = clamp32(total);
    buffer->dwAvailPhys = clamp32(available);
    buffer->dwTotalPageFile = clamp32(swap_total);
    buffer->dwAvailPageFile = clamp32(swap_free);
    buffer->dwTotalVirtual = 0x7FFE0000u;
    // Free address space is told as the available physical memory, bounded by the total given in
    // the line before.
    buffer->dwAvailVirtual = clamp32(std::min<unsigned long long>(available, 0x7FFE0000u));
}

void GetSystemInfo(LPSYSTEM_INFO info)
{
    if (!info)
        return;
    std::memset(info, 0, sizeof *info);
    long page = ::sysconf(_SC_PAGESIZE);
    long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM;
    info->dwPageSize = page > 0 ? DWORD(page) : 4096;
    info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(uintptr_t(0x10000));
    info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(uintptr_t(0x7FFEFFFF));
    // At most 32 processors are reported, because the mask below has one bit for each. A failed
    // query counts as one processor.
    info->dwNumberOfProcessors = processors > 0 ? DWORD(std::min(processors, 32L)) : 1;
    // Sets the lowest bits, one for each processor: 4 gives (1 << 4) - 1 = 0xF. 32 is handled
    // apart, since shifting a 32-bit value by 32 is undefined.
    info->dwActiveProcessorMask
        = info->dwNumberOfProcessors >= 32 ? 0xFFFFFFFFu : ((DWORD_PTR(1) << info->dwNumberOfProcessors) - 1);
    info->dwProcessorType = PROCESSOR_STRONGARM;
    info->dwAllocationGranularity = 0x10000;
    info->wProcessorLevel = 4;
    info->wProcessorRevision = 0;
}

BOOL GetVersionExW(LPOSVERSIONINFOW info)
{
    // The caller must set dwOSVersionInfoSize before the call. A larger record is accepted, but
    // only the fields of the basic one are filled.
    if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOW)) {
        set_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->dwMajorVersion = 4;
    info->dwMinorVersion = 21;
    info->dwBuildNumber = 1088;
    info->dwPlatformId = VER_PLATFORM_WIN32_CE;
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    return TRUE;
}

namespace {

// Copies a text with its terminator into the caller's buffer, or copies nothing and sets the last
// error.
BOOL copy_parameter_text(std::u16string_view text, UINT bytes, LPVOID param)
{
    if (!param) {
        set_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The size is in bytes and must cover the terminator: "PocketPC" has 8 characters and needs (8
    // + 1) * 2 = 18 bytes.
    if (bytes < (text.size() + 1) * sizeof(char16_t)) {
        set_error(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto* out = static_cast<char16_t*>(param);
    std::memcpy(out, text.data(), text.size() * sizeof(char16_t));
    out[text.size()] = 0;
    return TRUE;
}

} // namespace

namespace {

// Atomic because any thread may reset the timer while another reads the count. It wraps to 0 after
// 0xFFFFFFFF, so compare two readings for difference, not for size.
std::atomic<DWORD> g_idle_timer_resets { 0 };

} // namespace

void SystemIdleTimerReset()
{
    g_idle_timer_resets.fetch_add(1);
}

DWORD platform_idle_timer_resets()
{
    return g_idle_timer_resets.load();
}

BOOL SystemParametersInfoW(UINT action, UINT ui_param, LPVOID param, UINT)
{
    switch (action) {
    case SPI_GETOEMINFO:
        return copy_parameter_text(from_utf8(device_settings().oem_info), ui_param, param);
    case SPI_GETPLATFORMTYPE:
        return copy_parameter_text(u"PocketPC", ui_param, param);
    // Here param must point to a RECT; ui_param is not looked at.
    case SPI_GETWORKAREA: {
        if (!param) {
            set_error(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // One bar height is taken off at the top and one at the bottom. A 240 x 320 screen with a
        // bar of 20 would give left 0, top 20, right 240, bottom 300.
        const ScreenProfile& screen = screen_profile();
        *static_cast<RECT*>(param)
            = RECT { 0, screen.bar_height, screen.width, screen.height - screen.bar_height };
        return TRUE;
    }
    default:
        set_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
}
