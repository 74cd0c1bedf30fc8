// The main skin's pictures: one strip of 32x32 cells ("main.bmp", "main_x2.bmp") that the skin source
// names by position, and the preview picture the skin page shows ("Default_preview.bmp").
//
// Cells, left to right (cell i starts at x = 32 * i):
//   0 surface in a frame          1 bar in a frame             2 pressed (accent in a frame)
//   3 focused (accent edge)       4 accent fill                5 disabled
//   6 track (meters, sliders)     7 hovered bar                8 form background
//   9 slider thumb                10 threshold fill (track, dark mark at the right end)
//   11/12 recording lamp off/on   13/14 playing lamp off/on
//   15/16 drop-down arrow, normal/pressed; 17/18 scroll up; 19/20 scroll down (24x24 at 4,4)
//   21 scroll track
//   22 folder icon, 23 wav, 24 mp3, 25 ogg, 26 wma, 27 m3u (20x20 at 6,6)
//   28/29 tree branch opened/closed (16x16 at 8,8)
//   30..35 sort buttons: ascending normal, pressed, disabled; descending normal, pressed, disabled
//          (24 high at y 4; the arrow lies in the 12 pixels at the right, outside the stretched part)
//   36/37/38 equalizer band marks 1 to 3 (12x12 at 10,10), 39 band handle (8x8 at 12,12)
//   40 the clock's minus sign, 41/42 its unit marks "h" and "m" (on the form background)
//   43.. button glyphs, five looks each (normal, focused, pressed, hovered, disabled), in the order
//        of the Glyph enumeration
//   after the glyphs: the clock digits 0-9 and the colon, 12x24 each at y 4, on the form background.
#include "tools/resources/skin_image.h"
#include "tools/resources/transport_glyphs.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr int cell_size = 32;
constexpr uint32_t hover = 0x455A64, red = 0xE53935, dim_red = 0x6D3434, lamp_dim = 0x546E7A,
                   lamp_lit = 0x90CAF9, digit_lit = 0xE3F2FD, band1 = 0xFFB74D, band2 = 0x81C784,
                   band3 = 0xF48FB1;

enum Glyph {
    RECORD,
    RECORD_PAUSE,
    PLAY,
    PAUSE,
    STOP,
    PREVIOUS,
    NEXT,
    BOOKMARK,
    MODE_FILES,
    MODE_LEVELS,
    MODE_EQUALIZER,
    MODE_MORE,
    CLOCK,
    FOLDER_UP,
    GLYPH_COUNT
};
constexpr int first_glyph_cell = 43, looks_per_glyph = 5;
constexpr int digit_x = (first_glyph_cell + GLYPH_COUNT * looks_per_glyph) * cell_size;
constexpr int digit_width = 12, strip_width = digit_x + 11 * digit_width;

double absolute(double v)
{
    return v < 0 ? -v : v;
}

