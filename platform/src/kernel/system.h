// Entry points of the system's own "coredll.dll" module that programs bind by name.
#pragma once

#include "win/kernel.h"

namespace platform {

// "ChangeDisplaySettingsEx": a CDS_TEST query of DM_DISPLAYORIENTATION reports the screen
// profile's orientation (DMDO_90 for the landscape profiles, DMDO_0 for the portrait ones).
LONG change_display_settings_ex(LPCWSTR device_name, LPDEVMODEW mode, HWND hwnd, DWORD flags, LPVOID param);

} // namespace platform
