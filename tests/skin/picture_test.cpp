// Pictures drawn pixel by pixel: nine-grid border shrinking, tiling and stretching, single-colour
// edges, 1-bit and 8-bit masks, scaled bitmaps, hit testing and the bitmap cache's life.
#include "skin/picture.h"
#include "skin_pixels.h"

#include <gtest/gtest.h>

namespace {

using skin_test::Surface;
using skin_test::write_bmp;

// Writes tiny bitmaps, loads them as Picture objects, draws them through a Canvas onto a Surface
// filled with a known colour, and compares single pixels. The file must exist before its Picture
// is built, and name endings select variants: _1 for a one-bit mask, _8 for an alpha mask, _x2 for
// a scaled image. Hit tests use the same files without drawing. The bitmap cache is shared by the
// whole process, so the pictures here are local to their tests.
constexpr uint32_t grey = 0x404040;

// A one-row picture: the given columns, no top or bottom border.
Picture row_picture(const std::string& name, const std::vector<uint32_t>& columns, int32_t left,
    int32_t right, bool stretch = false)
{
    write_bmp(name + ".bmp", int(columns.size()), 1, columns);
    Picture picture(u"\\" + std::u16string(name.begin(), name.end()), stretch, 1);
    const int32_t w = int32_t(columns.size());
    // b is where the centre starts and c is where it ends, exclusive. With 15 columns, left 2 and
    // right 10, the centre runs from 2 up to 5, that is three columns.
    picture.set_b({ left, 0 });
    picture.set_c({ w - right, 1 });
    return picture;
}

std::vector<uint32_t> draw_row(const Picture& picture, int32_t width)
{
    // One spare pixel on each side catches drawing outside the rectangle; both are cut off before
    // the row is returned.
    Surface s(width + 2, 1, grey);
    Canvas canvas(s.dc, { 0, 0 }, { s.width, 1 });
    picture.draw(canvas, { 1, 0 }, { width, 1 });
    EXPECT_EQ(s.at(0, 0), grey);
    EXPECT_EQ(s.at(width + 1, 0), grey) << "nothing outside the rectangle";
    std::vector<uint32_t> r = s.row(0);
    return std::vector<uint32_t>(r.begin() + 1, r.end() - 1);
}

TEST(PictureNineGrid, BordersShrinkWhenTheDestinationIsNarrow)
{
    // Left border 2 (L0 L1), centre 3 (C0..C2), right border 10 (R0..R9).
    std::vector<uint32_t> columns = { 0x100000, 0x110000, 0x002000, 0x002100, 0x002200 };
    for (uint32_t i = 0; i < 10; ++i)
        columns.push_back(0x000030 + i);
    Picture picture = row_picture("shrink", columns, 2, 10);
    // Borders 2 and 10 in 4: t = 8, left 2 - 4 < 0 -> 0 and right 10 - 4 - 2 = 4: the last four columns.
    EXPECT_EQ(draw_row(picture, 4), (std::vector<uint32_t> { 0x000036, 0x000037, 0x000038, 0x000039 }));
    // In 11: t = 1, left keeps 2, right loses 1: 9 columns from R1; no centre.
    std::vector<uint32_t> expected = { 0x100000, 0x110000 };
    for (uint32_t i = 1; i < 10; ++i)
        expected.push_back(0x000030 + i);
    EXPECT_EQ(draw_row(picture, 11), expected);
    // Wide enough: borders at natural size, the centre tiled between them.
    expected = { 0x100000, 0x110000, 0x002000, 0x002100, 0x002200, 0x002000 };
    for (uint32_t i = 0; i < 10; ++i)
        expected.push_back(0x000030 + i);
    // The centre gets 16 - 2 - 10 = 4 columns, so its three columns appear once and the first of
    // them again.
    EXPECT_EQ(draw_row(picture, 16), expected);
}

TEST(PictureNineGrid, TilingTenIntoTwentyFiveCutsTheLastTile)
{
    std::vector<uint32_t> tile;
    for (uint32_t i = 0; i < 10; ++i)
        tile.push_back(0x010101 * (i + 1));
    // Without borders the whole image is the centre. 25 columns take two full tiles and the first
    // five columns of a third.
    Picture picture = row_picture("tile10", tile, 0, 0);
    std::vector<uint32_t> expected;
    for (int i = 0; i < 25; ++i)
        expected.push_back(tile[size_t(i % 10)]);
    EXPECT_EQ(draw_row(picture, 25), expected);
}

TEST(PictureNineGrid, StretchingScalesTheCentre)
{
    // Borders keep one column each, which leaves 6 - 2 = 4 for a centre of two, so each centre
    // column is doubled.
    Picture picture = row_picture("stretch", { 0xAA0000, 0x00BB00, 0x0000CC, 0xDD0000 }, 1, 1, true);
    EXPECT_EQ(draw_row(picture, 6),
        (std::vector<uint32_t> { 0xAA0000, 0x00BB00, 0x00BB00, 0x0000CC, 0x0000CC, 0xDD0000 }));
}

TEST(PictureNineGrid, SingleColourEdgesAndCentreAreSolid)
{
    // A 3x3 picture with one-pixel borders and a one-pixel centre, over 100 x 100.
    const std::vector<uint32_t> pixels = { 0x110000, 0x220000, 0x330000, //
        0x440000, 0x00FF00, 0x550000, //
        0x660000, 0x770000, 0x880000 };
    write_bmp("solid.bmp", 3, 3, pixels);
    Picture picture(u"\\solid", false, 1);
    // The centre is the single pixel at (1, 1), so each edge is one pixel long too and fills its
    // whole side with one colour.
    picture.set_b({ 1, 1 });
    picture.set_c({ 2, 2 });
    Surface s(100, 100, grey);
    Canvas canvas(s.dc, { 0, 0 }, { 100, 100 });
    picture.draw(canvas, { 0, 0 }, { 100, 100 });
    EXPECT_EQ(s.at(0, 0), 0x110000u);
    EXPECT_EQ(s.at(99, 0), 0x330000u);
    EXPECT_EQ(s.at(0, 99), 0x660000u);
    EXPECT_EQ(s.at(99, 99), 0x880000u);
    // Starts at 1 and stops at 98 to leave out the corners, which keep their own colours. The
    // centre is sampled along row 50 and column 50.
    for (int i = 1; i < 99; ++i) {
        EXPECT_EQ(s.at(i, 0), 0x220000u);
        EXPECT_EQ(s.at(i, 99), 0x770000u);
        EXPECT_EQ(s.at(0, i), 0x440000u);
        EXPECT_EQ(s.at(99, i), 0x550000u);
        EXPECT_EQ(s.at(i, 50), 0x00FF00u);
        EXPECT_EQ(s.at(50, i), 0x00FF00u);
    }
}

TEST(PictureMasks, OneBitMaskShowsTheImageWhereWhite)
{
    // Image and mask 4x2; the mask's white is opaque.
    write_bmp("masked.bmp", 4, 2,
        { 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x111111, 0x222222, 0x333333, 0x444444 });
    write_bmp("masked_1.bmp", 4, 2, { 0xFFFFFF, 0, 0xFFFFFF, 0, 0, 0xFFFFFF, 0, 0xFFFFFF });
    Picture picture(u"\\masked", false, 1);
    ASSERT_TRUE(picture.bitmap()->is_loaded());
    // A mask from the _1 file is not an alpha mask, so drawing takes the one-bit path.
    EXPECT_FALSE(picture.bitmap()->alpha_mask());
    Surface s(4, 2, grey);
    Canvas canvas(s.dc, { 0, 0 }, { 4, 2 });
    picture.draw(canvas, { 0, 0 }, { 4, 2 });
    EXPECT_EQ(s.at(0, 0), 0xFF0000u);
    EXPECT_EQ(s.at(2, 0), 0x0000FFu);
    EXPECT_EQ(s.at(1, 1), 0x222222u);
    EXPECT_EQ(s.at(3, 1), 0x444444u);
    // Under black mask pixels the destination is ANDed with the image: white image keeps it.
    EXPECT_EQ(s.at(3, 0), grey);
    // The image is green here, so grey AND green leaves 0x004000. Only a white image pixel leaves
    // the background whole.
    EXPECT_EQ(s.at(1, 0), grey & 0x00FF00);
}

TEST(PictureMasks, ProperSkinMaskLeavesTheBackgroundUnderBlack)
{
    // A skin bitmap is white wherever its mask is black.
    write_bmp("proper.bmp", 3, 1, { 0xFF0000, 0xFFFFFF, 0x00FF00 });
    write_bmp("proper_1.bmp", 3, 1, { 0xFFFFFF, 0x000000, 0xFFFFFF });
    Picture picture(u"\\proper", false, 1);
    EXPECT_EQ(draw_row(picture, 3), (std::vector<uint32_t> { 0xFF0000, grey, 0x00FF00 }));
}

TEST(PictureMasks, SingleColourCentreFollowsItsMaskPixel)
{
    write_bmp("dot.bmp", 1, 1, { 0x00FF00 });
    write_bmp("dot_1.bmp", 1, 1, { 0x000000 });
    write_bmp("shown.bmp", 1, 1, { 0x00FF00 });
    write_bmp("shown_1.bmp", 1, 1, { 0xFFFFFF });
    Picture hidden(u"\\dot", false, 1), shown(u"\\shown", false, 1);
    Surface s(100, 100, grey);
    Canvas canvas(s.dc, { 0, 0 }, { 100, 100 });
    hidden.draw(canvas, { 0, 0 }, { 100, 100 });
    // The image pixel is green, not white, so ANDing it in would give 0x004000. The plain grey
    // shows that a one-pixel centre is skipped outright when its mask pixel is black.
    EXPECT_EQ(s.all(), std::vector<uint32_t>(10000, grey)) << "a black mask pixel: nothing drawn";
    shown.draw(canvas, { 0, 0 }, { 100, 100 });
    EXPECT_EQ(s.all(), std::vector<uint32_t>(10000, 0x00FF00));
}

// The expected value for one colour channel. Dividing by 256 means that alpha 255 falls just short
// of the source: from 0 towards 255 it gives 65025 / 256, rounded down to 254. Alpha 128 from 192
// towards 0 gives 96.
uint32_t blend_channel(uint32_t d, uint32_t s, uint32_t a)
{
    // d + a * (s - d) / 256, rounded down.
    int64_t v = int64_t(d) * 256 + int64_t(a) * (int64_t(s) - int64_t(d));
    return uint32_t(v >= 0 ? v / 256 : -((-v + 255) / 256));
}

TEST(PictureMasks, EightBitMaskBlendsEachPixel)
{
    const std::vector<uint32_t> image = { 0xC0C0C0, 0xC08000, 0x00FF40, 0x102030, 0xFFFFFF, 0x000000 };
    const std::vector<uint32_t> alpha = { 0x000000, 0x808080, 0xFFFFFF, 0x404040, 0x010101, 0xFEFEFE };
    write_bmp("alpha.bmp", 3, 2, image);
    write_bmp("alpha_8.bmp", 3, 2, alpha);
    Picture picture(u"\\alpha", false, 1);
    ASSERT_TRUE(picture.bitmap()->alpha_mask());
    const uint32_t background = 0x4080C0;
    // The 3 x 2 picture is drawn at (1, 1) on 5 x 4, which leaves a border of one pixel that must
    // stay untouched.
    Surface s(5, 4, background);
    Canvas canvas(s.dc, { 0, 0 }, { 5, 4 });
    picture.draw(canvas, { 1, 1 }, { 3, 2 });
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            uint32_t expected = background;
            if (x >= 1 && x < 4 && y >= 1 && y < 3) {
                // Turns a surface position into an index in the picture: (2, 1) is pixel 1, and
                // (1, 2) is pixel 3.
                size_t i = size_t(y - 1) * 3 + size_t(x - 1);
                // The mask pixels are grey, so the low byte equals the other two.
                uint32_t a = alpha[i] & 0xFF;
                expected = 0;
                // Each channel is blended alone and shifted back. Pixel 1, 0xC08000 at alpha 128
                // over 0x4080C0, comes out as 0x808060.
                for (int shift : { 0, 8, 16 })
                    expected |= blend_channel((background >> shift) & 0xFF, (image[i] >> shift) & 0xFF, a)
                        << shift;
            }
            EXPECT_EQ(s.at(x, y), expected) << x << "," << y;
        }
}