// A glyph drawn in colour c into the 32x32 cell at x0; (u, v) are design pixels within the cell.
void draw_glyph(Image& image, int x0, Glyph glyph, uint32_t c)
{
    auto draw = [&](auto inside) { image.shape(x0, 0, x0 + cell_size, cell_size, c, inside); };
    switch (glyph) {
    case RECORD:
        draw_transport_glyph(image, x0, TransportGlyph::RECORD, c);
        break;
    case RECORD_PAUSE:
    case PAUSE:
        draw_transport_glyph(image, x0, TransportGlyph::PAUSE, c);
        break;
    case PLAY:
        draw_transport_glyph(image, x0, TransportGlyph::PLAY, c);
        break;
    case STOP:
        draw_transport_glyph(image, x0, TransportGlyph::STOP, c);
        break;
    case PREVIOUS:
        draw_transport_glyph(image, x0, TransportGlyph::PREVIOUS, c);
        break;
    case NEXT:
        draw_transport_glyph(image, x0, TransportGlyph::NEXT, c);
        break;
    case BOOKMARK: // a ribbon with a notch, and a plus beside it
        draw([](double u, double v) {
            const bool ribbon = u >= 8 && u < 16 && v >= 8 && v < 24 && !(v > 24 - (4 - absolute(u - 12)));
            const bool plus
                = (u >= 19 && u < 25 && v >= 13 && v < 15) || (u >= 21 && u < 23 && v >= 11 && v < 17);
            return ribbon || plus;
        });
        break;
    case MODE_FILES: // a folder
        draw([](double u, double v) {
            return (u >= 7 && u < 25 && v >= 12 && v < 24) || (u >= 7 && u < 14 && v >= 9 && v < 12);
        });
        break;
    case MODE_LEVELS: // three meter bars of rising height
        draw([](double u, double v) {
            return v < 24
                && ((u >= 8 && u < 12 && v >= 18) || (u >= 14 && u < 18 && v >= 13)
                    || (u >= 20 && u < 24 && v >= 8));
        });
        break;
    case MODE_EQUALIZER: // three sliders with their knobs at different heights
        draw([](double u, double v) {
            const bool rails
                = v >= 8 && v < 24 && ((u >= 9 && u < 11) || (u >= 15 && u < 17) || (u >= 21 && u < 23));
            const bool knobs = (u >= 7 && u < 13 && v >= 17 && v < 20)
                || (u >= 13 && u < 19 && v >= 10 && v < 13) || (u >= 19 && u < 25 && v >= 14 && v < 17);
            return rails || knobs;
        });
        break;
    case MODE_MORE: // a dial: a ring with a pointer
        draw([](double u, double v) {
            const double r2 = (u - 16) * (u - 16) + (v - 16) * (v - 16);
            const bool ring = r2 <= 64 && r2 >= 36;
            const bool pointer = absolute(u - v) < 1.2 && u >= 10 && u < 16;
            return ring || pointer;
        });
        break;
    case CLOCK: // a clock face with two hands
        draw([](double u, double v) {
            const double r2 = (u - 16) * (u - 16) + (v - 16) * (v - 16);
            const bool ring = r2 <= 72 && r2 >= 49;
            const bool hands
                = (u >= 15 && u < 17 && v >= 10 && v < 17) || (v >= 15 && v < 17 && u >= 15 && u < 21);
            return ring || hands;
        });
        break;
    case FOLDER_UP: // an arrow pointing up with its stem
        draw([](double u, double v) {
            const bool head = v >= 8 && v < 15 && absolute(u - 16) <= (v - 8) + 0.5;
            const bool stem = u >= 14 && u < 18 && v >= 15 && v < 24;
            return head || stem;
        });
        break;
    case GLYPH_COUNT:
        break;
    }
}

// The five looks of a glyph button: normal, focused, pressed, hovered, disabled.
void draw_glyph_looks(Image& image, Glyph glyph)
{
    const int x = (first_glyph_cell + glyph * looks_per_glyph) * cell_size;
    const uint32_t ink = glyph == RECORD || glyph == RECORD_PAUSE ? red : white;
    image.cell(x, 0, x + 32, 32, frame_dark, bar);
    image.cell(x + 32, 0, x + 64, 32, accent, bar);
    image.cell(x + 33, 1, x + 63, 31, accent, bar);
    image.cell(x + 64, 0, x + 96, 32, frame_dark, accent);
    image.cell(x + 96, 0, x + 128, 32, frame_dark, hover);
    image.cell(x + 128, 0, x + 160, 32, disabled_edge, disabled);
    for (int look = 0; look < 4; ++look)
        draw_glyph(image, x + look * 32, glyph, look == 2 && ink == red ? white : ink);
    draw_glyph(image, x + 128, glyph, disabled_edge);
}

