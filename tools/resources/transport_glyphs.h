// The transport glyphs the skins' strips share (record, pause, play, stop, previous and next), drawn
// in colour c into the 32x32 cell at x0; (u, v) are design pixels within the cell.
#pragma once

#include "tools/resources/skin_image.h"

// Each glyph is a yes-or-no test on a pixel's centre, which Image::shape runs over the cell at the
// image's own scale, so one set of numbers serves every scale. Only pixels that pass are
// recoloured, so the caller must paint the cell's background first.
enum class TransportGlyph { RECORD, PAUSE, PLAY, STOP, PREVIOUS, NEXT };

inline void draw_transport_glyph(Image& image, int x0, TransportGlyph glyph, uint32_t c)
{
    auto draw = [&](auto inside) { image.shape(x0, 0, x0 + 32, 32, c, inside); };
    auto absolute = [](double v) { return v < 0 ? -v : v; };
    // The upright base is at left and the tip at left + width. The half height shrinks by 0.75 per
    // pixel: PLAY, with left 11 and width 12, spans 9 above and below v = 16 at its base and
    // closes at u = 23.
    auto triangle_right = [&](double u, double v, double left, double width) {
        const double along = u - left;
        return along >= 0 && along < width && absolute(v - 16) <= (width - along) * 0.75;
    };
    auto triangle_left = [&](double u, double v, double right, double width) {
        const double along = right - u;
        return along >= 0 && along < width && absolute(v - 16) <= (width - along) * 0.75;
    };
    switch (glyph) {
    case TransportGlyph::RECORD:
        draw([](double u, double v) { return (u - 16) * (u - 16) + (v - 16) * (v - 16) <= 49; });
        break;
    case TransportGlyph::PAUSE:
        draw([](double u, double v) {
            return v >= 9 && v < 23 && ((u >= 10 && u < 14) || (u >= 18 && u < 22));
        });
        break;
    case TransportGlyph::PLAY:
        draw([&](double u, double v) { return triangle_right(u, v, 11, 12); });
        break;
    case TransportGlyph::STOP:
        draw([](double u, double v) { return u >= 10 && u < 22 && v >= 10 && v < 22; });
        break;
    case TransportGlyph::PREVIOUS:
        draw([&](double u, double v) {
            // Both bases are 6 pixels above and below the middle (8 * 0.75), matching the bar's 10
            // to 22.
            return triangle_left(u, v, 16, 8) || triangle_left(u, v, 24, 8)
                || (u >= 7 && u < 9 && v >= 10 && v < 22);
        });
        break;
    case TransportGlyph::NEXT:
        draw([&](double u, double v) {
            return triangle_right(u, v, 8, 8) || triangle_right(u, v, 16, 8)
                || (u >= 23 && u < 25 && v >= 10 && v < 22);
        });
        break;
    }
}
