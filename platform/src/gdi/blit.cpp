// Blits with raster operations, fills, pixels, pens and lines, and icons.
#include "core/kernel_object.h"
#include "gdi/gdi_object.h"
#include "screen/screen.h"

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace platform;

namespace {

// Draws into the 32-bit surfaces behind device contexts. BitBlt, StretchBlt and PatBlt all end in
// stretch, which looks the raster code up in a table and combines pixels, while rectangles and
// lines go through fill and plot. Clipping happens in DC coordinates against the DC's visible
// area, and the DC's origin is added only when a surface row is addressed. The public calls hold a
// ScreenPixelsLock while a DC's pixels are read or written, and the helpers rely on that. Icons
// keep their own copies of bitmaps and are drawn by a separate loop.
enum class Rop {
    copy,
    paint,
    and_,
    invert,
    erase,
    not_copy,
    not_erase,
    dst_invert,
    pat_copy,
    pat_invert,
    black,
    white
};

// One supported raster code. uses_source decides whether stretch resolves a source DC at all, and
// whether PatBlt accepts the code.
struct RopCode {
    DWORD code;
    Rop rop;
    bool uses_source;
};

constexpr RopCode rop_codes[] = {
    { SRCCOPY, Rop::copy, true },
    { SRCPAINT, Rop::paint, true },
    { SRCAND, Rop::and_, true },
    { SRCINVERT, Rop::invert, true },
    { SRCERASE, Rop::erase, true },
    { NOTSRCCOPY, Rop::not_copy, true },
    { NOTSRCERASE, Rop::not_erase, true },
    { DSTINVERT, Rop::dst_invert, false },
    { PATCOPY, Rop::pat_copy, false },
    { PATINVERT, Rop::pat_invert, false },
    { BLACKNESS, Rop::black, false },
    { WHITENESS, Rop::white, false },
};

// Linear search of the table. For an unknown code it returns false and leaves rop unset, so
// callers must test the result before they use rop.
bool rop_of(DWORD code, Rop& rop, bool& uses_source)
{
    for (const RopCode& entry : rop_codes) {
        if (entry.code == code) {
            rop = entry.rop;
            uses_source = entry.uses_source;
            return true;
        }
    }
    uses_source = false;
    return false;
}

constexpr uint32_t rgb_bits = 0x00FFFFFF;

// Combines destination d, source s and pattern p for one pixel. With d = 0x0000FF and s =
// 0x00FF00, paint gives 0x00FFFF and erase gives 0x00FF00. The mask drops the top byte, which a
// complement would otherwise fill with ones; copy and pat_copy pass their operand through
// unchanged.
inline uint32_t apply(Rop rop, uint32_t d, uint32_t s, uint32_t p)
{
    switch (rop) {
    case Rop::copy:
        return s;
    case Rop::paint:
        return (d | s) & rgb_bits;
    case Rop::and_:
        return (d & s) & rgb_bits;
    case Rop::invert:
        return (d ^ s) & rgb_bits;
    case Rop::erase:
        return (s & ~d) & rgb_bits;
    case Rop::not_copy:
        return ~s & rgb_bits;
    case Rop::not_erase:
        return ~(d | s) & rgb_bits;
    case Rop::dst_invert:
        return ~d & rgb_bits;
    case Rop::pat_copy:
        return p;
    case Rop::pat_invert:
        return (p ^ d) & rgb_bits;
    case Rop::black:
        return 0;
    case Rop::white:
        return rgb_bits;
    }
    return d;
}

// A missing or hollow brush yields 0, so pat_copy then writes black and pat_invert leaves the
// colour as it was.
uint32_t brush_pixel(const DcObject& dc)
{
    return dc.brush_object && !dc.brush_object->hollow ? pixel_of(dc.brush_object->colour) : 0;
}

// Applies a raster operation over a destination rectangle (DC coordinates) of the DC, reading the
// source (when there is one) through a mapping of destination to source coordinates.
struct SourceView {
    const Surface* surface = nullptr;
    POINT origin {};
    RECT bounds {}; // in source DC coordinates
};

// Blitting within one surface could read pixels the same blit has already overwritten. When both
// sides share a surface, the whole source is copied and the view is pointed at holder. The
// comparison is on surfaces, not DCs, so two DCs over one surface are caught too. copy and holder
// belong to the caller and must outlive the use of the view.
bool copy_if_same(const Surface* dest, SourceView& source, std::vector<uint32_t>& copy, Surface& holder)
{
    if (source.surface != dest)
        return false;
    holder.width = source.surface->width;
    holder.height = source.surface->height;
    copy.assign(
        source.surface->pixels, source.surface->pixels + size_t(holder.width) * size_t(holder.height));
    holder.pixels = copy.data();
    source.surface = &holder;
    return true;
}

// The shared core of the three blit calls. An unknown raster code or a bad DC fails, but an empty
// rectangle or one clipped away entirely counts as success with nothing drawn.
BOOL stretch(HDC dest_handle, int x, int y, int w, int h, HDC source_handle, int sx, int sy, int sw, int sh,
    DWORD code)
{
    auto dest = dc_get(dest_handle);
    if (!dest)
        return FALSE;
    Rop rop;
    bool uses_source;
    if (!rop_of(code, rop, uses_source)) {
        set_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Stays null for operations without a source, so source_handle is not even looked up for them.
    std::shared_ptr<DcObject> source;
    SourceView view;
    if (uses_source) {
        source = dc_get(source_handle);
        if (!source)
            return FALSE;
        view.surface = source->surface.get();
        view.origin = source->origin;
        view.bounds = source->bounds;
    }
    if (w <= 0 || h <= 0 || (uses_source && (sw <= 0 || sh <= 0)))
        return TRUE;
    RECT area = intersect(dest->visible(), RECT { x, y, x + w, y + h });
    if (rect_empty(area) || !dest->surface || !dest->surface->pixels)
        return TRUE;
    ScreenPixelsLock pixels(dest.get(), source.get());
    // Declared outside the loop because the view may point into both of them until the last row is
    // done.
    std::vector<uint32_t> copy;
    Surface holder;
    if (uses_source)
        copy_if_same(dest->surface.get(), view, copy, holder);
    const uint32_t pattern = brush_pixel(*dest);
    // At equal sizes source coordinates are plain offsets, which also permits whole-row copies.
    // The flag matters only when there is a source.
    const bool natural = sw == w && sh == h;
    for (int dy = area.top; dy < area.bottom; ++dy) {
        // Biased by the origin so that out can be indexed directly with DC x coordinates.
        uint32_t* out = dest->surface->row(dy + dest->origin.y) + dest->origin.x;
        int row_y = 0;
        if (uses_source) {
            // Scaling samples at the centre of each destination pixel, hence the doubled offset
            // plus one. Shrinking 4 rows to 2 gives (1 * 4) / 4 = 1 and (3 * 4) / 4 = 3, so source
            // rows 1 and 3 are used. The 64-bit product keeps large sizes from overflowing.
            row_y = natural ? sy + (dy - y) : sy + int((int64_t(2 * (dy - y) + 1) * sh) / (2 * int64_t(h)));
            // Rows that fall outside the source bounds leave the destination untouched instead of
            // painting it black.
            if (row_y < view.bounds.top || row_y >= view.bounds.bottom)
                continue;
        }
        const uint32_t* in = uses_source ? view.surface->row(row_y + view.origin.y) + view.origin.x : nullptr;
        if (uses_source && natural && rop == Rop::copy) {
            int from = area.left, to = area.right;
            // Both ends are mapped before either is trimmed, so the left trim cannot disturb the
            // right one. With x = 10, sx = -3, bounds starting at 0 and an area of 10 to 20, first
            // is -3 and last is 7; from moves to 13 and first to 0.
            int first = sx + (from - x), last = sx + (to - x);
            if (first < view.bounds.left) {
                from += view.bounds.left - first;
                first = view.bounds.left;
            }
            if (last > view.bounds.right)
                to -= last - view.bounds.right;
            // Trimming can leave nothing, and a negative width cast to size_t would become a huge
            // length.
            if (to > from)
                std::memmove(out + from, in + first, size_t(to - from) * 4);
            continue;
        }
        for (int dx = area.left; dx < area.right; ++dx) {
            uint32_t s = 0;
            if (uses_source) {
                int col
                    = natural ? sx + (dx - x) : sx + int((int64_t(2 * (dx - x) + 1) * sw) / (2 * int64_t(w)));
                if (col < view.bounds.left || col >= view.bounds.right)
                    continue;
                s = in[col];
            }
            // Reached for every operation except an unscaled copy; without a source, s stays 0 and
            // apply does not read it for these codes.
            out[dx] = apply(rop, out[dx], s, pattern);
        }
    }
    return TRUE;
}

// Clips r to the visible area itself, so callers may pass any rectangle. Right and bottom are
// exclusive.
void fill(DcObject& dc, RECT r, uint32_t pixel)
{
    r = intersect(dc.visible(), r);
    if (rect_empty(r) || !dc.surface || !dc.surface->pixels)
        return;
    for (int y = r.top; y < r.bottom; ++y) {
        uint32_t* out = dc.surface->row(y + dc.origin.y) + dc.origin.x;
        for (int x = r.left; x < r.right; ++x)
            out[x] = pixel;
    }
}

// Takes the visible rectangle as an argument so that line computes it once, not per pixel. The
// surface is not checked here; line has done that.
void plot(DcObject& dc, const RECT& visible, int x, int y, uint32_t pixel)
{
    if (x < visible.left || x >= visible.right || y < visible.top || y >= visible.bottom)
        return;
    dc.surface->row(y + dc.origin.y)[x + dc.origin.x] = pixel;
}

// A line from (x0, y0) to (x1, y1) with the DC's pen; the end point itself is not drawn.
void line(DcObject& dc, int x0, int y0, int x1, int y1)
{
    if (!dc.pen_object || dc.pen_object->style == PS_NULL || !dc.surface || !dc.surface->pixels)
        return;
    const uint32_t pixel = pixel_of(dc.pen_object->colour);
    const int width = dc.pen_object->width > 1 ? dc.pen_object->width : 1;
    const RECT visible = dc.visible();
    // Bresenham's method for all directions, with dy kept negative so one error term serves both
    // axes. From (0,0) to (3,1), error starts at 3 - 1 = 2 and the points drawn are (0,0), (1,0)
    // and (2,1).
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int step_x = x0 < x1 ? 1 : -1, step_y = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    int x = x0, y = y0;
    // Tested before drawing, so the end point is left out and a line whose ends coincide draws
    // nothing.
    while (x != x1 || y != y1) {
        if (width == 1) {
            plot(dc, visible, x, y, pixel);
        } else {
            // A wide pen stamps a square at each step. Width 3 covers x - 1 to x + 1; an even
            // width such as 4 covers x - 2 to x + 1, one more on the left and top.
            int half = width / 2;
            fill(dc, RECT { x - half, y - half, x - half + width, y - half + width }, pixel);
        }
        // Saved before either test, since the first one changes error and the second must still
        // judge the old value. Both may pass, which makes a diagonal step.
        int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x += step_x;
        }
        if (twice <= dx) {
            error += dx;
            y += step_y;
        }
    }
}

} // namespace

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int source_x, int source_y, DWORD rop)
{
    return stretch(dest, x, y, width, height, source, source_x, source_y, width, height, rop);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int source_x, int source_y,
    int source_width, int source_height, DWORD rop)
{
    return stretch(dest, x, y, width, height, source, source_x, source_y, source_width, source_height, rop);
}

