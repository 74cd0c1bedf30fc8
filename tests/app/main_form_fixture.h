// The main form of the tests: the product installed into the test's device (main and dialog
// skins, English texts), the main form on the main skin, and the Document.
#pragma once

#include "../controls/controls_fixture.h"
#include "app/main_form.h"
#include "app/win_main.h"
#include "document/document.h"
#include "foundation/application.h"
#include "foundation/ipc_channel.h"
#include "foundation/path.h"
#include "host_command.h"
#include "install_package.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace app_test {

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

using test_support::run_command;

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
    static void SetUpTestSuite() { ASSERT_TRUE(test_support::install_package()); }

    void SetUp() override
    {
        setenv("WAVORIUM_AUDIO", "file:pace=immediate", 1);
        register_plain_controls();
        application = std::make_unique<Application>(nullptr, u"Wavorium");
        document = std::make_unique<Document>();
        skin = std::make_unique<Skin>(default_main_skin_path(), SkinPair { 240, 320 }, SkinPair { 0, 0 });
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