// A digit of the clock in seven segments (or the colon), 12x24 design pixels at x0, y 4.
void draw_digit(Image& image, int x0, int digit)
{
    image.fill(x0, 0, x0 + digit_width, cell_size, frame_dark);
    if (digit == 10) {
        image.fill(x0 + 5, 11, x0 + 7, 13, digit_lit);
        image.fill(x0 + 5, 20, x0 + 7, 22, digit_lit);
        return;
    }
    // Segments a (top), b (top right), c (bottom right), d (bottom), e (bottom left), f (top left), g.
    static const char* const segments[10]
        = { "abcdef", "bc", "abdeg", "abcdg", "bcfg", "acdfg", "acdefg", "abc", "abcdefg", "abcdfg" };
    for (const char* s = segments[digit]; *s; ++s) {
        const int l = x0 + 2, r = x0 + 10, top = 5, mid = 15, bottom = 25;
        switch (*s) {
        case 'a':
            image.fill(l + 1, top, r - 1, top + 2, digit_lit);
            break;
        case 'b':
            image.fill(r - 2, top + 1, r, mid, digit_lit);
            break;
        case 'c':
            image.fill(r - 2, mid, r, bottom - 1, digit_lit);
            break;
        case 'd':
            image.fill(l + 1, bottom - 2, r - 1, bottom, digit_lit);
            break;
        case 'e':
            image.fill(l, mid, l + 2, bottom - 1, digit_lit);
            break;
        case 'f':
            image.fill(l, top + 1, l + 2, mid, digit_lit);
            break;
        case 'g':
            image.fill(l + 1, mid - 1, r - 1, mid + 1, digit_lit);
            break;
        }
    }
}