// Source operations are turned away here, which is what makes the null source handle and zero
// source size passed to stretch harmless.
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop)
{
    Rop kind;
    bool uses_source;
    if (!rop_of(rop, kind, uses_source) || uses_source) {
        set_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return stretch(dc, x, y, width, height, nullptr, 0, 0, 0, 0, rop);
}

namespace {

// The surface pixel at a point of a DC (DC coordinates); nullptr where there is no DC or the point
// is not visible.
uint32_t* pixel_at(const std::shared_ptr<DcObject>& dc, int x, int y)
{
    if (!dc)
        return nullptr;
    RECT visible = dc->visible();
    if (x < visible.left || x >= visible.right || y < visible.top || y >= visible.bottom
        || !dc->surface->pixels)
        return nullptr;
    return dc->surface->row(y + dc->origin.y) + x + dc->origin.x;
}

} // namespace

// CLR_INVALID covers a bad handle as well as a point outside the visible area, as pixel_at returns
// nullptr for both.
COLORREF GetPixel(HDC handle, int x, int y)
{
    auto dc = dc_get(handle);
    ScreenPixelsLock pixels(dc.get());
    uint32_t* pixel = pixel_at(dc, x, y);
    return pixel ? colour_of(*pixel) : CLR_INVALID;
}

COLORREF SetPixel(HDC handle, int x, int y, COLORREF colour)
{
    auto dc = dc_get(handle);
    ScreenPixelsLock pixels(dc.get());
    uint32_t* pixel = pixel_at(dc, x, y);
    if (!pixel)
        return CLR_INVALID;
    *pixel = pixel_of(colour);
    return colour & 0xFFFFFF;
}

int FillRect(HDC handle, const RECT* rect, HBRUSH brush_handle)
{
    auto dc = dc_get(handle);
    auto brush = gdi_get<BrushObject>(brush_handle, GdiType::brush);
    if (!dc || !brush || !rect)
        return 0;
    ScreenPixelsLock pixels(dc.get());
    // A hollow brush paints nothing yet still reports success.
    if (!brush->hollow)
        fill(*dc, *rect, pixel_of(brush->colour));
    return 1;
}

BOOL Rectangle(HDC handle, int left, int top, int right, int bottom)
{
    auto dc = dc_get(handle);
    if (!dc)
        return FALSE;
    if (right <= left || bottom <= top)
        return TRUE;
    ScreenPixelsLock pixels(dc.get());
    // The interior is filled over the full rectangle first, so the outline drawn afterwards stays
    // on top.
    if (dc->brush_object && !dc->brush_object->hollow)
        fill(*dc, RECT { left, top, right, bottom }, pixel_of(dc->brush_object->colour));
    // Right and bottom are exclusive, so the outline runs along right - 1 and bottom - 1. Each
    // side omits its end point and the next side starts there, so going round in this order closes
    // the corners.
    line(*dc, left, top, right - 1, top);
    line(*dc, right - 1, top, right - 1, bottom - 1);
    line(*dc, right - 1, bottom - 1, left, bottom - 1);
    line(*dc, left, bottom - 1, left, top);
    return TRUE;
}

BOOL MoveToEx(HDC handle, int x, int y, LPPOINT previous)
{
    auto dc = dc_get(handle);
    if (!dc)
        return FALSE;
    if (previous)
        *previous = dc->position;
    dc->position = POINT { x, y };
    return TRUE;
}

BOOL LineTo(HDC handle, int x, int y)
{
    auto dc = dc_get(handle);
    if (!dc)
        return FALSE;
    {
        ScreenPixelsLock pixels(dc.get());
        line(*dc, dc->position.x, dc->position.y, x, y);
    }
    // The position advances even when the pen is null and nothing was drawn, so a following LineTo
    // continues from here.
    dc->position = POINT { x, y };
    return TRUE;
}

BOOL Polyline(HDC handle, const POINT* points, int count)
{
    auto dc = dc_get(handle);
    if (!dc || !points || count < 2) {
        set_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ScreenPixelsLock pixels(dc.get());
    // Each joint is drawn as the start of the next segment, and the last point is left out. The
    // DC's current position is neither used nor moved.
    for (int i = 1; i < count; ++i)
        line(*dc, points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
    return TRUE;
}

namespace {

// Gives the icon pixels of its own, so later drawing into the bitmap, or deleting it, does not
// change the icon. Returns nullptr when the handle is not a bitmap.
std::shared_ptr<Surface> copy_of_bitmap(HBITMAP handle)
{
    auto bitmap = gdi_get<BitmapObject>(handle, GdiType::bitmap);
    if (!bitmap)
        return nullptr;
    auto copy = std::make_shared<Surface>(bitmap->surface->width, bitmap->surface->height);
    if (copy->pixels)
        std::memcpy(copy->pixels, bitmap->surface->pixels, copy->storage.size() * 4);
    return copy;
}

} // namespace

HICON CreateIconIndirect(ICONINFO* info)
{
    if (!info || !info->hbmColor) {
        set_error(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto icon = std::make_shared<IconObject>();
    icon->colour = copy_of_bitmap(info->hbmColor);
    if (!icon->colour)
        return nullptr;
    // The mask is optional, but a mask handle that is given and does not resolve fails the whole
    // call.
    if (info->hbmMask) {
        icon->mask = copy_of_bitmap(info->hbmMask);
        if (!icon->mask)
            return nullptr;
    }
    return reinterpret_cast<HICON>(gdi_insert(icon));
}

BOOL DestroyIcon(HICON handle)
{
    // The type check keeps a handle to another kind of GDI object from being removed through this
    // call.
    if (!gdi_get<IconObject>(reinterpret_cast<HGDIOBJ>(handle), GdiType::icon))
        return FALSE;
    return gdi_remove(reinterpret_cast<HGDIOBJ>(handle)) ? TRUE : FALSE;
}

// The icon's mask is ANDed onto the destination, then its colour bitmap XORed, each stretched to
// the size asked for (0: the icon's own size).
BOOL DrawIconEx(HDC handle, int x, int y, HICON icon_handle, int width, int height, UINT, HBRUSH, UINT flags)
{
    auto dc = dc_get(handle);
    auto icon = gdi_get<IconObject>(reinterpret_cast<HGDIOBJ>(icon_handle), GdiType::icon);
    if (!dc || !icon)
        return FALSE;
    const Surface& colour = *icon->colour;
    if (width == 0)
        width = colour.width;
    if (height == 0)
        height = colour.height;
    if (width <= 0 || height <= 0 || colour.width <= 0 || colour.height <= 0 || !dc->surface->pixels)
        return TRUE;
    RECT area = intersect(dc->visible(), RECT { x, y, x + width, y + height });
    ScreenPixelsLock pixels(dc.get());
    for (int dy = area.top; dy < area.bottom; ++dy) {
        uint32_t* out = dc->surface->row(dy + dc->origin.y) + dc->origin.x;
        // Scales by rounding down, not by pixel centres as stretch does: shrinking 4 rows to 2
        // reads rows 0 and 2.
        int sy = int((int64_t(dy - y) * colour.height) / height);
        for (int dx = area.left; dx < area.right; ++dx) {
            int sx = int((int64_t(dx - x) * colour.width) / width);
            uint32_t d = out[dx];
            // A white mask pixel keeps the destination and a black one clears it, so black mask
            // with colour C gives C, while white mask with black colour stays transparent. The
            // mask is read at the colour bitmap's coordinates, so the size test guards a smaller
            // mask.
            if (icon->mask && (flags & DI_MASK) && sx < icon->mask->width && sy < icon->mask->height)
                d &= icon->mask->row(sy)[sx] | 0xFF000000u;
            else if (!icon->mask && (flags & DI_IMAGE))
                d = 0;
            if (flags & DI_IMAGE)
                d ^= colour.row(sy)[sx];
            out[dx] = d & rgb_bits;
        }
    }
    return TRUE;
}