TEST(PictureMasks, AlphaPathKeepsToTheClip)
{
    write_bmp("clipped.bmp", 2, 1, { 0xFFFFFF, 0xFFFFFF });
    write_bmp("clipped_8.bmp", 2, 1, { 0xFFFFFF, 0xFFFFFF });
    Picture picture(u"\\clipped", false, 1);
    Surface s(4, 1, 0);
    Canvas canvas(s.dc, { 0, 0 }, { 4, 1 });
    // The clip covers columns 0 and 1 and the picture covers 1 and 2, so only column 1 may change.
    canvas.push_clip({ 0, 0 }, { 2, 1 });
    picture.draw(canvas, { 1, 0 }, { 2, 1 });
    EXPECT_EQ(s.at(1, 0), 0xFEFEFEu) << "255 of 256 towards white";
    EXPECT_EQ(s.at(2, 0), 0u) << "outside the clip";
}

TEST(PictureScale, AScaledFileIsUsedAsItIsAndAPlainOneIsStretched)
{
    write_bmp("both.bmp", 1, 1, { 0xFF0000 });
    // Three pixels is deliberately not twice the plain width, so a size of 3 can come only from
    // this file.
    write_bmp("both_x2.bmp", 3, 3, std::vector<uint32_t>(9, 0x0000FF));
    write_bmp("plain.bmp", 2, 1, { 0xFF0000, 0x00FF00 });
    Picture scaled(u"\\both", false, 2), stretched(u"\\plain", false, 2);
    EXPECT_EQ(scaled.size(), SkinPair(3, 3));
    EXPECT_EQ(scaled.bitmap()->width(), 3);
    // There is no _x2 file for this one, so its 2 x 1 is multiplied by the scale of 2, while the
    // bitmap itself stays two pixels wide.
    EXPECT_EQ(stretched.size(), SkinPair(4, 2)) << "the whole scaled image";
    EXPECT_EQ(stretched.bitmap()->width(), 2) << "the unscaled size";
    Surface s(4, 2, grey);
    Canvas canvas(s.dc, { 0, 0 }, { 4, 2 });
    stretched.draw(canvas, { 0, 0 }, stretched.size());
    EXPECT_EQ(s.all(),
        (std::vector<uint32_t> {
            0xFF0000, 0xFF0000, 0x00FF00, 0x00FF00, 0xFF0000, 0xFF0000, 0x00FF00, 0x00FF00 }));
    Picture one(u"\\both", false, 1);
    EXPECT_EQ(one.size(), SkinPair(1, 1));
}

