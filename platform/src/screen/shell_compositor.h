// The device shell's compositor: the one screen picture of every process's windows, the shell's
// top bar and menu bar, and the wait cursor.
#pragma once

#include "screen/shared_surface.h"
#include "user/user_internal.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

// What one picture shows.
struct ShellScene {
    std::vector<TableWindow> windows; // the device's top-level windows, topmost first
    uint32_t foreground = 0; // the window in front (0: none)
    bool done_shown = false; // the foreground window shows the "ok" button
    bool wait_cursor = false;
    // The surface a client gave for a window, or null (the window shows white until it has one).
    // Called only during compose_device_screen.
    std::function<const SharedSurface*(const TableWindow&)> surface_of;
};

// The picture (0x00RRGGBB rows, the screen profile's size): the desktop, every visible window from
// the bottom of the z-order up, the top bar with the foreground window's title and "ok", the
// foreground window's menu bar (else the empty bar) and the wait cursor; black while the display
// is switched off. One composition at a time.
std::vector<uint32_t> compose_device_screen(const ShellScene& scene, int& width, int& height);

// The "ok" button's rectangle in the top bar.
RECT done_rect();
// The window is a menu bar (the shell shows only the foreground window's).
bool is_menu_bar(const TableWindow& window);
// The menu bar that shows: the foreground window's own, when both are visible.
bool shown_menu_bar(const std::vector<TableWindow>& windows, uint32_t foreground, TableWindow& out);

} // namespace platform
