// The whole screen path: a program paints a window through pictures and fonts, the compositor
// puts it on the device screen under the shell's bars, and the automation channel's "shot"
// writes the PNG this test compares with the expected picture, headless and in an SDL window
// under a virtual X display.
#include "screen_scene.h"
#include "skin_pixels.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

using skin_test::Surface;

struct Shot {
    bool ok = false;
    std::vector<uint8_t> rgb; // width * height * 3
    uint32_t at(int x, int y) const
    {
        size_t i = (size_t(y) * screen_scene::width + size_t(x)) * 3;
        return (uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2];
    }
};

// Runs the painting program with an automation script that waits, shoots and quits.
Shot take_shot(const std::string& prefix, const std::string& name)
{
    const std::string folder = test_support::make_temp_folder("shot");
    const std::string script = folder + "/script", png = folder + "/" + name + ".png",
                      raw = folder + "/shot.rgb";
    std::ofstream(script) << "wait-idle\nshot " << png << "\nquit\n";
    const std::string command = prefix + " env WAVORIUM_AUTOMATION=" + script + " timeout 60 "
        + WAVORIUM_TEST_PEERS + "/skin_screen_paint '\\scene' 2>" + folder + "/log";
    Shot shot;
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << "the painting program failed: " << command;
        return shot;
    }
    const std::string to_raw = "convert " + png + " -depth 8 rgb:" + raw;
    if (std::system(to_raw.c_str()) != 0) {
        ADD_FAILURE() << "no readable screenshot";
        return shot;
    }
    std::ifstream in(raw, std::ios::binary);
    shot.rgb.assign(std::istreambuf_iterator<char>(in), {});
    shot.ok = shot.rgb.size() == size_t(screen_scene::width) * screen_scene::height * 3;
    EXPECT_TRUE(shot.ok) << "a screenshot of the whole 240 x 320 screen";
    return shot;
}

class ScreenShot : public ::testing::Test {
protected:
    void SetUp() override { skin_test::write_bmp("scene.bmp", 6, 6, screen_scene::picture_pixels()); }

    void expect_scene(const Shot& shot)
    {
        ASSERT_TRUE(shot.ok);
        // The window's client area is exactly what the scene paints.
        const RECT w = screen_scene::window;
        Surface expected(w.right - w.left, w.bottom - w.top, 0);
        screen_scene::paint(expected.dc, u"\\scene");
        int differing = 0;
        for (int y = 0; y < expected.height; ++y)
            for (int x = 0; x < expected.width; ++x)
                differing += shot.at(w.left + x, w.top + y) != expected.at(x, y);
        EXPECT_EQ(differing, 0);
        // What the scene means, pixel by pixel: the picture's red border and tiled centre.
        const int px = w.left + screen_scene::picture_at.first, py = w.top + screen_scene::picture_at.second;
        EXPECT_EQ(shot.at(px, py), 0xC00000u);
        EXPECT_EQ(shot.at(px + 99, py + 39), 0xC00000u);
        EXPECT_EQ(shot.at(px + 2, py + 2), 0x0000C0u);
        EXPECT_EQ(shot.at(px + 3, py + 20), 0x00C000u);
        EXPECT_EQ(shot.at(px + 4, py + 20), 0x0000C0u) << "tiled";
        EXPECT_EQ(shot.at(px + 100, py), screen_scene::background);
        int ink = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 200; ++x)
                ink += shot.at(w.left + 10 + x, w.top + 60 + y) == 0;
        EXPECT_GT(ink, 20) << "the text is drawn in black";
        // The shell's bars around it.
        EXPECT_EQ(shot.at(200, 5), 0x1F3F7Fu) << "the top bar";
        EXPECT_EQ(shot.at(100, screen_scene::height - 10), 0xD8D8D8u) << "the bottom bar";
        int title = 0;
        for (int y = 0; y < screen_scene::bar; ++y)
            for (int x = 0; x < 60; ++x)
                title += (shot.at(x, y) & 0xC0C0C0) == 0xC0C0C0;
        EXPECT_GT(title, 10) << "the window's title in the top bar";
    }
};

TEST_F(ScreenShot, HeadlessScreen)
{
    expect_scene(take_shot("", "headless"));
}

TEST_F(ScreenShot, SdlPresenterUnderAVirtualDisplay)
{
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run is not installed";
    // The display libraries keep some of their state until the process ends: leak checks (in
    // sanitizer builds) are left to the headless case.
    expect_scene(take_shot(
        "xvfb-run -a -s '-screen 0 800x800x24' env WAVORIUM_PRESENTER=sdl ASAN_OPTIONS=detect_leaks=0", "sdl"));
}

} // namespace
