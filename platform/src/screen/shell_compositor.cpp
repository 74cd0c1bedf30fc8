// The device shell's compositor: every process's windows from the surfaces they gave, in the
// device-wide z-order, under the shell's bars.
#include "screen/shell_compositor.h"
#include "core/screen_profile.h"
#include "gdi/surface.h"
#include "screen/screen.h"
#include "win/gdi.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

namespace platform {

namespace {

// Paints one screen picture in layers: white desktop, windows from the bottom up, the two bars,
// the texts and last the wait cursor, so each layer covers the ones before. Window pixels come
// from the clients' shared surfaces through scene.surface_of, and copy_window clips them to the
// window, the given area and the picture. Menu bar windows are passed over in the window loop;
// only the foreground window's own is drawn, inside the bottom bar. This mutex is held for the
// whole composition.
std::mutex g_compose_mutex; // one composition at a time

void fill(Surface& picture, RECT r, uint32_t pixel)
{
    // The clipping lets callers pass rectangles that reach outside the picture; an empty result
    // paints nothing.
    r = intersect(r, RECT { 0, 0, picture.width, picture.height });
    for (int y = r.top; y < r.bottom; ++y)
        std::fill(picture.row(y) + r.left, picture.row(y) + r.right, pixel);
}

void draw_text(HDC dc, RECT box, const std::u16string& text, int height, UINT format)
{
    LOGFONTW log {};
    // A negative height asks for the character height, without the internal leading a positive one
    // would include.
    log.lfHeight = -height;
    log.lfWeight = FW_BOLD;
    std::memcpy(log.lfFaceName, u"Tahoma", sizeof(u"Tahoma"));
    HFONT font = CreateFontIndirectW(&log);
    HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    DrawTextW(dc, reinterpret_cast<LPCWSTR>(text.c_str()), int(text.size()), &box,
        format | DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
    // The font must be out of the DC before it is deleted.
    if (previous)
        SelectObject(dc, previous);
    if (font)
        DeleteObject(font);
}

// Copies a client's surface of a window onto the picture, clipped to the area.
bool copy_window(Surface& picture, const ShellScene& scene, const TableWindow& window, RECT area,
    std::vector<uint32_t>& rows)
{
    const SharedSurface* surface = scene.surface_of ? scene.surface_of(window) : nullptr;
    // Everything is in screen coordinates here; the window's own origin is taken off only for the
    // call to copy_whole.
    area = intersect(intersect(window.rect, area), RECT { 0, 0, picture.width, picture.height });
    if (rect_empty(area))
        return surface != nullptr;
    if (!surface) {
        fill(picture, area, 0xFFFFFF);
        return false;
    }
    // A torn copy is shown until the next change: the shell never waits for a client.
    surface->copy_whole(area.left - window.rect.left, area.top - window.rect.top,
        area.right - window.rect.left, area.bottom - window.rect.top, rows);
    // Repeats the clipping copy_whole did, since this width is the row step in rows. For a window
    // at x 10 with a surface 200 wide and an area ending at 250, it is min(250, 210) - 10 = 200.
    // Where the surface is smaller than the window, the rest keeps what was painted below; a width
    // of 0 or less copies nothing.
    const int copied_width = std::min<int>(area.right, window.rect.left + int(surface->width())) - area.left;
    const int copied_height = std::min<int>(area.bottom, window.rect.top + int(surface->height())) - area.top;
    for (int y = 0; y < copied_height && copied_width > 0; ++y)
        std::memcpy(picture.row(area.top + y) + area.left, rows.data() + size_t(y) * size_t(copied_width),
            size_t(copied_width) * 4);
    return true;
}

// A small hourglass at the centre of the screen.
void draw_wait_cursor(Surface& picture, int dpi)
{
    // Whole multiples only: 96 dpi gives 16 pixels, 144 still 16, 192 gives 32, and anything below
    // 96 stays at 16.
    const int size = 16 * std::max(1, dpi / 96);
    const int x0 = (picture.width - size) / 2, y0 = (picture.height - size) / 2;
    for (int y = 0; y < size; ++y) {
        // With size 16, half goes from 8 in row 0 down to 1 in rows 7 and 8, and back up to 8 in
        // row 15.
        int half = y < size / 2 ? size / 2 - y : y - size / 2 + 1; // the glass narrows towards the middle
        int from = x0 + size / 2 - half, to = x0 + size / 2 + half;
        for (int x = from; x < to; ++x) {
            if (x < 0 || y0 + y < 0 || x >= picture.width || y0 + y >= picture.height)
                continue;
            bool edge = x == from || x == to - 1 || y == 0 || y == size - 1;
            picture.row(y0 + y)[x] = edge ? 0x000000 : (y > size / 2 ? 0xC08000 : 0xFFFFFF);
        }
    }
}

} // namespace

// One and a half bar heights wide at the right end of the top bar: with a width of 240 and a bar
// of 26 it runs from x 201 to 240.
RECT done_rect()
{
    const ScreenProfile& profile = screen_profile();
    return RECT { profile.width - profile.bar_height * 3 / 2, 0, profile.width, profile.bar_height };
}

bool is_menu_bar(const TableWindow& window)
{
    static const std::u16string bar_class = u"menu_worker";
    // The name is taken by its stored length, capped at 255 characters, and not by a terminator.
    return std::u16string(window.class_name, std::min<size_t>(window.class_length, 255)) == bar_class;
}

// The first match in z-order wins, and out is left untouched when there is none. The test for a
// nonzero foreground keeps a menu bar with owner 0 from matching when no window is in front.
bool shown_menu_bar(const std::vector<TableWindow>& windows, uint32_t foreground, TableWindow& out)
{
    for (const TableWindow& window : windows)
        if (is_menu_bar(window) && (window.enabled_visible & 1) && foreground && window.owner == foreground) {
            out = window;
            return true;
        }
    return false;
}

std::vector<uint32_t> compose_device_screen(const ShellScene& scene, int& width, int& height)
{
    std::lock_guard composing(g_compose_mutex);
    const ScreenProfile& profile = screen_profile();
    if (display_power_state() != VideoPowerOn) {
        // The display is switched off: black, while input still goes to the programs.
        width = profile.width;
        height = profile.height;
        return std::vector<uint32_t>(size_t(width) * height, 0);
    }
    Surface picture(profile.width, profile.height);
    const RECT whole { 0, 0, picture.width, picture.height };
    fill(picture, whole, 0xFFFFFF);
    const std::vector<TableWindow>& windows = scene.windows;
    const uint32_t foreground = scene.foreground;
    const int bar = profile.bar_height;
    const RECT bottom_bar { 0, picture.height - bar, picture.width, picture.height };
    const bool done_shown = scene.done_shown;
    std::vector<uint32_t> rows;
    // The list has the topmost window first, so it is walked backwards and upper windows overwrite
    // lower ones.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (!(it->enabled_visible & 1) || is_menu_bar(*it))
            continue;
        copy_window(picture, scene, *it, whole, rows);
    }
    // Filled after the windows, so a window that reaches into a bar's strip is covered there.
    fill(picture, bottom_bar, 0xD8D8D8);
    fill(picture, RECT { 0, bottom_bar.top, picture.width, bottom_bar.top + 1 }, 0x808080);
    TableWindow menu_bar {};
    // A menu bar without a surface yet shows as white, and with none to show the empty grey bar
    // remains.
    if (shown_menu_bar(windows, foreground, menu_bar))
        copy_window(picture, scene, menu_bar, bottom_bar, rows);
    fill(picture, RECT { 0, 0, picture.width, bar }, 0x1F3F7F);
    const RECT ok = done_rect();
    if (done_shown)
        fill(picture, RECT { ok.left + 2, 3, ok.right - 3, bar - 3 }, 0x2F5F9F);

