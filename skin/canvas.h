// The drawing target of controls: a device context with a stack of clip rectangles.
#pragma once

#include "skin/skin_file.h"
#include "win/gdi.h"

#include <span>
#include <vector>

class Canvas {
public:
    Canvas(HDC dc, SkinPair position, SkinPair size);
    virtual ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC dc() const { return m_dc; }
    // The top clip rectangle (left, top, right, bottom).
    const RECT& clip() const { return m_clips.back(); }

    void push_clip(SkinPair position, SkinPair size);
    void pop_clip();

    void fill_rect(SkinPair position, SkinPair size, SkinColor colour);
    // A one-pixel line; the end point itself is not drawn.
    void draw_line(SkinPair from, SkinPair to, SkinColor colour);
    // The points joined by one-pixel lines in one polyline; the last point itself is not drawn.
    void draw_polyline(std::span<const POINT> points, SkinColor colour);

private:
    void apply_clip();

    HDC m_dc;
    std::vector<RECT> m_clips;
};

// Pushes a clip rectangle for the life of the object.
class ClipScope {
public:
    ClipScope(Canvas& canvas, SkinPair position, SkinPair size);
    ~ClipScope();
    ClipScope(const ClipScope&) = delete;
    ClipScope& operator=(const ClipScope&) = delete;

private:
    Canvas& m_canvas;
};

// The GDI colour of a skin colour (its fourth byte is not used).
inline COLORREF gdi_colour(SkinColor colour)
{
    return RGB(colour.red, colour.green, colour.blue);
}
