// The main skin's pictures of the bookmarks form ("bookmarks.bmp", "bookmarks_x2.bmp"): a strip of
// 20x20 cells that the skin source names by position.
//   0 check box of a bookmark in the play order (accent box, white tick)
//   1 check box of a bookmark outside it (empty frame)
//   2 range stripe (accent), 3 range background (track in a frame)
#include "tools/resources/skin_image.h"

#include <string>

namespace {

constexpr int cell = 20;

Image bookmarks_strip(int scale)
{
    Image image(4 * cell, cell, scale);
    image.fill(0, 0, 4 * cell, cell, white);
    // The boxes are 14x14 at 3,3.
    image.cell(3, 3, 17, 17, frame_dark, accent);
    image.shape(3, 3, 17, 17, white, [](double u, double v) {
        // Two strokes of the tick, 2 design pixels thick: down from (3, 7) to (6, 10), up to (11, 4).
        const double first = v - (u + 4), second = v - (16 - u);
        const bool left = u >= 3 && u <= 6.5 && first >= -1.5 && first <= 1.0;
        const bool right = u >= 6 && u <= 11 && second >= -1.5 && second <= 1.0;
        return left || right;
    });
    image.cell(cell + 3, 3, cell + 17, 17, frame_dark, white);
    image.fill(2 * cell, 0, 3 * cell, cell, accent);
    image.cell(3 * cell, 0, 4 * cell, cell, frame_dark, track);
    return image;
}

} // namespace

bool write_bookmarks_bitmaps(const std::string& folder)
{
    return write_bmp(folder + "/bookmarks.bmp", bookmarks_strip(1))
        && write_bmp(folder + "/bookmarks_x2.bmp", bookmarks_strip(2));
}
