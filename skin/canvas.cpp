// The canvas: clip stack, fills and lines.
#include "skin/canvas.h"

#include <algorithm>

Canvas::Canvas(HDC dc, SkinPair position, SkinPair size)
    : m_dc(dc)
{
    m_clips.push_back(
        RECT { position.first, position.second, position.first + size.first, position.second + size.second });
    apply_clip();
}

Canvas::~Canvas() = default;

void Canvas::push_clip(SkinPair position, SkinPair size)
{
    const RECT& top = m_clips.back();
    RECT r { std::max<LONG>(top.left, position.first), std::max<LONG>(top.top, position.second),
        std::min<LONG>(top.right, position.first + size.first),
        std::min<LONG>(top.bottom, position.second + size.second) };
    if (r.right <= r.left || r.bottom <= r.top)
        r = RECT { r.left, r.top, r.left, r.top }; // empty, at the larger left and top
    m_clips.push_back(r);
    apply_clip();
}

void Canvas::pop_clip()
{
    if (m_clips.size() > 1)
        m_clips.pop_back();
    apply_clip();
}

void Canvas::apply_clip()
{
    const RECT& top = m_clips.back();
    SelectClipRgn(m_dc, nullptr);
    IntersectClipRect(m_dc, top.left, top.top, top.right, top.bottom);
}

void Canvas::fill_rect(SkinPair position, SkinPair size, SkinColor colour)
{
    RECT r { position.first, position.second, position.first + size.first, position.second + size.second };
    HBRUSH brush = CreateSolidBrush(gdi_colour(colour));
    FillRect(m_dc, &r, brush);
    DeleteObject(brush);
}

void Canvas::draw_line(SkinPair from, SkinPair to, SkinColor colour)
{
    HPEN pen = CreatePen(PS_SOLID, 0, gdi_colour(colour));
    HGDIOBJ previous = SelectObject(m_dc, pen);
    POINT points[2] = { { from.first, from.second }, { to.first, to.second } };
    Polyline(m_dc, points, 2);
    SelectObject(m_dc, previous);
    DeleteObject(pen);
}

void Canvas::draw_polyline(std::span<const POINT> points, SkinColor colour)
{
    if (points.size() < 2)
        return;
    HPEN pen = CreatePen(PS_SOLID, 0, gdi_colour(colour));
    HGDIOBJ previous = SelectObject(m_dc, pen);
    Polyline(m_dc, points.data(), int(points.size()));
    SelectObject(m_dc, previous);
    DeleteObject(pen);
}

ClipScope::ClipScope(Canvas& canvas, SkinPair position, SkinPair size)
    : m_canvas(canvas)
{
    m_canvas.push_clip(position, size);
}

ClipScope::~ClipScope()
{
    m_canvas.pop_clip();
}
