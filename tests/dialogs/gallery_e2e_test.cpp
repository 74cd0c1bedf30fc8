// Every dialog form on the built skins, on the device screen of each of the four screen profiles
// (headless, and under Xvfb through the display's presenter), against the expected pictures in
// tests/dialogs/fixtures (gallery_<screen>_<form>.png, the pictures the looks are reviewed by);
// and a copy held at one progress call until the test's tap on Cancel arrives: the held bars are
// shot, and the copy stops after that chunk and leaves no partial target.
#include "../controls/e2e_device.h"
#include "dialog_test_support.h"

#include <cstdlib>
#include <filesystem>

using namespace controls_test;

namespace {

namespace fs = std::filesystem;

const char* const g_forms[] = { "Error", "ConfirmYesNo", "Confirm5Way", "Settings", "SelectFiles",
    "SelectFolder", "Properties", "Id3Tags", "Convert", "SaveActiveBuffer", "Beam", "Bookmarks" };

struct Profile {
    const char* name;
    int width, height;
};

const Profile g_profiles[]
    = { { "240x320", 240, 320 }, { "480x640", 480, 640 }, { "320x240", 320, 240 }, { "640x480", 640, 480 } };

void PrintTo(const Profile& profile, std::ostream* out)
{
    *out << profile.name;
}

// The first log line that starts with the text, waited for; empty when it does not come.
std::string wait_for(Device& device, const std::string& start)
{
    for (int i = 0; i < 1500; ++i) {
        for (const std::string& line : device.events())
            if (line.rfind(start, 0) == 0)
                return line;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
}

// The shot against the expected picture: at most one pixel in 500 may differ by more than 19 % of
// a channel (`compare -metric AE`). WAVORIUM_UPDATE_EXPECTED=1 stores the shot as expected.
void expect_picture(const std::string& shot, const std::string& name)
{
    const std::string expected = std::string(WAVORIUM_TEST_FIXTURES) + "/" + name + ".png";
    if (std::getenv("WAVORIUM_UPDATE_EXPECTED")) {
        fs::copy_file(shot, expected, fs::copy_options::overwrite_existing);
        return;
    }
    ASSERT_TRUE(fs::exists(expected)) << expected;
    const auto [out, status]
        = dialog_test::run("compare -metric AE -fuzz 19% '" + expected + "' '" + shot + "' null: 2>&1");
    ASSERT_NE(status, 2) << out; // 2: the pictures could not be compared (another size)
    const auto [size, ignored] = dialog_test::run("identify -format '%w %h' '" + shot + "'");
    int w = 0, h = 0;
    std::sscanf(size.c_str(), "%d %d", &w, &h);
    EXPECT_LE(std::atof(out.c_str()), w * h / 500.0) << name << ": " << out << " pixels differ";
}

class DialogGallery : public ::testing::TestWithParam<Profile> {
protected:
    static void SetUpTestSuite()
    {
        using dialog_test::host;
        dialog_test::install_dialog_skin();
        const fs::path built = fs::path(WAVORIUM_BINARY_DIR) / "data/skins/Default";
        fs::create_directories(host("skins/Default"));
        for (const auto& entry : fs::directory_iterator(built))
            fs::copy_file(entry.path(), host("skins/Default/" + entry.path().filename().string()),
                fs::copy_options::overwrite_existing);
        fs::create_directories(host("gallery/copies"));
        const auto [out, status] = dialog_test::run(
            "sox -n -r 8000 -c 1 -b 16 '" + host("gallery/song.wav") + "' synth 6 sine 300-900 2>&1");
        ASSERT_EQ(status, 0) << out;
        dialog_test::write_host(host("gallery/song.wav.bm"),
            "<Bookmarks><Bookmark Name=\"Chorus\" Position=\"64000\" Play=\"1\"/>"
            "<Bookmark Name=\"Intro\" Position=\"16000\" Play=\"1\"/>"
            "<Bookmark Name=\"Outro\" Position=\"80000\" Play=\"0\"/></Bookmarks>");
        dialog_test::write_host(host("gallery/big.bin"), std::string(4 << 20, 'x'));
    }
    static void TearDownTestSuite() { fs::remove_all(dialog_test::host("gallery")); }
    void TearDown() override { fs::remove(dialog_test::host("gallery/copies/big.bin")); }

    // Opens every form in turn, compares its shot, then holds the copy and taps its Cancel.
    void run_gallery(Device& device, const Profile& p)
    {
        ASSERT_TRUE(device.connected()) << "the program's automation socket";
        const std::string prefix = std::string("gallery_") + p.name + "_";
        for (const char* form : g_forms) {
            SCOPED_TRACE(form);
            ASSERT_FALSE(wait_for(device, std::string("shown ") + form).empty()) << "the form did not show";
            const std::vector<uint32_t> screen = device.shot();
            ASSERT_EQ(screen.size(), size_t(p.width) * size_t(p.height));
            expect_picture(device.last_shot(), prefix + form);
            std::ofstream(device_log(device) + ".next") << "next";
            ASSERT_FALSE(wait_for(device, std::string("closed ") + form).empty()) << "the form did not close";
        }
        const std::string cancel = wait_for(device, "cancel ");
        ASSERT_FALSE(cancel.empty());
        ASSERT_FALSE(wait_for(device, "held").empty());
        device.shot();
        expect_picture(device.last_shot(), prefix + "FileProgress");
        device.run("tap " + cancel.substr(7));
        EXPECT_FALSE(wait_for(device, "copy stopped").empty());
        EXPECT_FALSE(wait_for(device, "target absent").empty());
        EXPECT_TRUE(wait_for(device, "copy finished").empty());
        std::ofstream(device_log(device) + ".next") << "end";
        const int status = device.finish();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    // The log the device's program writes (next to its shots).
    static std::string device_log(Device& device)
    {
        const std::string shot = device.last_shot();
        return shot.substr(0, shot.rfind('/')) + "/events.txt";
    }
};

TEST_P(DialogGallery, EveryDialogLooksAsReviewedAndTheHeldCopyStopsAtCancel)
{
    const Profile& p = GetParam();
    setenv("WAVORIUM_SCREEN", p.name, 1);
    Device device(false, "dialogs_gallery", "-");
    unsetenv("WAVORIUM_SCREEN");
    run_gallery(device, p);
}

INSTANTIATE_TEST_SUITE_P(Profiles, DialogGallery, ::testing::ValuesIn(g_profiles),
    [](const ::testing::TestParamInfo<Profile>& info) { return std::string("screen") + info.param.name; });

// The same forms through the display's presenter under Xvfb: the window shows what the headless
// device composes.
TEST_F(DialogGallery, UnderXvfbTheDisplaysPresenterShowsTheSameForms)
{
    if (access("/usr/bin/xvfb-run", X_OK) != 0)
        GTEST_SKIP() << "xvfb-run is not installed";
    setenv("WAVORIUM_SCREEN", "240x320", 1);
    Device device(true, "dialogs_gallery", "-");
    unsetenv("WAVORIUM_SCREEN");
    run_gallery(device, g_profiles[0]);
}

} // namespace
