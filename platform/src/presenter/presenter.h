// The presenter: shows the device's screen in an SDL window when there is a display and turns the
// host's mouse, keys and text into the device's stylus and keys.
#pragma once

#include "presenter/device_screen.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The pictures a presenter shows: frame() answers the newest picture when it changed since the
// last call (false: nothing new).
class PresentedScreen : public DeviceScreen {
public:
    virtual bool frame(std::vector<uint32_t>& pixels, int& width, int& height) = 0;
};

// Opens the SDL window at the zoom (1..8) on a thread of its own that runs it for the rest of
// the process; without a display it says so and the screen lives in memory only.
bool presenter_start(PresentedScreen& screen, int zoom);
// A new picture is ready, or the screen's shape changed: the presenter wakes from its event wait.
void presenter_wake();

// Writes 0x00RRGGBB rows as an 8-bit RGB PNG; false when the file cannot be written.
bool write_png(const std::string& path, const uint32_t* pixels, int width, int height);

// The virtual key of an automation key name ("up", "enter", "f1", "a"); 0 for an unknown name.
unsigned virtual_key_of_name(const std::string& name);

} // namespace platform
