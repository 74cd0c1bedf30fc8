// Draws the bitmaps of our skins, each at scale 1 (NAME.bmp) and scale 2 (NAME_x2.bmp), into a
// folder: skin_bitmaps SKIN OUTPUT_FOLDER. Every picture is drawn at its own scale from a design in
// scale-1 pixels, so edges are 1 pixel wide at scale 1 and 2 pixels at scale 2 and nothing blurs.
#include "tools/resources/skin_image.h"

#include <cstdio>
#include <string>

namespace {

// The dialog skin's one strip of 24x24 cells (the skin source names them by position):
// 0 surface in a frame (forms, progress tracks), 1 bar (captions, buttons), 2 pressed button,
// 3 focused button, 4 progress fill, 5 disabled button, 6 and 7 the drop-down button (pressed: 7),
// 8 and 9 the scroll bar's up button, 10 and 11 its down button, 12 the scroll bar's track,
// 13 and 14 the left button of the tab header, 15 and 16 its right button.
Image dialog_strip(int scale)
{
    Image image(17 * 24, 24, scale);
    image.cell(0, 0, 24, 24, frame_dark, surface);
    image.cell(24, 0, 48, 24, frame_dark, bar);
    image.cell(48, 0, 72, 24, frame_dark, accent);
    image.cell(72, 0, 96, 24, accent, bar);
    image.fill(96, 0, 120, 24, accent);
    image.cell(120, 0, 144, 24, disabled_edge, disabled);
    auto arrow_pair = [&](int x, Image::Way way) {
        image.cell(x, 0, x + 24, 24, frame_dark, bar);
        image.cell(x + 24, 0, x + 48, 24, frame_dark, accent);
        image.arrow(x, way, white);
        image.arrow(x + 24, way, white);
    };
    arrow_pair(144, Image::DOWN);
    arrow_pair(192, Image::UP);
    arrow_pair(240, Image::DOWN);
    image.fill(288, 0, 312, 24, track);
    arrow_pair(312, Image::LEFT);
    arrow_pair(360, Image::RIGHT);
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string skin = argc == 3 ? argv[1] : "";
    if (skin != "settings" && skin != "main" && skin != "today") {
        std::fprintf(stderr, "usage: skin_bitmaps settings|main|today OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[2];
    if (skin == "main" || skin == "today") {
        const bool written = skin == "main" ? write_main_bitmaps(folder) && write_bookmarks_bitmaps(folder)
                                            : write_today_bitmaps(folder);
        if (!written) {
            std::fprintf(stderr, "skin_bitmaps: cannot write into %s\n", folder.c_str());
            return 1;
        }
        return 0;
    }
    if (!write_bmp(folder + "/dialog.bmp", dialog_strip(1))
        || !write_bmp(folder + "/dialog_x2.bmp", dialog_strip(2))) {
        std::fprintf(stderr, "skin_bitmaps: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
