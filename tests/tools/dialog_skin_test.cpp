// The dialog skin as the build ships it, read back with the program's own loader on each screen.
#include "skinc_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace skinc_test;

namespace {

const std::string g_skin = std::string(WAVORIUM_BINARY_DIR) + "/data/skins/settings/settings.skin";

RunResult run_checker(const std::string& arguments)
{
    RunResult result;
    const std::string command = std::string(WAVORIUM_BINARY_DIR) + "/bin/skincheck " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, n);
    const int raw = pclose(pipe);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return result;
}

// The report of one screen: from its "screen WxH" line to the next screen's.
std::string screen_report(const std::string& output, const std::string& screen)
{
    const std::size_t start = output.find("\nscreen " + screen + " ");
    if (start == std::string::npos)
        return {};
    const std::size_t end = output.find("\nscreen ", start + 1);
    return output.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The line "form NAME -> VARIANT, N controls: ..." of one screen's report.
std::string form_line(const std::string& report, const std::string& form)
{
    const std::size_t start = report.find("  form " + form + " -> ");
    if (start == std::string::npos)
        return {};
    return report.substr(start, report.find('\n', start) - start) + " ";
}

// What the program asks of the dialog skin's forms: the controls it finds by name.
const std::map<std::string, std::vector<std::string>> g_forms = {
    { "Error", { "frmMessage:Text", "frmCaption:Text", "btnClose:Auto.Button" } },
    { "ConfirmYesNo", { "frmMessage:Text", "frmCaption:Text", "btnYes:Auto.Button", "btnNo:Auto.Button" } },
    { "Confirm5Way",
        { "frmMessage:Text", "frmCaption:Text", "btnYes:Auto.Button", "btnNo:Auto.Button",
            "btnYesAll:Auto.Button", "btnNoAll:Auto.Button", "btnCancel:Auto.Button" } },
    { "FileProgress",
        { "frmFileName:Text", "frmCaption:Text", "frmMessage:Text", "pbProgressFile:Progress",
            "pbProgressTotal:Progress", "btnCancel:Button" } },
    { "SaveActiveBuffer", { "pbProgress:Progress" } },
};

// Forms that controls open by the name in their skin properties (the pop-up of the drop-downs).
const std::vector<std::string> g_popups = { "Dropdown" };

TEST(DialogSkin, EveryFormHasItsVariantAndControlsOnEachScreen)
{
    ASSERT_TRUE(std::filesystem::exists(g_skin)) << g_skin;
    struct Screen {
        const char* name;
        const char* scale;
        bool wide;
    };
    const Screen screens[] = {
        { "240x320", "scale 1", false },
        { "480x640", "scale 2", false },
        { "320x240", "scale 1", true },
        { "640x480", "scale 2", true },
    };
    const RunResult run = run_checker(g_skin + " 240x320@96 480x640@192 320x240@96 640x480@192");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("header: valid"), std::string::npos) << run.output;
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.name);
        const std::string report = screen_report(run.output, screen.name);
        ASSERT_FALSE(report.empty()) << run.output;
        EXPECT_NE(report.find(std::string("fits, ") + screen.scale + ", database valid"), std::string::npos)
            << report;
        for (const auto& [form, controls] : g_forms) {
            const std::string line = form_line(report, form);
            const std::string variant = form + (screen.wide ? "Wide" : "");
            EXPECT_EQ(line.rfind("  form " + form + " -> " + variant + ",", 0), 0u) << report;
            for (const std::string& control : controls)
                EXPECT_NE(line.find(" " + control + " "), std::string::npos) << control << " in " << line;
        }
        for (const std::string& form : g_popups)
            EXPECT_EQ(form_line(report, form).rfind("  form " + form + " -> " + form + ",", 0), 0u) << report;
    }
}

} // namespace
