// The device screen's size, pixel density and shell bar height, from the device settings.
#pragma once

#include <string>

namespace platform {

struct ScreenProfile {
    int width = 240;
    int height = 320;
    int dpi = 96;
    int bar_height = 26; // the shell's top bar, and the menu bar at the bottom
    bool landscape() const { return width > height; }
};

// The profile named in the settings (or WAVORIUM_SCREEN); an unknown name is 240x320. While the
// device's screen is turned, its other shape (width and height swapped).
const ScreenProfile& screen_profile();

// Where the screen's turn is read: the device's window table (set by the window manager).
void set_screen_rotation_source(bool (*rotated)());

// The profile of a name such as "480x640"; false for a name that is not one of the four.
bool parse_screen_profile(const std::string& name, ScreenProfile& profile);

// The shell's bar height at a vertical pixel density: 52 from 192 dpi, 26 below 128, else 35.
int bar_height_for_dpi(int dpi);

} // namespace platform
