// The canvas: its clip stack (intersections, empty rectangles, scopes), fills and lines.
#include "skin/canvas.h"
#include "skin_pixels.h"

#include <gtest/gtest.h>

namespace {

using skin_test::Surface;

// Checks clip edges as numbers and then by the pixels that fills and lines leave on a small
// surface.
TEST(Canvas, ClipStackPushesIntersectionsAndEmptyRectangles)
{
    Surface s(10, 10, 0);
    Canvas canvas(s.dc, { 1, 1 }, { 8, 8 });
    EXPECT_EQ(canvas.clip().left, 1);
    {
        // The canvas clip spans x from 1 to 9. Intersected with 20 to 25 it would end before it
        // starts, so right is raised to left, 20.
        ClipScope outside(canvas, { 20, 30 }, { 5, 5 });
        EXPECT_EQ(canvas.clip().left, 20);
        EXPECT_EQ(canvas.clip().right, 20);
        EXPECT_EQ(canvas.clip().top, 30);
        EXPECT_EQ(canvas.clip().bottom, 30);
        canvas.fill_rect({ 0, 0 }, { 10, 10 }, SkinColor { 255, 0, 0, 0 });
        EXPECT_EQ(s.all(), std::vector<uint32_t>(100, 0)) << "fully clipped";
        ClipScope inner(canvas, { 0, 0 }, { 3, 3 });
        EXPECT_EQ(canvas.clip().right, 20) << "inside an empty clip stays empty";
    }
    // Both scopes have ended, so this intersects with the first clip again: x from 1 to 3, right
    // edge excluded.
    canvas.push_clip({ 0, 0 }, { 3, 3 });
    EXPECT_EQ(canvas.clip().left, 1);
    EXPECT_EQ(canvas.clip().right, 3);
    canvas.fill_rect({ 0, 0 }, { 10, 10 }, SkinColor { 255, 0, 0, 9 });
    EXPECT_EQ(s.at(0, 0), 0u);
    EXPECT_EQ(s.at(1, 1), 0xFF0000u) << "the fourth byte is not used";
    EXPECT_EQ(s.at(3, 1), 0u);
    canvas.pop_clip();
    // Pixel 8 shows that the pop brought back the wider clip.
    canvas.draw_line({ 1, 8 }, { 9, 8 }, SkinColor { 0, 0, 255, 0 });
    EXPECT_EQ(s.at(8, 8), 0x0000FFu);
    EXPECT_EQ(s.at(9, 8), 0u);
}

} // namespace
