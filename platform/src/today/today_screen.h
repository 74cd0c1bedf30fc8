// The Today screen, the device's home screen: one window under the top bar that hosts the Today
// items registered under HKLM\SOFTWARE\Microsoft\Today\Items, each a library loaded once whose
// entry (ordinal 240) makes the item window. It runs on a user-interface thread of its own, so an
// item that blocks freezes neither the screen nor the programs it drives.
#pragma once

#include "win/types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Starts the Today screen's thread, which makes its window, sets "SYSTEM/ShellAPIReady" and
// builds the items; returns once the first build is done. False when the window cannot be made
// (or it runs already).
bool start_today_screen();
// Closes the window and ends the thread; the loaded libraries stay loaded.
void stop_today_screen();
// The Today screen's window, or null when it does not run.
HWND today_screen_window();
// Brings the Today screen to the front; the program in front keeps running behind it.
void bring_today_screen_to_front();
// Whether the Today thread is handling a message now (an item's call into another program).
bool today_screen_busy();

// One registered item as read from its key.
struct TodayItemKey {
    std::u16string name;
    std::u16string library;
    uint32_t type = 0;
    bool enabled = false;
    uint32_t selectability = 0;
    uint32_t order = 0;
};
// The items of the registry in their order ("Order", then the key name).
std::vector<TodayItemKey> read_today_item_keys();

// What a background paint covers: the rectangle in the Today window's coordinates.
void paint_today_background(HDC dc, const RECT& target, POINT today_origin, int scale);

} // namespace platform
