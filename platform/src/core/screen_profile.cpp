// The four screen profiles of the device and the one the settings choose.
#include "core/screen_profile.h"
#include "core/device.h"

#include <atomic>
#include <utility>

namespace platform {

// Turns the profile name from the settings into screen measures and answers with the upright or
// the turned shape. screen_profile builds both shapes on its first call and keeps them, so later
// changes to the settings do not reach it, but it asks the function held in g_rotated for the turn
// on every call.
int bar_height_for_dpi(int dpi)
{
    if (dpi >= 192)
        return 52;
    if (dpi < 128)
        return 26;
    return 35;
}

bool parse_screen_profile(const std::string& name, ScreenProfile& profile)
{
    struct Known {
        const char* name;
        int width, height, dpi;
    };
    static const Known known[] = {
        { "240x320", 240, 320, 96 },
        { "480x640", 480, 640, 192 },
        { "320x240", 320, 240, 96 },
        { "640x480", 640, 480, 192 },
    };
    for (const Known& k : known) {
        if (name == k.name) {
            profile.width = k.width;
            profile.height = k.height;
            profile.dpi = k.dpi;
            profile.bar_height = bar_height_for_dpi(k.dpi);
            return true;
        }
    }
    return false;
}

namespace {
std::atomic<bool (*)()> g_rotated { nullptr };
} // namespace

void set_screen_rotation_source(bool (*rotated)())
{
    g_rotated.store(rotated);
}

const ScreenProfile& screen_profile()
{
    static const ScreenProfile profile = [] {
        ScreenProfile p;
        if (!parse_screen_profile(device_settings().screen_profile, p))
            parse_screen_profile("240x320", p);
        return p;
    }();
    static const ScreenProfile turned = [] {
        ScreenProfile p = profile;
        // Only the sides swap; density and bar height carry over, so 240x320 becomes 320x240 with
        // the same 26 pixel bar.
        std::swap(p.width, p.height);
        return p;
    }();
    // Loaded once, so the null test and the call use the same pointer even if another thread
    // replaces it. Without a source the screen counts as not turned.
    bool (*rotated)() = g_rotated.load();
    return rotated && rotated() ? turned : profile;
}

} // namespace platform
