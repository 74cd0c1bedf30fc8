// The shell's own user interface on the device screen: fonts and metrics of its look, the
// program's resources, native menus, and the painter of the menu bar that the compositor calls.
#pragma once

#include "win/commctrl.h"
#include "win/menu.h"
#include "win/shell.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// The shell's unit: the bar height of the screen profile (26, 35 or 52).
int shell_unit();
// A shared font of the shell's look (pixel height, bold); never deleted.
HFONT shell_font(int pixel_height, bool bold);
// Text width in the font.
int shell_text_width(HFONT font, const std::u16string& text);
// Fills a rectangle with a 0x00BBGGRR colour.
void shell_fill(HDC dc, const RECT& r, COLORREF colour);
void shell_text(HDC dc, const RECT& r, const std::u16string& text, HFONT font, COLORREF colour, UINT format);

// A picture of the program's resources (0x00RRGGBB rows).
struct ResourcePicture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};
bool resource_bitmap(UINT id, ResourcePicture& out);
bool resource_icon(UINT id, ResourcePicture& out);
// The buttons of a menu-bar resource; false when the program has none of that number.
bool resource_menu_bar(UINT id, std::vector<std::pair<UINT, std::u16string>>& buttons);

// One entry of a native menu.
struct MenuEntry {
    UINT flags = 0;
    UINT_PTR id = 0;
    std::u16string text;
    HMENU sub = nullptr;
};
// A copy of a menu's entries; false for a handle that is no menu.
bool menu_entries(HMENU menu, std::vector<MenuEntry>& entries);

// The message a program's own modal loops end with (posted to end the innermost one).
inline constexpr UINT end_loop_message = WM_USER + 33;

// A message that ends every loop it meets: WM_QUIT and the loop-ending message. The shell's own
// modal loops end at it and post it again, so the loop further out ends too.
bool ends_inner_loop(const MSG& message);

// Draws the menu bar of the foreground window into the rectangle (screen coordinates of the DC);
// false when the foreground window shows no bar (the compositor then draws the empty bar).
bool shell_paint_menu_bar(HDC dc, const RECT& bar);

} // namespace platform