    // The texts go through a DIB section over the picture's rows.
    BITMAPINFO format {};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = picture.width;
    // The negative height makes the rows run top-down like the picture's, so the top bar lies at
    // the start of bits.
    format.bmiHeader.biHeight = -picture.height;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    // If any of these could not be made, the picture still goes out, only without its texts.
    if (dc && bitmap && bits) {
        const size_t top_bar_pixels = size_t(picture.width) * size_t(bar);
        // The text is drawn with a transparent background, so the bar's colours have to be in the
        // bitmap first. Only the bar's rows go there and back: 240 * 26 = 6240 pixels for that
        // size.
        std::memcpy(bits, picture.pixels, top_bar_pixels * 4);
        HGDIOBJ previous = SelectObject(dc, bitmap);
        // Scales with the bar: 26 gives a text height of 12, and 52 gives 24.
        const int text_height = bar * 12 / 26;
        // The title's box ends two bar heights from the right edge, clear of the "ok" button,
        // which takes one and a half.
        for (const TableWindow& window : windows)
            if (window.hwnd == foreground)
                draw_text(dc, RECT { bar / 4, 0, picture.width - bar * 2, bar },
                    std::u16string(window.text, std::min<size_t>(window.text_length, 259)), text_height,
                    DT_LEFT);
        if (done_shown)
            draw_text(dc, ok, u"ok", text_height, DT_CENTER);
        // The bitmap must be out of the DC before DeleteObject below can free it.
        SelectObject(dc, previous);
        std::memcpy(picture.pixels, bits, top_bar_pixels * 4);
    }
    if (bitmap)
        DeleteObject(bitmap);
    if (dc)
        DeleteDC(dc);
    if (scene.wait_cursor)
        draw_wait_cursor(picture, profile.dpi);
    width = picture.width;
    height = picture.height;
    return picture.storage;
}

} // namespace platform
