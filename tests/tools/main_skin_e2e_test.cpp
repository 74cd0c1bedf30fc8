// The main skin on the device screen, on each of the four screen profiles: the main form with each
// of its four panels, and with its transport buttons disabled, against the expected pictures
// (tests/tools/fixtures/main_skin_*.png, the pictures the look is reviewed by).
#include "../controls/e2e_device.h"

#include <cstdlib>
#include <filesystem>

using namespace controls_test;

namespace {

template <typename Test> bool wait_for_log(Device& device, Test test)
{
    for (int i = 0; i < 1500; ++i) {
        for (const std::string& line : device.events())
            if (test(line))
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool logged(Device& device, const std::string& wanted)
{
    return wait_for_log(device, [&](const std::string& line) { return line == wanted; });
}

struct Profile {
    const char* name;
    int width, height, scale, bar;
    // Design places (scale 1, within the form) of the mode button's and stop button's centres, and
    // the record button's centre.
    int mode_x, mode_y, stop_x, stop_y, record_x, record_y;
};

const Profile g_profiles[] = {
    { "240x320", 240, 320, 1, 26, 222, 252, 120, 252, 86, 252 },
    { "480x640", 480, 640, 2, 52, 222, 252, 120, 252, 86, 252 },
    { "320x240", 320, 240, 1, 26, 296, 172, 158, 172, 112, 172 },
    { "640x480", 640, 480, 2, 52, 296, 172, 158, 172, 112, 172 },
};

void PrintTo(const Profile& profile, std::ostream* out)
{
    *out << profile.name;
}

class MainSkinOnScreen : public ::testing::TestWithParam<Profile> {
protected:
    static void SetUpTestSuite()
    {
        const std::string built = std::string(WAVORIUM_BINARY_DIR) + "/data/skins/Default";
        std::filesystem::create_directories(host("skins/Default"));
        // The skin and every bitmap it names.
        for (const auto& entry : std::filesystem::directory_iterator(built))
            std::filesystem::copy_file(entry.path(), host("skins/Default/" + entry.path().filename().string()),
                std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(std::string(WAVORIUM_SOURCE_DIR) + "/data/English.lng",
            host("English.lng"), std::filesystem::copy_options::overwrite_existing);
        // The explorer lists a folder, a playlist and a sound file of each kind.
        std::filesystem::create_directories(host("My Documents/Interviews"));
        for (const char* file : { "Lecture.mp3", "Meeting notes.wav", "Music.ogg", "Radio.wma", "Trip.m3u" })
            skinc_test::write_text(host(std::string("My Documents/") + file), "x");
    }
};

TEST_P(MainSkinOnScreen, EachPanelAndTheDisabledButtonsLookAsReviewed)
{
    const Profile& p = GetParam();
    setenv("WAVORIUM_SCREEN", p.name, 1);
    Device device(false, "tools_main_skin_view", "\\skins\\Default\\Default.skin");
    unsetenv("WAVORIUM_SCREEN");
    ASSERT_TRUE(device.connected()) << "the program's automation socket";
    ASSERT_TRUE(logged(device, "ready")) << "the program did not come up";
    auto screen_point = [&](int x, int y) {
        return std::to_string(x * p.scale) + " " + std::to_string(y * p.scale + p.bar);
    };
    const std::string prefix = std::string("main_skin_") + p.name + "_";
    for (int panel = 0; panel < 4; ++panel) {
        SCOPED_TRACE(panel);
        if (panel > 0) {
            device.run("tap " + screen_point(p.mode_x, p.mode_y));
            ASSERT_TRUE(logged(device, "panel " + std::to_string(panel)));
        }
        const std::vector<uint32_t> screen = device.shot();
        ASSERT_EQ(screen.size(), size_t(p.width) * size_t(p.height));
        if (panel == 0) {
            // The record button's red disc, where the layout puts it, at the profile's scale.
            const size_t at
                = size_t(p.record_y * p.scale + p.bar) * size_t(p.width) + size_t(p.record_x * p.scale);
            EXPECT_EQ(screen[at], 0xE53935u);
        }
        expect_screen(device.last_shot(), screen, prefix + std::to_string(panel));
    }
    device.run("tap " + screen_point(p.stop_x, p.stop_y));
    ASSERT_TRUE(logged(device, "stopped"));
    const std::vector<uint32_t> screen = device.shot();
    const size_t at = size_t(p.record_y * p.scale + p.bar) * size_t(p.width) + size_t(p.record_x * p.scale);
    EXPECT_EQ(screen[at], 0x78848Au) << "the disabled record button's disc is grey";
    expect_screen(device.last_shot(), screen, prefix + "disabled");
}

// The same first screen through the display's presenter (under Xvfb): the window shows what the
// headless device composes.
TEST_F(MainSkinOnScreen, TheDisplaysPresenterShowsTheSameScreen)
{
    if (access("/usr/bin/xvfb-run", X_OK) != 0)
        GTEST_SKIP() << "xvfb-run is not installed";
    setenv("WAVORIUM_SCREEN", "240x320", 1);
    Device device(true, "tools_main_skin_view", "\\skins\\Default\\Default.skin");
    unsetenv("WAVORIUM_SCREEN");
    ASSERT_TRUE(device.connected()) << "the program's automation socket";
    ASSERT_TRUE(logged(device, "ready")) << "the program did not come up";
    const std::vector<uint32_t> screen = device.shot();
    expect_screen(device.last_shot(), screen, "main_skin_240x320_0");
}

INSTANTIATE_TEST_SUITE_P(Profiles, MainSkinOnScreen, ::testing::ValuesIn(g_profiles),
    [](const ::testing::TestParamInfo<Profile>& info) { return std::string("screen") + info.param.name; });

} // namespace
