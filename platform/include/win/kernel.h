// Kernel services: handles, last error, processes, modules, time, memory and system queries.
#pragma once
#include "win/types.h"

WINBASEAPI DWORD GetLastError();
WINBASEAPI void SetLastError(DWORD error);
// Closes any kernel handle (file, find handle, event, mutex, thread, process, file mapping).
WINBASEAPI BOOL CloseHandle(HANDLE handle);

// ---- Modules ---------------------------------------------------------------------------------

#ifndef MAKEINTRESOURCEW
#define MAKEINTRESOURCEW(i) ((LPWSTR)(ULONG_PTR)((WORD)(i)))
#endif
#ifndef MAKEINTRESOURCE
#define MAKEINTRESOURCE MAKEINTRESOURCEW
#endif
#ifndef IS_INTRESOURCE
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)
#endif

// The device path of a module's file; a null module is the running program. Returns the number
// of characters copied without the terminator; a result equal to size means the text was cut.
WINBASEAPI DWORD GetModuleFileNameW(HMODULE module, LPWSTR file_name, DWORD size);
// The running program's module handle for a null name; null (ERROR_MOD_NOT_FOUND) otherwise
// unless the library is loaded.
WINBASEAPI HMODULE GetModuleHandleW(LPCWSTR module_name);
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

#ifndef ERROR_DLL_INIT_FAILED
#define ERROR_DLL_INIT_FAILED 1114L
#endif

// A library's load entry, exported by the name "DllMain".
typedef BOOL(WINAPI* PDLLMAIN)(HANDLE module, DWORD reason, LPVOID reserved);

// Loads a library by device path ("\Program Files\x\a.dll"); "coredll.dll" is the system's own
// module. The library stays in memory for the life of the process. When the library exports
// DllMain, the first load calls it with DLL_PROCESS_ATTACH; an answer of FALSE fails the load
// (null, ERROR_DLL_INIT_FAILED).
WINBASEAPI HMODULE LoadLibraryW(LPCWSTR file_name);
WINBASEAPI BOOL FreeLibrary(HMODULE module);
// An exported entry by name, or by ordinal when the name is MAKEINTRESOURCE(n).
WINBASEAPI FARPROC GetProcAddressW(HMODULE module, LPCWSTR proc_name);
WINBASEAPI FARPROC GetProcAddressA(HMODULE module, LPCSTR proc_name);
#define GetProcAddress GetProcAddressW

// ---- Processes -------------------------------------------------------------------------------

#ifndef ERROR_BAD_EXE_FORMAT
#define ERROR_BAD_EXE_FORMAT 193L
#endif

#define STILL_ACTIVE 259L
#define CREATE_SUSPENDED 0x00000004
#define CREATE_NEW_CONSOLE 0x00000010
#define NORMAL_PRIORITY_CLASS 0x00000020

struct STARTUPINFOW {
    DWORD cb;
    LPWSTR lpReserved;
    LPWSTR lpDesktop;
    LPWSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};
typedef STARTUPINFOW* LPSTARTUPINFOW;

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};
typedef PROCESS_INFORMATION* LPPROCESS_INFORMATION;

// Starts a device program. image_name is its device path (or null: the first word of
// command_line, quoted or not, names it); command_line is handed to the program whole.
// The process and thread handles in the record are kernel handles the caller closes.
WINBASEAPI BOOL CreateProcessW(LPCWSTR image_name, LPWSTR command_line,
    LPSECURITY_ATTRIBUTES process_attributes, LPSECURITY_ATTRIBUTES thread_attributes, BOOL inherit_handles,
    DWORD creation_flags, LPVOID environment, LPCWSTR current_directory, LPSTARTUPINFOW startup_info,
    LPPROCESS_INFORMATION process_information);
// STILL_ACTIVE while the process runs, else its exit code.
WINBASEAPI BOOL GetExitCodeProcess(HANDLE process, LPDWORD exit_code);
// Ends a started process; returns once it is gone.
WINBASEAPI BOOL TerminateProcess(HANDLE process, UINT exit_code);
WINBASEAPI DWORD GetCurrentProcessId();

// ---- Time ------------------------------------------------------------------------------------

// Milliseconds since the device started, as 32 bits (wraps after 49.7 days).
WINBASEAPI DWORD GetTickCount();
WINBASEAPI void Sleep(DWORD milliseconds);
WINBASEAPI void GetLocalTime(LPSYSTEMTIME system_time);
WINBASEAPI void GetSystemTime(LPSYSTEMTIME system_time);
// Fails (ERROR_INVALID_PARAMETER) for a field out of range; the day of the week is ignored.
WINBASEAPI BOOL SystemTimeToFileTime(const SYSTEMTIME* system_time, LPFILETIME file_time);
// Fails (ERROR_INVALID_PARAMETER) for a value with its top bit set.
WINBASEAPI BOOL FileTimeToSystemTime(const FILETIME* file_time, LPSYSTEMTIME system_time);
WINBASEAPI BOOL FileTimeToLocalFileTime(const FILETIME* file_time, LPFILETIME local_file_time);
WINBASEAPI BOOL LocalFileTimeToFileTime(const FILETIME* local_file_time, LPFILETIME file_time);
// -1, 0 or 1.
WINBASEAPI LONG CompareFileTime(const FILETIME* a, const FILETIME* b);

