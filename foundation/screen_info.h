// Screen metrics and device queries: the screen device context, ScreenInfo, the display
// orientation, the run-time bound system entries and the device model.
#pragma once

#include <string>

#include "win/kernel.h"

// The device context of the whole screen, released when the holder ends.
class ScreenDC {
public:
    ScreenDC();
    ~ScreenDC();
    ScreenDC(const ScreenDC&) = delete;
    ScreenDC& operator=(const ScreenDC&) = delete;
    HDC dc() const { return m_dc; }

private:
    HDC m_dc;
};

struct ScreenInfo {
    ScreenInfo();

    int width; // HORZRES
    int height; // VERTRES
    RECT rect; // 0, 0, width, height
    int orientation; // get_display_orientation
    int dpi; // LOGPIXELSY
    // 0; 1 from 192 pixels per inch; 2 from 384.
    int dpi_class;
};

int dpi_class_for(int dpi);

// 0 normal, 1 turned 90 degrees, 2 180 degrees, 3 270 degrees; 0 when the query fails.
int get_display_orientation();

// A library loaded by file name for the life of the object.
class DynamicLibrary {
public:
    explicit DynamicLibrary(const std::u16string& file_name);
    virtual ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    HMODULE handle() const { return m_handle; }

private:
    HMODULE m_handle;
};

typedef BOOL (*AllKeysProc)(BOOL all_keys);
typedef BOOL (*SetKModeProc)(BOOL mode);

// Entries of "coredll.dll" bound by name; missing AllKeys and ChangeDisplaySettingsEx are
// replaced, and on the devices that report their orientation turned by a quarter the display
// call is wrapped by the correction.
class CoreDllFunctions : public DynamicLibrary {
public:
    CoreDllFunctions();

    AllKeysProc all_keys { nullptr };
    SetKModeProc set_kmode { nullptr };
    ChangeDisplaySettingsExProc change_display_settings_ex { nullptr };
};

// The process's CoreDllFunctions, built on the first call.
CoreDllFunctions& core_dll_functions();

// The model code of the device from its OEM text (0: not in the table); computed once.
int get_device_model();
// The model code of an OEM text.
int device_model_for(const std::u16string& oem_text);
// Whether a model's orientation is reported turned by a quarter.
bool model_needs_orientation_correction(int model);

// The correction around a display call of such a device: a set request is turned one step
// forward before the call, a query's answer one step back after it.
LONG correct_orientation_call(ChangeDisplaySettingsExProc call, LPCWSTR device_name, LPDEVMODEW dev_mode,
    HWND hwnd, DWORD flags, LPVOID param);