Image main_strip(int scale)
{
    Image image(strip_width, cell_size, scale);
    auto at = [](int index) { return index * cell_size; };
    auto disc = [&](int index, uint32_t background, uint32_t c, double radius) {
        image.fill(at(index), 0, at(index) + 32, 32, background);
        image.shape(at(index), 0, at(index) + 32, 32, c, [radius](double u, double v) {
            return (u - 16) * (u - 16) + (v - 16) * (v - 16) <= radius * radius;
        });
    };
    image.cell(at(0), 0, at(1), 32, frame_dark, surface);
    image.cell(at(1), 0, at(2), 32, frame_dark, bar);
    image.cell(at(2), 0, at(3), 32, frame_dark, accent);
    image.cell(at(3), 0, at(4), 32, accent, bar);
    image.fill(at(4), 0, at(5), 32, accent);
    image.cell(at(5), 0, at(6), 32, disabled_edge, disabled);
    image.fill(at(6), 0, at(7), 32, track);
    image.cell(at(7), 0, at(8), 32, frame_dark, hover);
    image.fill(at(8), 0, at(9), 32, frame_dark);
    image.cell(at(9), 0, at(10), 32, frame_dark, white);
    image.fill(at(10), 0, at(11), 32, track);
    image.fill(at(10) + 30, 0, at(11), 32, frame_dark);
    disc(11, bar, dim_red, 5);
    disc(12, bar, red, 6);
    disc(13, bar, lamp_dim, 5);
    disc(14, bar, lamp_lit, 6);
    // Arrow buttons: 24x24 at (4, 4) of their cells.
    auto arrow_pair = [&](int index, Image::Way way) {
        for (int pressed = 0; pressed < 2; ++pressed) {
            const int x = at(index + pressed);
            image.cell(x + 4, 4, x + 28, 28, frame_dark, pressed ? accent : bar);
            image.shape(x + 4, 4, x + 28, 28, white, [way](double u, double v) {
                const bool across = way == Image::LEFT || way == Image::RIGHT;
                const double along = across ? u : v, side = (across ? v : u) - 12;
                const double depth = way == Image::DOWN || way == Image::RIGHT ? 15 - along : along - 9;
                return along >= 9 && along < 15 && absolute(side) <= depth;
            });
        }
    };
    arrow_pair(15, Image::DOWN);
    arrow_pair(17, Image::UP);
    arrow_pair(19, Image::DOWN);
    image.fill(at(21), 0, at(22), 32, track);
    // List icons, 20x20 at (6, 6): a folder, and a page with a mark of each kind of file.
    {
        const int x = at(22) + 6;
        image.fill(x + 1, 5, x + 19, 17, 0xC9A227);
        image.fill(x + 1, 3, x + 8, 5, 0xC9A227);
        image.fill(x + 2, 7, x + 18, 16, 0xF2D16B);
    }
    for (int kind = 0; kind < 5; ++kind) {
        const int x = at(23 + kind) + 6, y = 6;
        image.cell(x + 3, y + 1, x + 17, y + 19, frame_dark, white);
        const uint32_t mark = kind == 4 ? bar : accent;
        switch (kind) {
        case 0: // wav: a wave
            image.shape(x + 5, y + 4, x + 15, y + 16, mark,
                [](double u, double v) { return absolute(v - 6 - 3.5 * std::sin(u * 0.9)) < 1.0; });
            break;
        case 1: // mp3: a note
            image.shape(x + 5, y + 4, x + 15, y + 16, mark, [](double u, double v) {
                return (u - 3) * (u - 3) + (v - 9) * (v - 9) <= 5 || (u >= 5 && u < 6.5 && v < 9)
                    || (v < 2 && u >= 5 && u < 9);
            });
            break;
        case 2: // ogg: a ring
            image.shape(x + 5, y + 5, x + 15, y + 15, mark, [](double u, double v) {
                const double r2 = (u - 5) * (u - 5) + (v - 5) * (v - 5);
                return r2 <= 16 && r2 >= 6;
            });
            break;
        case 3: // wma: a square
            image.fill(x + 6, y + 7, x + 14, y + 15, mark);
            break;
        case 4: // m3u: list lines
            for (int line = 0; line < 4; ++line)
                image.fill(x + 6, y + 5 + 3 * line, x + 14, y + 6 + 3 * line, mark);
            break;
        }
    }
    // Tree branches, 16x16 at (8, 8): a box with a minus (opened) or a plus (closed).
    for (int closed = 0; closed < 2; ++closed) {
        const int x = at(28 + closed) + 8;
        image.cell(x + 3, 11, x + 13, 21, bar, white);
        image.fill(x + 5, 15, x + 11, 17, bar);
        if (closed)
            image.fill(x + 7, 13, x + 9, 19, bar);
    }
    // Sort buttons: the surface of the button and, in its right 12 pixels, an arrow up or down.
    const uint32_t sort_backgrounds[3] = { bar, accent, disabled };
    for (int descending = 0; descending < 2; ++descending)
        for (int look = 0; look < 3; ++look) {
            const int x = at(30 + 3 * descending + look);
            image.cell(x, 4, x + 32, 28, look == 2 ? disabled_edge : frame_dark, sort_backgrounds[look]);
            const uint32_t ink = look == 2 ? disabled_edge : white;
            image.shape(x + 20, 0, x + 30, 32, ink, [descending](double u, double v) {
                const double along = descending ? 19 - v : v - 13; // 0 at the point
                return along >= 0 && along < 6 && absolute(u - 5) <= along * 0.8 + 0.3;
            });
        }
    // Equalizer band marks and the handle.
    const uint32_t bands[3] = { band1, band2, band3 };
    for (int band = 0; band < 3; ++band) {
        image.fill(at(36 + band), 0, at(37 + band), 32, surface);
        image.shape(at(36 + band) + 10, 10, at(36 + band) + 22, 22, bands[band],
            [](double u, double v) { return (u - 6) * (u - 6) + (v - 6) * (v - 6) <= 30; });
    }
    image.fill(at(39), 0, at(40), 32, surface);
    image.cell(at(39) + 12, 12, at(39) + 20, 20, frame_dark, white);
    image.fill(at(40), 0, at(43), 32, frame_dark);
    image.fill(at(40) + 2, 15, at(40) + 8, 17, digit_lit);
    // The clock's unit marks, 8x10 at (12, 11): "h" and "m" in strokes like the digits'.
    image.fill(at(41) + 13, 11, at(41) + 15, 21, digit_lit);
    image.fill(at(41) + 13, 15, at(41) + 19, 17, digit_lit);
    image.fill(at(41) + 17, 15, at(41) + 19, 21, digit_lit);
    image.fill(at(42) + 12, 14, at(42) + 20, 16, digit_lit);
    for (int stroke = 0; stroke < 3; ++stroke)
        image.fill(at(42) + 12 + 3 * stroke, 14, at(42) + 14 + 3 * stroke, 21, digit_lit);
    for (int glyph = 0; glyph < GLYPH_COUNT; ++glyph)
        draw_glyph_looks(image, Glyph(glyph));
    for (int digit = 0; digit <= 10; ++digit)
        draw_digit(image, digit_x + digit * digit_width, digit);
    return image;
}

