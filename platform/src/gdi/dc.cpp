// Device contexts: the screen DC, memory DCs, window DCs and painting, and the device capabilities.
#include "core/device.h"
#include "core/kernel_object.h"
#include "core/screen_profile.h"
#include "gdi/gdi_object.h"
#include "screen/screen.h"

#include <atomic>
#include <cstring>

using namespace platform;

// Hands out device context handles for the screen, windows and memory, takes them back, and
// answers device queries. Screen and window DCs get their surface and bounds before dc_create
// registers them, while memory DCs get theirs inside dc_create. Capability and escape calls use
// the handle only as a validity check and answer from the screen profile, the device settings and
// the display power state.
HDC GetDC(HWND hwnd)
{
    auto dc = std::make_shared<DcObject>();
    if (!hwnd) {
        dc->kind = DcKind::screen;
        dc->surface = screen_surface();
        dc->bounds = RECT { 0, 0, dc->surface->width, dc->surface->height };
    } else {
        dc->kind = DcKind::window;
        dc->hwnd = hwnd;
        if (!attach_window_dc(hwnd, *dc)) {
            set_error(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
    }
    return dc_create(std::move(dc));
}

// Refuses memory DCs, DCs marked as painting, and a window other than the one stored in the DC.
// window_dc_done runs while the DC is still registered.
int ReleaseDC(HWND hwnd, HDC handle)
{
    auto dc = dc_get(handle);
    if (!dc || dc->kind == DcKind::memory || dc->hwnd != hwnd || dc->painting)
        return 0;
    if (dc->kind == DcKind::window)
        window_dc_done(*dc);
    return dc_destroy(handle) ? 1 : 0;
}

// The source DC is only validated and null is accepted; nothing is taken over from it.
HDC CreateCompatibleDC(HDC handle)
{
    if (handle && !dc_get(handle))
        return nullptr;
    auto dc = std::make_shared<DcObject>();
    dc->kind = DcKind::memory;
    return dc_create(std::move(dc));
}

BOOL DeleteDC(HDC handle)
{
    auto dc = dc_get(handle);
    if (!dc)
        return FALSE;
    return dc_destroy(handle) ? TRUE : FALSE;
}

int GetDeviceCaps(HDC handle, int index)
{
    if (!dc_get(handle))
        return 0;
    const ScreenProfile& screen = screen_profile();
    switch (index) {
    case HORZRES:
        return screen.width;
    case VERTRES:
        return screen.height;
    case BITSPIXEL:
        return 32;
    case PLANES:
        return 1;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return screen.dpi;
    default:
        return 0;
    }
}

namespace {

bool power_escapes_supported()
{
    return device_settings().display_power;
}

} // namespace

// The display's power escapes, unless the device setting removes them; every other escape is
// unsupported (QUERYESCSUPPORT answers 0).
int ExtEscape(HDC handle, int escape, int input_size, LPCSTR input, int output_size, LPSTR output)
{
    if (!dc_get(handle))
        return -1;
    bool power = power_escapes_supported();
    switch (escape) {
    case QUERYESCSUPPORT: {
        if (!input || input_size < int(sizeof(DWORD)))
            return 0;
        DWORD asked;
        // Copied bytewise because a character pointer promises no alignment for a DWORD.
        std::memcpy(&asked, input, sizeof asked);
        return power && (asked == SETPOWERMANAGEMENT || asked == GETPOWERMANAGEMENT) ? 1 : 0;
    }
    case SETPOWERMANAGEMENT: {
        if (!power)
            return 0;
        VIDEO_POWER_MANAGEMENT state;
        if (!input || input_size < int(sizeof state))
            return -1;
        std::memcpy(&state, input, sizeof state);
        // A Length larger than the structure is accepted; a shorter one, or a state outside
        // VideoPowerOn to VideoPowerOff, is refused before the display changes.
        if (state.Length < sizeof state || state.PowerState < VideoPowerOn
            || state.PowerState > VideoPowerOff)
            return -1;
        set_display_power_state(state.PowerState);
        return 1;
    }
    case GETPOWERMANAGEMENT: {
        if (!power)
            return 0;
        VIDEO_POWER_MANAGEMENT state { sizeof(VIDEO_POWER_MANAGEMENT), 1, display_power_state() };
        if (!output || output_size < int(sizeof state))
            return -1;
        std::memcpy(output, &state, sizeof state);
        return 1;
    }
    default:
        return 0;
    }
}
