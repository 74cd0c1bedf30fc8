// Pictures: the cache handle, the nine-grid with its single-colour shortcuts, mask blits, the
// per-pixel alpha path and hit testing.
#include "skin/picture.h"

#include <algorithm>

namespace {

// Draws a cached bitmap into a rectangle as a nine-grid and tells whether a point falls on a
// see-through part. Points a and d are the outer corners of the source, b and c those of its
// centre. Corners keep their natural size, while edges and centre are stretched or tiled. Without
// an alpha mask, draw() paints straight onto the canvas through mask blits; with one, it renders
// colour and mask into buffers, blends them over a copy of the canvas and copies the result back.
// Picture objects share cache entries through a count of uses.
constexpr COLORREF white = RGB(255, 255, 255);
constexpr COLORREF black = RGB(0, 0, 0);

// One coordinate of the hit test: the source coordinate of a destination position, or -1.
int32_t map_coordinate(
    int32_t position, int32_t p0, int32_t p1, int32_t a, int32_t b, int32_t c, int32_t d, bool stretch)
{
    if (position < p0 || position >= p1)
        return -1;
    const int32_t o = position - p0, lb = b - a;
    // The near border maps one to one. With a, b, c, d = 0, 4, 12, 16 and a destination 40 long,
    // offset 3 gives 3.
    if (o <= lb)
        return a + o;
    // The far border is measured from the destination's end: here it starts at 40 - 4 = 36, so
    // offset 38 gives 12 + 2 = 14.
    const int32_t rs = (p1 - p0) - (d - c);
    if (o >= rs)
        return c + (o - rs);
    // Offset 20 lies 16 into a centre 32 long: stretching gives 4 + 16 * 8 / 32 = 8, tiling gives
    // 4 + 16 % 8 = 4. The product is taken in 64 bits against overflow.
    if (stretch)
        return b + int32_t(int64_t(o - lb) * (c - b) / (rs - lb));
    // An empty centre has no period, and the test keeps the remainder from dividing by zero.
    return c == b ? 0 : b + (o - lb) % (c - b);
}

// Shares out the excess when two borders are longer than the span: 10 and 10 in 15 are 5 too long
// and become 8 and 7.
void shrink_borders(int32_t& first, int32_t& second, int32_t span)
{
    const int32_t t = first + second - span;
    if (t <= 0)
        return;
    first -= t / 2;
    second -= (t + 1) / 2;
    // A border cut below zero passes the rest to the other: 2 and 20 in 10 give -4 and 14, then 0
    // and 10.
    if (first < 0) {
        second += first;
        first = 0;
    }
    if (second < 0) {
        first += second;
        second = 0;
    }
}

} // namespace

Picture::Picture()
{
    bitmap_cache_picture_created();
}

Picture::Picture(const std::u16string& name, bool stretch, int32_t scale)
    : m_stretch(stretch)
{
    bitmap_cache_picture_created();
    m_entry = bitmap_cache_get(name, scale);
    // The whole scaled image, as drawn.
    const SkinPair size = m_entry->bitmap->scaled_size();
    // With c equal to d there is no right or bottom border.
    m_c = m_d = size;
}

Picture::Picture(const Picture& other)
    : m_entry(other.m_entry)
    , m_a(other.m_a)
    , m_b(other.m_b)
    , m_c(other.m_c)
    , m_d(other.m_d)
    , m_stretch(other.m_stretch)
{
    // A copy counts as a picture of its own and as one more use of the shared entry, to match the
    // two calls in the destructor.
    bitmap_cache_picture_created();
    if (m_entry)
        ++m_entry->uses;
}

Picture& Picture::operator=(const Picture& other)
{
    // Takes the new use before giving up the old one. When both sides share an entry the count is
    // left alone, which also covers self-assignment.
    if (m_entry != other.m_entry) {
        if (other.m_entry)
            ++other.m_entry->uses;
        bitmap_cache_release(m_entry);
        m_entry = other.m_entry;
    }
    m_a = other.m_a;
    m_b = other.m_b;
    m_c = other.m_c;
    m_d = other.m_d;
    m_stretch = other.m_stretch;
    return *this;
}

