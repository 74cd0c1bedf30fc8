// The scene of the screen tests: a window's client area painted with a skin picture and a text,
// shared by the program that shows it and the test that checks its screenshot.
#pragma once

#include "skin/font.h"
#include "skin/picture.h"

#include <string>
#include <vector>

namespace screen_scene {

constexpr int bar = 26; // the shell bars at 96 dpi
constexpr int width = 240, height = 320; // the screen
constexpr RECT window { 0, bar, width, height - bar };
constexpr uint32_t background = 0xE0F0FF;
constexpr SkinPair picture_at { 10, 10 }, picture_size { 100, 40 };
constexpr SkinPair text_at { 10, 60 }, text_size { 200, 20 };
const std::u16string text = u"Wavorium";

// A 6x6 nine-grid: 2-pixel red borders, a 2x2 centre of blue and green columns.
inline std::vector<uint32_t> picture_pixels()
{
    std::vector<uint32_t> p(36, 0xC00000);
    for (int y = 2; y < 4; ++y) {
        p[size_t(y) * 6 + 2] = 0x0000C0;
        p[size_t(y) * 6 + 3] = 0x00C000;
    }
    return p;
}

inline void paint(HDC dc, const std::u16string& bitmap)
{
    Canvas canvas(dc, { 0, 0 }, { window.right - window.left, window.bottom - window.top });
    canvas.fill_rect({ 0, 0 }, { window.right - window.left, window.bottom - window.top },
        SkinColor { uint8_t(background >> 16), uint8_t(background >> 8), uint8_t(background), 0 });
    Picture picture(bitmap, false, 1);
    picture.set_b({ 2, 2 });
    picture.set_c({ 4, 4 });
    picture.draw(canvas, picture_at, picture_size);
    FontSpec spec(1);
    spec.bold = true;
    Font(spec).draw_text(canvas, SkinColor { 0, 0, 0, 0 }, text, text_at, text_size, 0, 1);
}

} // namespace screen_scene