// ---- Memory and system -----------------------------------------------------------------------

struct MEMORYSTATUS {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    SIZE_T dwTotalPhys;
    SIZE_T dwAvailPhys;
    SIZE_T dwTotalPageFile;
    SIZE_T dwAvailPageFile;
    SIZE_T dwTotalVirtual;
    SIZE_T dwAvailVirtual;
};
typedef MEMORYSTATUS* LPMEMORYSTATUS;

// Amounts are clamped to 32 bits, as a 32-bit device reports them.
WINBASEAPI void GlobalMemoryStatus(LPMEMORYSTATUS buffer);

#define PROCESSOR_ARCHITECTURE_ARM 5
#define PROCESSOR_STRONGARM 2577
#define PROCESSOR_ARM720 1824

struct SYSTEM_INFO {
    union {
        DWORD dwOemId;
        struct {
            WORD wProcessorArchitecture;
            WORD wReserved;
        };
    };
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};
typedef SYSTEM_INFO* LPSYSTEM_INFO;

WINBASEAPI void GetSystemInfo(LPSYSTEM_INFO system_info);

#define VER_PLATFORM_WIN32_CE 3

struct OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
};
typedef OSVERSIONINFOW* LPOSVERSIONINFOW;
typedef OSVERSIONINFOW OSVERSIONINFO;
typedef LPOSVERSIONINFOW LPOSVERSIONINFO;

// Major version 4, platform VER_PLATFORM_WIN32_CE.
WINBASEAPI BOOL GetVersionExW(LPOSVERSIONINFOW version_info);
#define GetVersionEx GetVersionExW

#define SPI_GETWORKAREA 48
#define SPI_GETPLATFORMTYPE 257
#define SPI_GETOEMINFO 258

// SPI_GETOEMINFO: the device's OEM text into param (a WCHAR buffer of ui_param bytes).
// SPI_GETWORKAREA: the screen less the shell's top and bottom bars into param (a RECT).
// SPI_GETPLATFORMTYPE: "PocketPC" into param (a WCHAR buffer of ui_param bytes).
WINBASEAPI BOOL SystemParametersInfoW(UINT action, UINT ui_param, LPVOID param, UINT win_ini);
#define SystemParametersInfo SystemParametersInfoW
// Tells the device someone is using it, so it does not suspend; the platform counts the calls.
WINBASEAPI void SystemIdleTimerReset();
// The platform's own: how many times this process has called SystemIdleTimerReset.
WINBASEAPI DWORD platform_idle_timer_resets();

// ---- Display settings (the "ChangeDisplaySettingsEx" entry of "coredll.dll") ---------------

#define CCHDEVICENAME 32
#define CCHFORMNAME 32

#define DM_DISPLAYORIENTATION 0x00800000L
#define DM_DISPLAYQUERYORIENTATION 0x01000000L

#define DMDO_0 0
#define DMDO_90 1
#define DMDO_180 2
#define DMDO_270 4

#define CDS_UPDATEREGISTRY 0x00000001
#define CDS_TEST 0x00000002
#define CDS_RESET 0x40000000

#define DISP_CHANGE_SUCCESSFUL 0
#define DISP_CHANGE_RESTART 1
#define DISP_CHANGE_FAILED (-1)
#define DISP_CHANGE_BADMODE (-2)
#define DISP_CHANGE_NOTUPDATED (-3)
#define DISP_CHANGE_BADFLAGS (-4)
#define DISP_CHANGE_BADPARAM (-5)

// The display-mode record as the device lays it out: 192 bytes.
struct DEVMODEW {
    WCHAR dmDeviceName[CCHDEVICENAME];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    short dmOrientation;
    short dmPaperSize;
    short dmPaperLength;
    short dmPaperWidth;
    short dmScale;
    short dmCopies;
    short dmDefaultSource;
    short dmPrintQuality;
    short dmColor;
    short dmDuplex;
    short dmYResolution;
    short dmTTOption;
    short dmCollate;
    WCHAR dmFormName[CCHFORMNAME];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
    DWORD dmDisplayOrientation;
};
typedef DEVMODEW* LPDEVMODEW;
static_assert(sizeof(DEVMODEW) == 192, "DEVMODEW must keep the device's layout");

// The signature of "ChangeDisplaySettingsEx" as GetProcAddressW(coredll, ...) returns it.
typedef LONG (*ChangeDisplaySettingsExProc)(
    LPCWSTR device_name, LPDEVMODEW dev_mode, HWND hwnd, DWORD flags, LPVOID param);
