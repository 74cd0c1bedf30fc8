// This process on its device's shell: the surfaces of its top-level windows, what changes in
// them, and the input the shell routes here, carried by a thread of the process's own.
#pragma once

#include "screen/shared_surface.h"
#include "win/types.h"

#include <memory>

namespace platform {

// At every change of this process's windows (any thread, outside the window manager's locks).
// The first one starts the link when the device shows a screen (an automation channel named by
// WAVORIUM_AUTOMATION, or a display while WAVORIUM_PRESENTER is not "headless"): it connects to
// the device's shell, starting it when none runs, and stays for the process's life.
void shell_link_windows_changed();

// A top-level window's new surface (made or resized); the shell gets it with the next change.
void shell_link_surface(HWND window, std::shared_ptr<SharedSurface> surface);
// A rectangle of a top-level window's surface (surface coordinates) was drawn.
void shell_link_damage(HWND window, const RECT& rect);
// The shell's "ok" button for a top-level window.
void shell_link_done_button(HWND window, bool shown);

// The link starts with the first window whatever the environment says (the shell's own home
// screen).
void shell_link_enable();

// The link runs: the device's shell shows this process's windows.
bool shell_link_active();

} // namespace platform