Picture::~Picture()
{
    bitmap_cache_release(m_entry);
    bitmap_cache_picture_destroyed();
}

SkinPair Picture::size() const
{
    return { m_d.first - m_a.first, m_d.second - m_a.second };
}

// Adds up the borders without the centre: cuts at 0, 4, 12 and 16 give 4 + 4 = 8.
SkinPair Picture::min_size() const
{
    return { (m_b.first - m_a.first) + (m_d.first - m_c.first),
        (m_b.second - m_a.second) + (m_d.second - m_c.second) };
}

void MaskedBlit::natural(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) const
{
    // A white mask pixel turns the destination white, and the AND then leaves the image's pixel. A
    // black one leaves the destination as it is, and the image must be white there for the AND to
    // keep it.
    if (mask) {
        BitBlt(dest, x, y, w, h, mask, sx, sy, SRCPAINT);
        BitBlt(dest, x, y, w, h, image, sx, sy, SRCAND);
    } else {
        BitBlt(dest, x, y, w, h, image, sx, sy, rop);
    }
}

void MaskedBlit::tile(
    int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, int32_t tw, int32_t th) const
{
    // A tile size of zero would never advance the loops below.
    if (w <= 0 || h <= 0 || tw <= 0 || th <= 0)
        return;
    // The last tile in each direction is cut to fit: a width of 20 with tiles of 8 is drawn as 8,
    // 8 and 4.
    for (int32_t tx = 0; tx < w; tx += tw)
        for (int32_t ty = 0; ty < h; ty += th)
            natural(x + tx, y + ty, std::min(tw, w - tx), std::min(th, h - ty), sx, sy);
}

void MaskedBlit::stretch(
    int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, int32_t sw, int32_t sh) const
{
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0)
        return;
    if (mask) {
        StretchBlt(dest, x, y, w, h, mask, sx, sy, sw, sh, SRCPAINT);
        StretchBlt(dest, x, y, w, h, image, sx, sy, sw, sh, SRCAND);
    } else {
        StretchBlt(dest, x, y, w, h, image, sx, sy, sw, sh, rop);
    }
}