// hit_test answers true when the point misses the picture and false when it is on it, so the
// expectations read the other way round from the name. The rectangle covers columns 5 to 24.
TEST(PictureHitTest, LastColumnIsInsideAndMaskDecides)
{
    write_bmp("hit.bmp", 3, 1, { 0xFFFFFF, 0xFFFFFF, 0xFFFFFF });
    write_bmp("hit_1.bmp", 3, 1, { 0xFFFFFF, 0x000000, 0xFFFFFF });
    Picture picture(u"\\hit", false, 1);
    picture.set_b({ 1, 0 });
    picture.set_c({ 2, 1 });
    const SkinPair position { 5, 0 }, size { 20, 1 };
    EXPECT_FALSE(picture.hit_test({ 24, 0 }, position, size)) << "the last column maps to the right border";
    EXPECT_TRUE(picture.hit_test({ 25, 0 }, position, size)) << "the column after it is outside";
    EXPECT_TRUE(picture.hit_test({ 4, 0 }, position, size));
    EXPECT_FALSE(picture.hit_test({ 5, 0 }, position, size));
    EXPECT_TRUE(picture.hit_test({ 10, 0 }, position, size)) << "the centre's mask pixel is black";
    EXPECT_TRUE(picture.hit_test({ 5, 1 }, position, size)) << "below";

    write_bmp("nomask.bmp", 3, 1, { 0, 0, 0 });
    Picture opaque(u"\\nomask", false, 1);
    // Without a mask, black pixels count as part of the picture like any others.
    EXPECT_FALSE(opaque.hit_test({ 0, 0 }, { 0, 0 }, { 3, 1 }));
    Picture none;
    // An empty picture is missed even at a point inside the rectangle.
    EXPECT_TRUE(none.hit_test({ 0, 0 }, { 0, 0 }, { 3, 1 }));
}

