// The presenter: shows the screen in an SDL window when there is a display, takes the stylus and
// keys from it, and runs the automation channel that tests drive the device through.
#pragma once

#include <string>

namespace platform {

// Starts the presenter once, when this process first shows windows: an SDL window when DISPLAY
// is set and WAVORIUM_PRESENTER is not "headless", and the automation channel named by
// WAVORIUM_AUTOMATION (a script file, or else the path of a socket to listen on).
void presenter_start();

// Writes the composed screen as an 8-bit RGB PNG; false when the file cannot be written.
bool write_screen_png(const std::string& path);

// The virtual key of an automation key name ("up", "enter", "f1", "a"); 0 for an unknown name.
unsigned virtual_key_of_name(const std::string& name);

} // namespace platform