namespace {

void solid_fill(HDC dc, int32_t x, int32_t y, int32_t w, int32_t h, COLORREF colour)
{
    if (w <= 0 || h <= 0)
        return;
    // FillRect leaves out the right and bottom edges, so exactly w by h pixels are filled.
    RECT r { x, y, x + w, y + h };
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

void solid_vertical_line(HDC dc, int32_t x, int32_t y, int32_t length, COLORREF colour)
{
    if (length <= 0)
        return;
    HPEN pen = CreatePen(PS_SOLID, 0, colour);
    HGDIOBJ previous = SelectObject(dc, pen);
    // Polyline does not draw its end point, so ending at y + length paints length pixels.
    POINT points[2] = { { x, y }, { x, y + length } };
    Polyline(dc, points, 2);
    // The pen must be out of the device context before it is deleted.
    SelectObject(dc, previous);
    DeleteObject(pen);
}

} // namespace

// k is the bitmap's scale. An edge or centre whose source is k by k pixels is painted in the
// colour of one sampled pixel, which saves many small blits.
void draw_nine_grid(
    const MaskedBlit& blit, const Picture& picture, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t k)
{
    const SkinPair A = picture.a(), B = picture.b(), C = picture.c(), D = picture.d();
    const int32_t W = x1 - x0, H = y1 - y0;
    int32_t l = B.first - A.first, r = D.first - C.first;
    int32_t tp = B.second - A.second, bt = D.second - C.second;
    // Must come before the sizes below are worked out. Source positions use the cut widths counted
    // from the outer corners, so a shortened border loses its inner pixels.
    shrink_borders(l, r, W);
    shrink_borders(tp, bt, H);
    const int32_t sw = C.first - B.first, sh = C.second - B.second;
    const int32_t cw = W - l - r, ch = H - tp - bt;
    const bool stretch = picture.stretch();

    // Corners at natural size.
    if (l > 0 && tp > 0)
        blit.natural(x0, y0, l, tp, A.first, A.second);
    if (r > 0 && tp > 0)
        blit.natural(x1 - r, y0, r, tp, D.first - r, A.second);
    if (l > 0 && bt > 0)
        blit.natural(x0, y1 - bt, l, bt, A.first, D.second - bt);
    if (r > 0 && bt > 0)
        blit.natural(x1 - r, y1 - bt, r, bt, D.first - r, D.second - bt);

    auto part
        = [&](int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, int32_t tw, int32_t th) {
              if (stretch)
                  blit.stretch(x, y, w, h, sx, sy, tw, th);
              else
                  blit.tile(x, y, w, h, sx, sy, tw, th);
          };
    // The mask says whether a single-colour line or fill shows.
    auto mask_is = [&](int32_t sx, int32_t sy, COLORREF colour) {
        // Without a mask each pixel counts as white, that is, as opaque.
        return blit.mask ? GetPixel(blit.mask, sx, sy) == colour : colour == white;
    };
    auto lines = [&](int32_t x, int32_t sx, int32_t sy) {
        if (!mask_is(sx, sy, white))
            return;
        const COLORREF colour = GetPixel(blit.image, sx, sy);
        for (int32_t i = 0; i < k; ++i)
            solid_vertical_line(blit.dest, x + i, y0 + tp, ch, colour);
    };
    auto fills = [&](int32_t y, int32_t count, int32_t w, int32_t h, int32_t x, int32_t sx, int32_t sy) {
        if (blit.mask && mask_is(sx, sy, black))
            return;
        const COLORREF colour = GetPixel(blit.image, sx, sy);
        for (int32_t i = 0; i < count; ++i)
            solid_fill(blit.dest, x, y + i, w, h, colour);
    };

    // Left and right edges.
    if (l == k && sh == k)
        lines(x0, A.first, A.second + tp);
    else
        part(x0, y0 + tp, l, ch, A.first, A.second + tp, l, sh);
    if (r == k && sh == k)
        lines(x1 - r, D.first - r, A.second + tp);
    else
        part(x1 - r, y0 + tp, r, ch, D.first - r, A.second + tp, r, sh);
    // Top and bottom edges.
    if (sw == k && tp == k)
        fills(y0, k, cw, 1, x0 + l, A.first + l, A.second);
    else
        part(x0 + l, y0, cw, tp, A.first + l, A.second, sw, tp);
    if (sw == k && bt == k)
        fills(y1 - bt, k, cw, 1, x0 + l, A.first + l, D.second - bt);
    else
        part(x0 + l, y1 - bt, cw, bt, A.first + l, D.second - bt, sw, bt);
    // Centre.
    if (sw == k && sh == k)
        fills(y0 + tp, 1, cw, ch, x0 + l, B.first, B.second);
    else
        part(x0 + l, y0 + tp, cw, ch, B.first, B.second, sw, sh);
}

void blend_pixels(uint32_t* dest, const uint32_t* rendered, size_t count)
{
    constexpr uint32_t M = 0x00FF00FF;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t d = dest[i], s = rendered[i], a = s >> 24;
        // Blends red and blue together. Each channel comes to s * a + d * (256 - a), which stays
        // below 65536, so nothing carries into its neighbour, and a borrow in the difference
        // cancels out. With s = 200, d = 100 and a = 128 the result is 150.
        const uint32_t rb = (((s & M) - (d & M)) * a + ((d & M) << 8)) >> 8;
        const uint32_t ga = ((((s >> 8) & M) - ((d >> 8) & M)) * a + (((d >> 8) & M) << 8)) >> 8;
        dest[i] = (rb & M) | ((ga & M) << 8);
    }
}