TEST(PictureHitTest, MappingOfStretchedAndTiledCentres)
{
    // Mask columns: border 0 white, centre 1..4 (white, black, white, white), border 5 white.
    write_bmp("map.bmp", 6, 1, std::vector<uint32_t>(6, 0xFFFFFF));
    write_bmp("map_1.bmp", 6, 1, { 0xFFFFFF, 0xFFFFFF, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF });
    Picture tiled(u"\\map", false, 1);
    tiled.set_b({ 1, 0 });
    // The centre is mask columns 1 to 4, four wide. That 4 is the modulus for tiling and the
    // numerator for stretching below.
    tiled.set_c({ 5, 1 });
    // Both pictures have the same borders and mask, so different answers at the same point come
    // from the mapping alone.
    Picture stretched = tiled;
    stretched.set_stretch(true);
    // Destination 10 wide: lb = 1, rs = 9. Tiled: o = 7 -> 1 + (6 mod 4) = 3; o = 3 -> 1 + 2 = 3... black
    // at 2.
    EXPECT_TRUE(tiled.hit_test({ 2, 0 }, { 0, 0 }, { 10, 1 })); // o 2 -> 1 + 1 = 2 (black)
    EXPECT_TRUE(tiled.hit_test({ 6, 0 }, { 0, 0 }, { 10, 1 })); // o 6 -> 1 + 5 mod 4 = 2
    EXPECT_FALSE(tiled.hit_test({ 3, 0 }, { 0, 0 }, { 10, 1 })); // 3
    // Stretched: o -> 1 + (o - 1) * 4 / 8: o 3, 4 -> 2 (black); o 5 -> 3.
    EXPECT_TRUE(stretched.hit_test({ 3, 0 }, { 0, 0 }, { 10, 1 }));
    EXPECT_TRUE(stretched.hit_test({ 4, 0 }, { 0, 0 }, { 10, 1 }));
    EXPECT_FALSE(stretched.hit_test({ 5, 0 }, { 0, 0 }, { 10, 1 }));
}

