// The Today skin's pictures: one strip ("today.bmp", "today_x2.bmp") that the skin source names by
// position, and the preview picture the skin page shows ("Today Default_preview.bmp").
//
// The strip is 32 design pixels high. From x = 0, eight buttons with six looks each in 32x32 cells
// (button b, look l at x = 32 * (6 * b + l)):
//   buttons: 0 activate (the program's microphone), 1 play, 2 pause, 3 stop, 4 record,
//            5 record paused, 6 previous, 7 next
//   looks:   0 normal, 1 focused, 2 pressed, 3 hovered, 4 hovered and focused, 5 disabled
// Then, at x = 1536, the time digits 0-9 and the colon, 10x16 each at y 8.
#include "tools/resources/skin_image.h"
#include "tools/resources/transport_glyphs.h"

#include <string>

namespace {

constexpr int cell_size = 32, looks = 6;
constexpr uint32_t hover = 0x455A64, red = 0xE53935, digit_lit = 0xE3F2FD;

enum Glyph { ACTIVATE, PLAY, PAUSE, STOP, RECORD, RECORD_PAUSE, PREVIOUS, NEXT, GLYPH_COUNT };
constexpr int digit_x = GLYPH_COUNT * looks * cell_size, digit_width = 10;
constexpr int strip_width = digit_x + 11 * digit_width;

double absolute(double v)
{
    return v < 0 ? -v : v;
}

void draw_glyph(Image& image, int x0, Glyph glyph, uint32_t c)
{
    auto draw = [&](auto inside) { image.shape(x0, 0, x0 + cell_size, cell_size, c, inside); };
    switch (glyph) {
    case ACTIVATE: // a microphone: the head, its holder and the stand
        draw([](double u, double v) {
            const bool head = absolute(u - 16) < 4 && v >= 7 && v < 19
                && (v >= 11 || (u - 16) * (u - 16) + (v - 11) * (v - 11) <= 16);
            const double r2 = (u - 16) * (u - 16) + (v - 15) * (v - 15);
            const bool holder = v >= 15 && r2 <= 49 && r2 >= 30;
            const bool stand
                = (absolute(u - 16) < 1 && v >= 22 && v < 25) || (absolute(u - 16) < 5 && v >= 25 && v < 27);
            return head || holder || stand;
        });
        break;
    case PLAY:
        draw_transport_glyph(image, x0, TransportGlyph::PLAY, c);
        break;
    case PAUSE:
    case RECORD_PAUSE:
        draw_transport_glyph(image, x0, TransportGlyph::PAUSE, c);
        break;
    case STOP:
        draw_transport_glyph(image, x0, TransportGlyph::STOP, c);
        break;
    case RECORD:
        draw_transport_glyph(image, x0, TransportGlyph::RECORD, c);
        break;
    case PREVIOUS:
        draw_transport_glyph(image, x0, TransportGlyph::PREVIOUS, c);
        break;
    case NEXT:
        draw_transport_glyph(image, x0, TransportGlyph::NEXT, c);
        break;
    case GLYPH_COUNT:
        break;
    }
}

void draw_looks(Image& image, Glyph glyph)
{
    const int x = glyph * looks * cell_size;
    const uint32_t ink = glyph == RECORD || glyph == RECORD_PAUSE ? red : white;
    image.cell(x, 0, x + 32, 32, frame_dark, bar); // normal
    image.cell(x + 32, 0, x + 64, 32, accent, bar); // focused: a two-pixel accent edge
    image.cell(x + 33, 1, x + 63, 31, accent, bar);
    image.cell(x + 64, 0, x + 96, 32, frame_dark, accent); // pressed
    image.cell(x + 96, 0, x + 128, 32, frame_dark, hover); // hovered
    image.cell(x + 128, 0, x + 160, 32, accent, hover); // hovered and focused
    image.cell(x + 129, 1, x + 159, 31, accent, hover);
    image.cell(x + 160, 0, x + 192, 32, disabled_edge, disabled); // disabled
    for (int look = 0; look < 5; ++look)
        draw_glyph(image, x + look * cell_size, glyph, look == 2 && ink == red ? white : ink);
    draw_glyph(image, x + 160, glyph, disabled_edge);
}

// A digit in seven segments (or the colon), 10x16 design pixels at x0, y 8, on the dark frame colour.
void draw_digit(Image& image, int x0, int digit)
{
    image.fill(x0, 0, x0 + digit_width, cell_size, frame_dark);
    if (digit == 10) {
        image.fill(x0 + 4, 12, x0 + 6, 14, digit_lit);
        image.fill(x0 + 4, 18, x0 + 6, 20, digit_lit);
        return;
    }
    static const char* const segments[10]
        = { "abcdef", "bc", "abdeg", "abcdg", "bcfg", "acdfg", "acdefg", "abc", "abcdefg", "abcdfg" };
    const int l = x0 + 2, r = x0 + 8, top = 9, mid = 16, bottom = 23;
    for (const char* s = segments[digit]; *s; ++s) {
        switch (*s) {
        case 'a':
            image.fill(l + 1, top, r - 1, top + 1, digit_lit);
            break;
        case 'b':
            image.fill(r - 1, top + 1, r, mid, digit_lit);
            break;
        case 'c':
            image.fill(r - 1, mid + 1, r, bottom, digit_lit);
            break;
        case 'd':
            image.fill(l + 1, bottom, r - 1, bottom + 1, digit_lit);
            break;
        case 'e':
            image.fill(l, mid + 1, l + 1, bottom, digit_lit);
            break;
        case 'f':
            image.fill(l, top + 1, l + 1, mid, digit_lit);
            break;
        case 'g':
            image.fill(l + 1, mid, r - 1, mid + 1, digit_lit);
            break;
        }
    }
}

Image today_strip(int scale)
{
    Image image(strip_width, cell_size, scale);
    for (int glyph = 0; glyph < GLYPH_COUNT; ++glyph)
        draw_looks(image, Glyph(glyph));
    for (int digit = 0; digit <= 10; ++digit)
        draw_digit(image, digit_x + digit * digit_width, digit);
    return image;
}

// The preview: the item at 2/5 of its portrait size over a plain Today background.
Image preview()
{
    Image image(96, 24, 1);
    image.fill(0, 0, 96, 24, surface);
    for (int button = 0; button < 6; ++button)
        image.cell(1 + 14 * button, 1, 13 + 14 * button, 13, frame_dark, bar);
    image.shape(1 + 14 * 4, 1, 13 + 14 * 4, 13, red,
        [](double u, double v) { return (u - 6) * (u - 6) + (v - 6) * (v - 6) <= 9; });
    image.shape(1 + 14 * 2, 1, 13 + 14 * 2, 13, white,
        [](double u, double v) { return u >= 4 && u < 9 && absolute(v - 6) <= (9 - u) * 0.6; });
    image.fill(2, 17, 64, 20, bar); // the file name
    image.fill(72, 15, 94, 22, frame_dark); // the time
    return image;
}

} // namespace

bool write_today_bitmaps(const std::string& folder)
{
    return write_bmp(folder + "/today.bmp", today_strip(1))
        && write_bmp(folder + "/today_x2.bmp", today_strip(2))
        && write_bmp(folder + "/Today Default_preview.bmp", preview());
}