// The preview of the skin: the portrait main form with its file explorer, drawn at its own size
// from the strip's pictures and halved (each pixel the mean of four), 120x134.
Image preview()
{
    const Image strip = main_strip(1);
    Image form(240, 268, 1);
    // The part of a cell at (ox, oy), w x h, drawn at (x, y).
    auto copy = [&](int cell, int ox, int oy, int x, int y, int w, int h) {
        for (int v = 0; v < h; ++v)
            for (int u = 0; u < w; ++u)
                form.pixels[size_t(y + v) * 240 + size_t(x + u)]
                    = strip.pixels[size_t(oy + v) * size_t(strip.width) + size_t(cell * cell_size + ox + u)];
    };
    form.fill(0, 0, 240, 268, frame_dark);
    form.fill(4, 6, 120, 14, white); // the title
    form.cell(0, 20, 240, 158, frame_dark, surface);
    form.cell(2, 24, 206, 48, frame_dark, white); // the folder and its Up button
    copy(first_glyph_cell + FOLDER_UP * looks_per_glyph, 0, 0, 206, 20, 32, 32);
    form.cell(2, 54, 238, 78, frame_dark, bar); // the sort buttons
    for (int row = 0; row < 4; ++row) {
        const int y = 82 + 20 * row;
        if (row == 1)
            form.fill(1, y, 216, y + 20, accent);
        copy(22 + row, 6, 6, 2, y, 20, 20);
        form.fill(28, y + 7, 28 + 60 + 15 * (row % 2), y + 13, row == 1 ? white : bar);
    }
    form.cell(4, 160, 236, 180, frame_dark, surface); // the position
    form.fill(5, 161, 96, 179, accent);
    form.fill(4, 188, 110, 196, disabled); // the stream information and the volume
    form.cell(168, 182, 236, 202, frame_dark, surface);
    form.fill(169, 183, 214, 201, accent);
    copy(11, 6, 6, 4, 210, 20, 20);
    copy(13, 6, 6, 26, 210, 20, 20);
    const Glyph transport[] = { PREVIOUS, PLAY, RECORD, STOP, NEXT, BOOKMARK, MODE_FILES };
    for (int i = 0; i < 7; ++i)
        copy(first_glyph_cell + transport[i] * looks_per_glyph, 0, 0, 2 + 34 * i, 236, 32, 32);
    for (int digit = 0; digit < 4; ++digit)
        for (int v = 0; v < 24; ++v)
            for (int u = 0; u < digit_width; ++u)
                form.pixels[size_t(208 + v) * 240 + size_t(130 + digit * 14 + (digit > 1 ? 8 : 0) + u)]
                    = strip.pixels[size_t(4 + v) * size_t(strip.width)
                        + size_t(digit_x + digit * digit_width + u)];
    for (int v = 0; v < 24; ++v) // the colon between them
        for (int u = 0; u < 8; ++u)
            form.pixels[size_t(208 + v) * 240 + size_t(158 + u)]
                = strip.pixels[size_t(4 + v) * size_t(strip.width)
                    + size_t(digit_x + 10 * digit_width + 2 + u)];
    Image image(120, 134, 1);
    for (int y = 0; y < 134; ++y)
        for (int x = 0; x < 120; ++x) {
            uint32_t sum[3] = { 0, 0, 0 };
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const uint32_t c = form.pixels[size_t(2 * y + dy) * 240 + size_t(2 * x + dx)];
                    for (int i = 0; i < 3; ++i)
                        sum[i] += c >> (8 * i) & 0xFF;
                }
            image.pixels[size_t(y) * 120 + size_t(x)] = (sum[2] / 4) << 16 | (sum[1] / 4) << 8 | sum[0] / 4;
        }
    return image;
}

} // namespace

bool write_main_bitmaps(const std::string& folder)
{
    return write_bmp(folder + "/main.bmp", main_strip(1)) && write_bmp(folder + "/main_x2.bmp", main_strip(2))
        && write_bmp(folder + "/Default_preview.bmp", preview());
}