TEST(PictureCache, PicturesShareEntriesAndTheCacheEndsWithTheLastPicture)
{
    write_bmp("shared.bmp", 1, 1, { 0 });
    {
        Picture a(u"\\shared", false, 1);
        Picture b(u"\\shared", true, 1);
        Picture c(u"\\shared", false, 2);
        // The stretch flag is not part of what identifies an entry, but the scale is: c, at scale
        // 2, gets its own.
        EXPECT_EQ(a.bitmap(), b.bitmap());
        EXPECT_NE(a.bitmap(), c.bitmap());
        EXPECT_EQ(bitmap_cache_size(), 2u);
        Picture copy = a;
        // The copy gives up its share of the first entry and takes one of the second; a wrong
        // count here would show in the final size.
        copy = c;
        EXPECT_EQ(copy.bitmap(), c.bitmap());
        Picture missing(u"\\no such bitmap", false, 1);
        // A file that cannot be found still gives a bitmap object, one that reports itself as not
        // loaded, has size zero and draws nothing.
        ASSERT_NE(missing.bitmap(), nullptr);
        EXPECT_FALSE(missing.bitmap()->is_loaded());
        EXPECT_EQ(missing.size(), SkinPair(0, 0));
        Surface s(2, 2, grey);
        Canvas canvas(s.dc, { 0, 0 }, { 2, 2 });
        missing.draw(canvas, { 0, 0 }, { 2, 2 });
        Picture().draw(canvas, { 0, 0 }, { 2, 2 });
        EXPECT_EQ(s.all(), std::vector<uint32_t>(4, grey));
    }
    // Holds only if no picture from another test is still alive, as the cache is shared.
    EXPECT_EQ(bitmap_cache_size(), 0u);
}

TEST(PictureDeathTest, SelectingABitmapHeldByAnotherDcIsFatal)
{
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 2, 2);
    HDC holder = CreateCompatibleDC(screen);
    // GDI lets a bitmap be selected into one device context at a time, so while holder has it the
    // selector cannot take it.
    SelectObject(holder, bitmap);
    // The process ends at once (whatever its exit code) instead of drawing without the bitmap.
    EXPECT_EXIT({ HDCSelector selector(screen, bitmap); }, [](int) { return true; }, "");
    // The context goes first, because a bitmap cannot be deleted while it is selected.
    DeleteDC(holder);
    DeleteObject(bitmap);
    ReleaseDC(nullptr, screen);
}

} // namespace
