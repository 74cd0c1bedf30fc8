// The main form of the tests: the product installed into the test's device (dialog skin,
// English texts), a small main skin made here with every control of "Main", and the Document.
#pragma once

#include "../controls/controls_fixture.h"
#include "app/main_form.h"
#include "document/document.h"
#include "foundation/application.h"
#include "foundation/ipc_channel.h"
#include "install_package.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace app_test {

// "Main" with its 23 controls, the panels' templates and the clock face; no pictures.
inline const char* const g_main_skin = R"(skin "Wavorium_500"
devices "P"
workarea 240 268
workarea 320 188
form Main
  point Size 0 0
  control PanelFileExplorer Panel
    point Position 0 0
    point Size 240 150
    string FormTemplate "ExplorerTemplate"
  end
  control PanelLevels Panel
    point Position 0 0
    point Size 240 150
    string FormTemplate "LevelsTemplate"
  end
  control PanelEqualizer Panel
    point Position 0 0
    point Size 240 150
    string FormTemplate "EqualizerTemplate"
  end
  control PanelMoreControls Panel
    point Position 0 0
    point Size 240 150
    string FormTemplate "MoreTemplate"
  end
  control btnNewMark Button
    point Position 0 160
    point Size 30 20
  end
  control btnRewind Button
    point Position 30 160
    point Size 30 20
  end
  control btnForward Button
    point Position 60 160
    point Size 30 20
  end
  control btnPlay State
    point Position 90 160
    point Size 30 20
  end
  control btnRecord State
    point Position 120 160
    point Size 30 20
  end
  control btnStop Button
    point Position 150 160
    point Size 30 20
  end
  control pbOutput Progress
    point Position 0 190
    point Size 100 10
  end
  control pbPosition Progress
    point Position 0 205
    point Size 240 10
  end
  control btnMode State
    point Position 180 160
    point Size 30 20
  end
  control checkRec Blinker
    point Position 0 220
    point Size 10 10
  end
  control checkPlay Blinker
    point Position 12 220
    point Size 10 10
  end
  control checkStereo Check
    point Position 24 220
    point Size 10 10
  end
  control frmSpeed Speed
    point Position 36 220
    point Size 30 10
  end
  control checkVAS Check
    point Position 70 220
    point Size 10 10
  end
  control frmInfo Text
    point Position 0 235
    point Size 240 12
  end
  control frmTitle Text
    point Position 0 248
    point Size 240 12
  end
  control Clock Clock
    point Position 110 188
    point Size 100 16
    string FormTemplate "ClockFace"
  end
  control btnClockMode Button
    point Position 212 188
    point Size 28 16
  end
end
form ExplorerTemplate
  point Size 240 150
end
form LevelsTemplate
  point Size 240 150
end
form EqualizerTemplate
  point Size 240 150
end
form MoreTemplate
  point Size 240 150
end
form ClockFace
  point Size 100 16
  control lcdClock Digits
    point Position 0 0
    point Size 60 16
  end
  control chkMode Check
    point Position 62 0
    point Size 10 10
  end
  control chkHours Check
    point Position 74 0
    point Size 10 10
  end
  control chkMinutes Check
    point Position 86 0
    point Size 10 10
  end
end
)";

// The installed program's folder on the device.
inline const std::u16string g_app_folder = u"\\Program Files\\Tesmar\\Wavorium";

inline std::string host_of(const std::u16string& device_path)
{
    std::string narrow(device_path.begin(), device_path.end());
    for (char& c : narrow)
        if (c == '\\')
            c = '/';
    return test_support::temp_device_root() + narrow;
}

// The output of a host command.
inline std::string run_command(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    pclose(pipe);
    return output;
}

// Writes a tone of the seconds to the device path with sox.
inline bool make_tone(const std::u16string& device_path, double seconds, int channels = 1)
{
    const std::string command = "sox -n -r 22050 -b 16 -c " + std::to_string(channels) + " '"
        + host_of(device_path) + "' synth " + std::to_string(seconds) + " sine 440 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

// Runs the Document's timer until its position passes the seconds (real-time input may be slow
// on a loaded machine); false when it never did within a minute.
inline bool wait_for_position(Document& document, double seconds)
{
    for (int i = 0; i < 1200; ++i) {
        if (document.position() > seconds)
            return true;
        document.on_timer();
        usleep(50000);
    }
    return false;
}

class MainFormTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(test_support::install_package());
        controls_test::compile("main", g_main_skin);
    }

    void SetUp() override
    {
        setenv("WAVORIUM_AUDIO", "file:pace=immediate", 1);
        register_plain_controls();
        application = std::make_unique<Application>(nullptr, u"Wavorium");
        document = std::make_unique<Document>();
        skin = std::make_unique<Skin>(
            controls_test::device_skin("main"), SkinPair { 240, 320 }, SkinPair { 0, 0 });
        ASSERT_TRUE(skin->is_compatible(u"Wavorium_500", { 240, 320 }));
        form = std::make_unique<MainForm>(*skin, u"Main");
    }

    void TearDown() override
    {
        document->stop(nullptr);
        form.reset();
        skin.reset();
        document.reset();
        application.reset();
        unsetenv("WAVORIUM_AUDIO");
    }

    std::unique_ptr<Application> application;
    std::unique_ptr<Document> document;
    std::unique_ptr<Skin> skin;
    std::unique_ptr<MainForm> form;
};

} // namespace app_test
