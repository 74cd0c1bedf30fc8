// Conformance of the drawing calls: DCs and selection, DIB sections, raster operations, stretching,
// clipping, fills, pens and lines, pixels, icons, stale handles and the screen's capabilities.
#include "win/gdi.h"
#include "win/kernel.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A memory DC with a top-down 32-bit DIB section selected, its pixels in reach.
struct Dib {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    // The DC's own starting bitmap, kept so that the destructor can take the section out of the DC
    // before deleting it.
    HGDIOBJ previous = nullptr;
    // Points into memory that belongs to the bitmap, so it is valid only until
    // DeleteObject(bitmap) and is never freed by itself.
    uint32_t* bits = nullptr;
    int width, height;

    // Every pixel starts as fill, so a test can tell touched pixels from untouched ones. A 32-bit
    // row needs no padding, which is why the pixels form one run of w * h values.
    Dib(int w, int h, uint32_t fill = 0)
        : width(w)
        , height(h)
    {
        BITMAPINFO info {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        // The negative height makes the section top-down: bits[0] is the top left pixel, which the
        // indexing in at() relies on.
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint32_t*>(p);
        dc = CreateCompatibleDC(nullptr);
        previous = SelectObject(dc, bitmap);
        for (int i = 0; i < w * h; ++i)
            bits[i] = fill;
    }
    ~Dib()
    {
        // The order matters: a bitmap that is still selected is not deleted, so it leaves the DC
        // first.
        SelectObject(dc, previous);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    // Drops the top byte, which carries no colour in a BI_RGB section. In a surface 3 wide, at(1,
    // 1) reads bits[4]. Coordinates are not checked, so they must lie inside the surface.
    uint32_t at(int x, int y) const { return bits[y * width + x] & 0xFFFFFF; }
};

TEST(GdiScreen, CapabilitiesOfTheScreenDc)
{
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 240);
    EXPECT_EQ(GetDeviceCaps(screen, VERTRES), 320);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32);
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 0) << "a released DC is stale";
    EXPECT_EQ(ReleaseDC(nullptr, screen), 0);
}

TEST(GdiObjects, SelectReturnsThePreviousObjectAndStaleHandlesFail)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // A new memory DC starts with the stock white brush and black pen, so the first selection of
    // each kind has to hand those back.
    HGDIOBJ old = SelectObject(dc, red);
    EXPECT_EQ(old, GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(SelectObject(dc, old), red);
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    // Pens and brushes are held separately: the pen's selection returns the former pen, whatever
    // happened to the brush.
    EXPECT_EQ(SelectObject(dc, pen), GetStockObject(BLACK_PEN));
    // Takes the pen out of the DC so that it is not in use when it is deleted below.
    SelectObject(dc, GetStockObject(BLACK_PEN));
    EXPECT_TRUE(DeleteObject(red));
    // A deleted handle stays dead: neither a second deletion nor a selection may succeed with it.
    EXPECT_FALSE(DeleteObject(red));
    EXPECT_EQ(SelectObject(dc, red), nullptr);
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH))) << "stock objects are kept";
    EXPECT_NE(GetObjectType(GetStockObject(BLACK_BRUSH)), 0u);
    EXPECT_EQ(GetObjectType(dc), DWORD(OBJ_MEMDC));
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_FALSE(DeleteDC(dc));
    // CloseHandle is for kernel objects, so a GDI handle, here one already deleted, has to be
    // refused.
    EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(pen)));
}