void Picture::draw(Canvas& canvas, SkinPair position, SkinPair size) const
{
    Bitmap* bitmap = this->bitmap();
    if (!bitmap || !bitmap->is_loaded() || size.first <= 0 || size.second <= 0)
        return;
    const int32_t k = bitmap->scale();
    if (!bitmap->alpha_mask()) {
        HDCSelector image(canvas.dc(), bitmap->scaled_image()), mask(canvas.dc(), bitmap->scaled_mask());
        MaskedBlit blit { canvas.dc(), image.dc(), mask.dc(), SRCCOPY };
        draw_nine_grid(blit, *this, position.first, position.second, position.first + size.first,
            position.second + size.second, k);
        return;
    }

    // Per-pixel alpha in 32-bit DIB sections of the destination's size.
    const int32_t w = size.first, h = size.second;
    Dib32 captured(w, h), rendered(w, h), mask_render(w, h);
    // If a buffer cannot be made, the canvas stays as it was.
    if (!captured.is_valid() || !rendered.is_valid() || !mask_render.is_valid())
        return;
    const size_t count = size_t(w) * size_t(h);
    {
        // The block ends this selection, because captured is selected again at the end and GDI
        // lets a bitmap be in one device context at a time.
        HDCSelector target(canvas.dc(), captured.bitmap());
        BitBlt(target.dc(), 0, 0, w, h, canvas.dc(), position.first, position.second, SRCCOPY);
    }
    for (size_t i = 0; i < count; ++i)
        captured.pixels()[i] |= 0xFF000000u;
    {
        HDCSelector image(canvas.dc(), bitmap->scaled_image()), mask(canvas.dc(), bitmap->scaled_mask());
        HDCSelector image_target(canvas.dc(), rendered.bitmap()),
            mask_target(canvas.dc(), mask_render.bitmap());
        // Both renders use the same geometry and no mask, so each colour pixel lines up with its
        // alpha value.
        draw_nine_grid(MaskedBlit { image_target.dc(), image.dc(), nullptr, SRCCOPY }, *this, 0, 0, w, h, k);
        draw_nine_grid(MaskedBlit { mask_target.dc(), mask.dc(), nullptr, SRCCOPY }, *this, 0, 0, w, h, k);
    }
    // The low byte of the rendered mask becomes the alpha byte that blend_pixels() reads.
    for (size_t i = 0; i < count; ++i)
        rendered.pixels()[i]
            = (rendered.pixels()[i] & 0x00FFFFFFu) | ((mask_render.pixels()[i] & 0xFFu) << 24);
    blend_pixels(captured.pixels(), rendered.pixels(), count);
    HDCSelector source(canvas.dc(), captured.bitmap());
    BitBlt(canvas.dc(), position.first, position.second, w, h, source.dc(), 0, 0, SRCCOPY);
}

// True means that the point meets nothing opaque: it is outside the rectangle, on a black mask
// pixel, or there is no bitmap. False means that the picture covers it.
bool Picture::hit_test(SkinPair point, SkinPair position, SkinPair size) const
{
    Bitmap* bitmap = this->bitmap();
    if (!bitmap)
        return true;
    const int32_t x = map_coordinate(point.first, position.first, position.first + size.first, m_a.first,
        m_b.first, m_c.first, m_d.first, m_stretch);
    const int32_t y = map_coordinate(point.second, position.second, position.second + size.second, m_a.second,
        m_b.second, m_c.second, m_d.second, m_stretch);
    if (x < 0 || y < 0)
        return true;
    // Without a mask the whole rectangle counts as covered.
    if (!bitmap->scaled_mask())
        return false;
    HDCSelector mask(nullptr, bitmap->scaled_mask());
    return GetPixel(mask.dc(), x, y) == black;
}
