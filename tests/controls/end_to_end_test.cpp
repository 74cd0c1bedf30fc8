// A skinned form on the device screen, driven through the automation channel as a person would:
// taps, a press seen on the screen, a bound key, a tap-and-hold, a panel's button, the menu bar
// with its drop-down and the shell's "ok" button; headless and, when there is Xvfb, in a window.
#include "e2e_device.h"

using namespace controls_test;

namespace {

const char* const g_source = R"(skin "Test"
workarea 240 268
bitmap green
bitmap red
bitmap grey
bitmap blue
form Main
  point Size 240 268
  int StartPosition 4
  picture Background grey
  control btnA Auto.Button
    point Position 10 10
    point Size 60 30
    picture Normal green
    picture Pressed red
    string Text "Tap"
  end
  control btnKey Auto.Button
    point Position 80 10
    point Size 60 30
    picture Normal green
    string Bind "A"
  end
  control btnHold Auto.Button
    point Position 150 10
    point Size 60 30
    picture Normal blue
  end
  control txtLabel Auto.Frame
    point Position 10 50
    point Size 200 20
    string Text "Hello, device"
  end
  control pnl Auto.Panel
    point Position 10 80
    point Size 200 60
    string FormTemplate "Inner"
  end
  control btnOk Auto.Button
    string Action "BUTTON_OK"
  end
end
form Inner
  point Size 200 60
  picture Background blue
  control btnInner Auto.Button
    point Position 10 10
    point Size 60 30
    picture Normal green
  end
end
)";

constexpr uint32_t green = 0x00C800, red = 0xC80000, grey = 0x808080, blue = 0x0000C8;

class EndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::filesystem::create_directories(host("skins"));
        skinc_test::write_bmp(host("skins/green.bmp"), 8, 8, 0, 200, 0);
        skinc_test::write_bmp(host("skins/red.bmp"), 8, 8, 200, 0, 0);
        skinc_test::write_bmp(host("skins/grey.bmp"), 8, 8, 128, 128, 128);
        skinc_test::write_bmp(host("skins/blue.bmp"), 8, 8, 0, 0, 200);
        compile("e2e", g_source);
    }

    // The whole session; in_window runs it under Xvfb with the window presenter. The first
    // screen is kept in the start picture.
    void session(bool in_window, std::vector<uint32_t>* start = nullptr)
    {
        Device device(in_window);
        ASSERT_TRUE(device.connected()) << "the program's automation socket";
        // The channel answers from the start; the form is up once the program says so.
        for (int i = 0; i < 1000 && device.events().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_FALSE(device.events().empty()) << "the program did not come up";
        // The form lies under the 26-pixel top bar: client (x, y) is screen (x, y + 26).
        std::vector<uint32_t> screen = device.shot();
        ASSERT_EQ(screen.size(), 240u * 320u);
        if (start)
            *start = screen;
        expect_screen(device.last_shot(), screen, "e2e_start");
        EXPECT_EQ(pixel(screen, 14, 40), green); // btnA, beside its text
        EXPECT_EQ(pixel(screen, 230, 250), grey); // the form's background
        EXPECT_EQ(pixel(screen, 15, 107), blue); // the panel's template background
        EXPECT_TRUE(has_ink(screen, 1, 297, 60, 319)) << "the menu bar's button texts";
        EXPECT_FALSE(has_ink(screen, 120, 297, 239, 319)) << "nothing further on the bar";
        EXPECT_TRUE(has_ink(screen, 201, 1, 239, 25, 0x1F3F7F)) << "the shell's ok button";
        // The skin names no fonts: its texts are drawn in the default font.
        EXPECT_TRUE(has_ink(screen, 20, 40, 60, 62, green)) << "btnA's text \"Tap\"";
        EXPECT_TRUE(has_ink(screen, 10, 76, 210, 96, grey)) << "the label's \"Hello, device\"";

        device.run("down 40 51");
        screen = device.shot();
        EXPECT_EQ(pixel(screen, 14, 40), red); // the pressed look
        expect_screen(device.last_shot(), screen, "e2e_pressed");
        device.run("up 40 51");
        device.run("key a"); // btnKey is bound to "A"
        device.run("hold 180 51");
        device.run("wait-idle");
        device.run("tap 40 131"); // btnInner inside the panel
        device.run("wait-idle");
        device.run("tap 8 307"); // the menu bar's first button, "Hi"
        device.run("wait-idle");
        device.run("tap 50 307"); // the drop-down "Menu"
        screen = device.shot();
        EXPECT_EQ(pixel(screen, 60, 280), 0xFFFFFF) << "the drop-down menu is open above the bar";
        expect_screen(device.last_shot(), screen, "e2e_menu");
        device.run("key down");
        device.run("key enter");
        device.run("wait-idle");
        // The shell's "ok" button clicks btnOk, which closes the form and ends the program: the
        // answer may be cut off by the end, so the events and the exit status tell what happened.
        const std::string answer = device.command("tap 225 13");
        EXPECT_TRUE(answer == "ok" || answer.empty()) << answer;
        const int status = device.finish();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        const std::vector<std::string> expected = { "ready", "click btnA", "click btnKey", "hold 180,25",
            "click btnInner", "command Hi", "popup Menu", "command Alpha", "click btnOk", "closed" };
        EXPECT_EQ(device.events(), expected);
    }
};

TEST_F(EndToEnd, HeadlessScreen)
{
    session(false);
}

TEST_F(EndToEnd, InAnXvfbWindow)
{
    if (access("/usr/bin/xvfb-run", X_OK) != 0)
        GTEST_SKIP() << "xvfb-run is not installed";
    std::vector<uint32_t> headless, windowed;
    session(false, &headless);
    session(true, &windowed);
    // Both presenters show the same device screen.
    ASSERT_EQ(headless.size(), windowed.size());
    size_t differing = 0;
    for (size_t i = 0; i < headless.size(); ++i)
        differing += headless[i] != windowed[i];
    EXPECT_EQ(differing, 0u);
}

} // namespace