TEST(GdiObjects, ABitmapIsSelectedIntoOneDcAtATimeAndNotDeletedWhileSelected)
{
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 4, 3);
    HDC a = CreateCompatibleDC(screen);
    HDC b = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(a, bitmap);
    ASSERT_NE(old, nullptr);
    // The bitmap is still in the first DC, so the second gets null and keeps what it had.
    EXPECT_EQ(SelectObject(b, bitmap), nullptr);
    EXPECT_FALSE(DeleteObject(bitmap));
    BITMAP record {};
    // GetObject returns the number of bytes it wrote, so a full record gives its own size.
    ASSERT_EQ(GetObject(bitmap, sizeof record, &record), int(sizeof record));
    EXPECT_EQ(record.bmWidth, 4);
    EXPECT_EQ(record.bmHeight, 3);
    EXPECT_EQ(record.bmBitsPixel, 32);
    EXPECT_EQ(record.bmPlanes, 1);
    EXPECT_EQ(SelectObject(a, old), bitmap);
    EXPECT_NE(SelectObject(b, bitmap), nullptr) << "free again once deselected";
    DeleteDC(b); // deleting the DC frees the bitmap too
    EXPECT_TRUE(DeleteObject(bitmap));
    DeleteDC(a);
    ReleaseDC(nullptr, screen);
}

