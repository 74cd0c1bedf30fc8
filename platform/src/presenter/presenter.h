// The presenter: shows the screen in an SDL window when there is a display, takes the stylus and
// keys from it, and runs the automation channel that tests drive the device through.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Called at every change of this process's windows. Starts the automation channel named by
// WAVORIUM_AUTOMATION (a script file, or else the path of a socket to listen on) once; opens the
// SDL window (when DISPLAY is set and WAVORIUM_PRESENTER is not "headless") while the process has
// windows, and closes it, its renderer and the display connection when the last one is destroyed,
// before the call returns: a program that ends leaves no display library running into its exit.
void presenter_start();

// Writes the composed screen as an 8-bit RGB PNG; false when the file cannot be written.
bool write_screen_png(const std::string& path);
// Writes 0x00RRGGBB rows as an 8-bit RGB PNG; false when the file cannot be written.
bool write_png(const std::string& path, const uint32_t* pixels, int width, int height);

// The virtual key of an automation key name ("up", "enter", "f1", "a"); 0 for an unknown name.
unsigned virtual_key_of_name(const std::string& name);

} // namespace platform