TEST(GdiBitmaps, DibSectionPixelsAreTheMemoryTheDcDrawsInto)
{
    Dib dib(3, 2);
    // The right and bottom edges are exclusive: this covers column 1 in rows 0 and 1, and nothing
    // else.
    RECT r { 1, 0, 2, 2 };
    HBRUSH brush = CreateSolidBrush(RGB(0x11, 0x22, 0x33));
    FillRect(dib.dc, &r, brush);
    DeleteObject(brush);
    EXPECT_EQ(dib.at(1, 0), 0x112233u) << "0xAARRGGBB in memory, COLORREF 0x00BBGGRR";
    EXPECT_EQ(dib.at(1, 1), 0x112233u);
    EXPECT_EQ(dib.at(0, 0), 0u);
    // Index 2 is the pixel (2, 0). The value is written straight to memory and read back through
    // the DC, where GetPixel swaps the byte order: 0x00AABBCC becomes the COLORREF 0x00CCBBAA.
    dib.bits[2] = 0x00AABBCC;
    EXPECT_EQ(GetPixel(dib.dc, 2, 0), RGB(0xAA, 0xBB, 0xCC));
    // Column 3 is the first one past the right edge of a surface 3 wide.
    EXPECT_EQ(GetPixel(dib.dc, 3, 0), CLR_INVALID);
    BITMAP record {};
    GetObject(dib.bitmap, sizeof record, &record);
    EXPECT_EQ(record.bmBits, dib.bits);

    BITMAPINFO bad {};
    bad.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bad.bmiHeader.biWidth = 2;
    bad.bmiHeader.biHeight = -2;
    bad.bmiHeader.biPlanes = 1;
    bad.bmiHeader.biBitCount = 24;
    // Starts as something other than null, so that the last check proves the failed call cleared
    // it.
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(nullptr, &bad, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
}

// Colours are written as 0xRRGGBB, the order they have in the section's memory and not that of a
// COLORREF.
struct RopCase {
    DWORD rop;
    uint32_t dest, source, brush, expected;
};

class GdiRops : public ::testing::TestWithParam<RopCase> { };

TEST_P(GdiRops, RasterOperationOnKnownPixels)
{
    const RopCase& c = GetParam();
    // Two pixels wide while the blit covers one, so the second pixel shows whether the operation
    // spilled over.
    Dib dest(2, 1, c.dest), source(2, 1, c.source);
    // Turns the memory order into a COLORREF: 0x445566 gives RGB(0x44, 0x55, 0x66), which is
    // 0x00665544.
    HBRUSH brush = CreateSolidBrush(RGB((c.brush >> 16) & 0xFF, (c.brush >> 8) & 0xFF, c.brush & 0xFF));
    HGDIOBJ old = SelectObject(dest.dc, brush);
    EXPECT_TRUE(BitBlt(dest.dc, 0, 0, 1, 1, source.dc, 0, 0, c.rop));
    EXPECT_EQ(dest.at(0, 0), c.expected);
    EXPECT_EQ(dest.at(1, 0), c.dest & 0xFFFFFF) << "outside the blit";
    SelectObject(dest.dc, old);
    DeleteObject(brush);
}

// The expected values follow from the bits. SRCERASE is the source AND the inverted destination:
// 0xFFFF00 & 0x00FFFF = 0x00FF00. SRCINVERT is XOR: 0xFF00FF ^ 0x0F0F0F = 0xF00FF0. DSTINVERT,
// BLACKNESS and WHITENESS get a source that must not matter, and PATCOPY takes the brush alone.
INSTANTIATE_TEST_SUITE_P(Table, GdiRops,
    ::testing::Values(RopCase { SRCCOPY, 0x123456, 0xABCDEF, 0, 0xABCDEF },
        RopCase { SRCPAINT, 0x0F0F00, 0xF000F0, 0, 0xFF0FF0 },
        RopCase { SRCAND, 0x0F0FFF, 0xFF00F0, 0, 0x0F00F0 },
        RopCase { SRCINVERT, 0xFF00FF, 0x0F0F0F, 0, 0xF00FF0 },
        RopCase { SRCERASE, 0xFF0000, 0xFFFF00, 0, 0x00FF00 },
        RopCase { NOTSRCCOPY, 0x000000, 0x00FF0F, 0, 0xFF00F0 },
        RopCase { DSTINVERT, 0x00FF00, 0x123456, 0, 0xFF00FF },
        RopCase { BLACKNESS, 0x123456, 0x123456, 0, 0x000000 },
        RopCase { WHITENESS, 0x123456, 0x123456, 0, 0xFFFFFF },
        RopCase { PATCOPY, 0x123456, 0x000000, 0x445566, 0x445566 }));

TEST(GdiBlits, MaskBlitShowsTheImageUnderWhiteAndKeepsTheBackgroundUnderBlack)
{
    // The mask convention of skin pictures: OR the mask, then AND the image (white where masked).
    Dib dest(2, 1, 0x808080), mask(2, 1), image(2, 1);
    mask.bits[0] = 0xFFFFFF; // opaque
    mask.bits[1] = 0x000000; // transparent
    image.bits[0] = 0x00FF00;
    image.bits[1] = 0xFFFFFF;
    // The OR has to come first. It turns the opaque pixel white, so the AND leaves exactly the
    // image's green there. The other way round, the opaque pixel would end up white. The
    // transparent pixel is ORed with 0 and ANDed with white, so it keeps 0x808080.
    BitBlt(dest.dc, 0, 0, 2, 1, mask.dc, 0, 0, SRCPAINT);
    BitBlt(dest.dc, 0, 0, 2, 1, image.dc, 0, 0, SRCAND);
    EXPECT_EQ(dest.at(0, 0), 0x00FF00u);
    EXPECT_EQ(dest.at(1, 0), 0x808080u);
}

TEST(GdiBlits, ClippingAndSourceBoundsLimitTheBlit)
{
    Dib dest(4, 4, 0x111111), source(2, 2, 0xEEEEEE);
    EXPECT_EQ(IntersectClipRect(dest.dc, 1, 1, 3, 3), SIMPLEREGION);
    // Asks for 4 by 4 pixels from a source of 2 by 2. Where the source has no pixel the
    // destination stays as it was, rather than turning black.
    BitBlt(dest.dc, 0, 0, 4, 4, source.dc, 0, 0, SRCCOPY);
    // Only (1,1) is inside both the clip and the source.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(dest.at(x, y), x == 1 && y == 1 ? 0xEEEEEEu : 0x111111u) << x << "," << y;
    RECT box;
    EXPECT_EQ(GetClipBox(dest.dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.left, 1);
    EXPECT_EQ(box.right, 3);
    // Intersecting only ever narrows: 5 to 6 shares nothing with the present 1 to 3, so the clip
    // becomes empty.
    EXPECT_EQ(IntersectClipRect(dest.dc, 5, 5, 6, 6), NULLREGION);
    // A null region removes the clip altogether, and the clip box goes back to the whole surface,
    // 4 wide.
    EXPECT_EQ(SelectClipRgn(dest.dc, nullptr), SIMPLEREGION);
    EXPECT_EQ(GetClipBox(dest.dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 4);
    // Covers columns 2 and 3 of row 0, so the fill below may change just those two pixels.
    HRGN region = CreateRectRgn(2, 0, 4, 1);
    EXPECT_EQ(SelectClipRgn(dest.dc, region), SIMPLEREGION);
    DeleteObject(region); // the DC keeps its own copy
    RECT all { 0, 0, 4, 4 };
    FillRect(dest.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(dest.at(1, 0), 0x111111u);
    EXPECT_EQ(dest.at(2, 0), 0u);
    EXPECT_EQ(dest.at(3, 0), 0u);
    EXPECT_EQ(dest.at(2, 1), 0x111111u);
}

TEST(GdiBlits, StretchDoublesEachPixelAndShrinksBySampling)
{
    Dib source(2, 1), wide(4, 2), narrow(1, 1);
    source.bits[0] = 0xFF0000;
    source.bits[1] = 0x0000FF;
    EXPECT_TRUE(StretchBlt(wide.dc, 0, 0, 4, 2, source.dc, 0, 0, 2, 1, SRCCOPY));
    // Columns 0 and 1 come from source pixel 0, columns 2 and 3 from source pixel 1, without
    // blending between them.
    const uint32_t expected[] = { 0xFF0000, 0xFF0000, 0x0000FF, 0x0000FF };
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(wide.at(x, y), expected[x]);
    // The span 0 to 4 has its centre at column 2, which is blue. Sampling the left edge would give
    // red, and averaging a purple.
    EXPECT_TRUE(StretchBlt(narrow.dc, 0, 0, 1, 1, wide.dc, 0, 0, 4, 2, SRCCOPY));
    EXPECT_EQ(narrow.at(0, 0), 0x0000FFu) << "the centre of the source span";
    EXPECT_TRUE(StretchBlt(narrow.dc, 0, 0, 0, 1, wide.dc, 0, 0, 4, 2, SRCCOPY)) << "empty: nothing";
}

TEST(GdiBlits, OverlappingBlitWithinOneSurface)
{
    Dib dib(4, 1);
    for (int i = 0; i < 4; ++i)
        dib.bits[i] = uint32_t(i + 1);
    // The target lies one pixel to the right of the source. Copying from left to right in place
    // would smear the first pixel into 1, 1, 1, 1; the right result is 1, 1, 2, 3.
    BitBlt(dib.dc, 1, 0, 3, 1, dib.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(dib.at(1, 0), 1u);
    EXPECT_EQ(dib.at(2, 0), 2u);
    EXPECT_EQ(dib.at(3, 0), 3u);
    // Now the target lies to the left, over 1, 1, 2, 3. Pixel 0 must read pixel 1 before that one
    // changes: 1 | 1 = 1, then 1 | 2 = 3. Working from the right would give pixel 0 the value 1 |
    // 3 = 3.
    BitBlt(dib.dc, 0, 0, 2, 1, dib.dc, 1, 0, SRCPAINT);
    EXPECT_EQ(dib.at(0, 0), 1u | 1u);
    EXPECT_EQ(dib.at(1, 0), 1u | 2u);
}

TEST(GdiLines, PolylineLeavesOutTheEndPoint)
{
    Dib dib(5, 5);
    // A width of 0 means a line one pixel thick.
    HPEN pen = CreatePen(PS_SOLID, 0, RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(dib.dc, pen);
    POINT points[] = { { 1, 1 }, { 4, 1 } };
    EXPECT_TRUE(Polyline(dib.dc, points, 2));
    EXPECT_EQ(dib.at(1, 1), 0xFFFFFFu);
    EXPECT_EQ(dib.at(3, 1), 0xFFFFFFu);
    EXPECT_EQ(dib.at(4, 1), 0u);
    MoveToEx(dib.dc, 0, 0, nullptr);
    LineTo(dib.dc, 0, 3);
    EXPECT_EQ(dib.at(0, 2), 0xFFFFFFu);
    EXPECT_EQ(dib.at(0, 3), 0u);
    MoveToEx(dib.dc, 0, 4, nullptr);
    // Passes through (0, 4), (1, 3), (2, 2) and (3, 1), and stops before (4, 0).
    LineTo(dib.dc, 4, 0); // a diagonal, one pixel per step
    EXPECT_EQ(dib.at(1, 3), 0xFFFFFFu);
    EXPECT_EQ(dib.at(3, 1), 0xFFFFFFu);
    EXPECT_EQ(dib.at(4, 0), 0u);
    // A single point makes no line, and the call reports failure.
    EXPECT_FALSE(Polyline(dib.dc, points, 1));
    SelectObject(dib.dc, old);
    DeleteObject(pen);
}

TEST(GdiPixels, SetPixelAndColoursAndModes)
{
    Dib dib(2, 2);
    EXPECT_EQ(SetPixel(dib.dc, 1, 1, RGB(1, 2, 3)), RGB(1, 2, 3));
    // Index 3 is (1, 1) in a surface 2 wide. The COLORREF 0x00030201 is stored as 0x010203.
    EXPECT_EQ(dib.bits[3] & 0xFFFFFF, 0x010203u);
    EXPECT_EQ(SetPixel(dib.dc, 2, 0, 0), CLR_INVALID);
    // Each setter returns the value it replaces, so the first calls show a new DC's defaults
    // (black text, white background, opaque) and the repeated ones show that the new value was
    // kept.
    EXPECT_EQ(SetTextColor(dib.dc, RGB(9, 9, 9)), 0u);
    EXPECT_EQ(SetTextColor(dib.dc, 0), RGB(9, 9, 9));
    EXPECT_EQ(SetBkColor(dib.dc, 0), RGB(255, 255, 255));
    EXPECT_EQ(SetBkMode(dib.dc, TRANSPARENT), OPAQUE);
    EXPECT_EQ(SetBkMode(dib.dc, OPAQUE), TRANSPARENT);
}

TEST(GdiIcons, DrawIconExAndsTheMaskAndXorsTheImage)
{
    Dib dest(2, 1, 0x404040), mask(2, 1), colour(2, 1);
    mask.bits[0] = 0x000000;
    mask.bits[1] = 0xFFFFFF;
    colour.bits[0] = 0x00FF00;
    colour.bits[1] = 0x000000;
    // The bitmaps leave their DCs while the icon is made from them.
    SelectObject(mask.dc, mask.previous); // an icon copies its bitmaps
    SelectObject(colour.dc, colour.previous);
    ICONINFO info { TRUE, 0, 0, mask.bitmap, colour.bitmap };
    HICON icon = CreateIconIndirect(&info);
    // Selected again before the ASSERT, which leaves the test when it fails, so that Dib's
    // destructors find their usual state either way.
    SelectObject(mask.dc, mask.bitmap);
    SelectObject(colour.dc, colour.bitmap);
    ASSERT_NE(icon, nullptr);
    // A size of 0 by 0 without DI_DEFAULTSIZE means the icon's own size. Pixel 0 is (0x404040 & 0)
    // ^ 0x00FF00, plain green; pixel 1 is (0x404040 & 0xFFFFFF) ^ 0, the background unchanged.
    EXPECT_TRUE(DrawIconEx(dest.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(dest.at(0, 0), 0x00FF00u);
    EXPECT_EQ(dest.at(1, 0), 0x404040u);
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_FALSE(DrawIconEx(dest.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
}

} // namespace
