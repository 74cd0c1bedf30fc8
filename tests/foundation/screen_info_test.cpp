// Tests of the screen record, the display orientation with its per-device correction, and the
// device-model table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/screen_info.h"
#include "temp_device.h"

namespace {

// Checks how an OEM text becomes a model code, which models get their screen orientation
// corrected, and what the screen queries report. The correction is tested twice: in this process
// with a fake display call, and end to end in a peer process started on a made-up device. The fake
// shares file-level variables with its tests, which set the orientation to report before a call
// and read what was passed on after it. The remaining tests cover the resolution classes, the
// default screen and the table of system functions.
TEST(DeviceModel, OemTextsMapToModelCodes)
{
    // Case is ignored throughout. Some entries allow text after the match, as in "SGH-I320 x",
    // while MotoQ must be the whole text, so MotoQ9 is unknown and gives 0.
    const std::pair<const char16_t*, int> cases[] = {
        { u"Compaq iPAQ H3800", 1 },
        { u"samsung sch-I760 rev B", 11 },
        { u"MotoQ", 8 },
        { u"motoq", 8 },
        { u"MotoQ9", 0 },
        { u"SGH-i607", 10 },
        { u"SGH-i601", 10 },
        { u"SGH-I320 x", 9 },
        { u"TechFaith", 14 },
        { u"TechFait", 0 },
        { u"Wavorium Linux Device", 0 },
        { u"", 0 },
    };
    for (const auto& [text, model] : cases) {
        std::u16string oem(text);
        SCOPED_TRACE(std::string(oem.begin(), oem.end()));
        EXPECT_EQ(device_model_for(oem), model);
    }
    const int corrected[] = { 8, 9, 10, 13, 14 };
    // Runs through every code from 0, the unknown device, to 14, so a model wrongly added to the
    // correction is caught as well as a missing one.
    for (int model = 0; model <= 14; ++model) {
        bool expected = std::find(std::begin(corrected), std::end(corrected), model) != std::end(corrected);
        EXPECT_EQ(model_needs_orientation_correction(model), expected) << model;
    }
}

// A display call that records what it was asked and reports a fixed orientation.
DWORD reported_orientation = DMDO_0;
// Starts at a value that is no orientation, so a request that never arrives cannot look like one.
DWORD requested_orientation = 0xFF;
// Lets a test prove that a bad argument was refused before the display call was reached.
int calls = 0;

// CDS_TEST makes the call a query, answered through the mode; other flags make it a request, whose
// orientation is recorded.
LONG fake_display_call(LPCWSTR, LPDEVMODEW mode, HWND, DWORD flags, LPVOID)
{
    ++calls;
    if (flags == CDS_TEST)
        mode->dmDisplayOrientation = reported_orientation;
    else
        requested_orientation = mode->dmDisplayOrientation;
    return DISP_CHANGE_SUCCESSFUL;
}

// Builds a mode that qualifies for correction: full size, and orientation as the only field.
DEVMODEW orientation_mode(DWORD orientation = DMDO_0)
{
    DEVMODEW mode {};
    mode.dmSize = sizeof(mode);
    mode.dmFields = DM_DISPLAYORIENTATION;
    mode.dmDisplayOrientation = orientation;
    return mode;
}

TEST(OrientationCorrection, QueriesAreTurnedBackAndRequestsForward)
{
    // Answers are turned back by a quarter, so a reported 90 becomes 0 and 0 wraps round to 270.
    const std::pair<DWORD, DWORD> queries[]
        = { { DMDO_0, DMDO_270 }, { DMDO_90, DMDO_0 }, { DMDO_180, DMDO_90 }, { DMDO_270, DMDO_180 } };
    for (const auto& [reported, corrected] : queries) {
        reported_orientation = reported;
        // A fresh mode for each round, because the query overwrites its orientation.
        DEVMODEW mode = orientation_mode();
        EXPECT_EQ(correct_orientation_call(fake_display_call, nullptr, &mode, nullptr, CDS_TEST, nullptr), 0);
        EXPECT_EQ(mode.dmDisplayOrientation, corrected);
    }
    // Requests turn the other way, which makes the two cancel out: asking for 90 passes 180, and a
    // reported 180 reads as 90.
    const std::pair<DWORD, DWORD> requests[]
        = { { DMDO_0, DMDO_90 }, { DMDO_90, DMDO_180 }, { DMDO_180, DMDO_270 }, { DMDO_270, DMDO_0 } };
    for (const auto& [asked, passed] : requests) {
        DEVMODEW mode = orientation_mode(asked);
        correct_orientation_call(fake_display_call, nullptr, &mode, nullptr, CDS_RESET, nullptr);
        EXPECT_EQ(requested_orientation, passed);
    }
}

TEST(OrientationCorrection, OtherCallsPassUnchanged)
{
    reported_orientation = DMDO_90;
    DEVMODEW mixed = orientation_mode();
    // A second field bit takes the call out of the correction, so the reported 90 arrives as it is
    // instead of as 0.
    mixed.dmFields |= DM_DISPLAYQUERYORIENTATION;
    correct_orientation_call(fake_display_call, nullptr, &mixed, nullptr, CDS_TEST, nullptr);
    EXPECT_EQ(mixed.dmDisplayOrientation, static_cast<DWORD>(DMDO_90));

    DEVMODEW small = orientation_mode();
    // Too small to hold the orientation field, so the call must fail without being forwarded.
    small.dmSize = 100;
    // Earlier tests have already counted calls.
    calls = 0;
    EXPECT_EQ(correct_orientation_call(fake_display_call, nullptr, &small, nullptr, CDS_TEST, nullptr),
        DISP_CHANGE_BADPARAM);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(correct_orientation_call(fake_display_call, nullptr, nullptr, nullptr, CDS_TEST, nullptr),
        DISP_CHANGE_BADPARAM);
}

TEST(ScreenInfo, DpiClasses)
{
    // The lower bound belongs to the higher class: 191 is still class 0 and 192 is class 1.
    EXPECT_EQ(dpi_class_for(96), 0);
    EXPECT_EQ(dpi_class_for(191), 0);
    EXPECT_EQ(dpi_class_for(192), 1);
    EXPECT_EQ(dpi_class_for(383), 1);
    EXPECT_EQ(dpi_class_for(384), 2);
}

TEST(ScreenInfo, DescribesTheScreen)
{
    ScreenInfo info;
    EXPECT_EQ(info.width, 240);
    EXPECT_EQ(info.height, 320);
    EXPECT_EQ(info.rect.left, 0);
    EXPECT_EQ(info.rect.top, 0);
    // The right and bottom edges are exclusive, so they equal the width and height.
    EXPECT_EQ(info.rect.right, 240);
    EXPECT_EQ(info.rect.bottom, 320);
    EXPECT_EQ(info.dpi, 96);
    EXPECT_EQ(info.dpi_class, 0);
    EXPECT_EQ(info.orientation, 0);
    ScreenDC screen;
    EXPECT_NE(screen.dc(), nullptr);
}

TEST(CoreDll, EntriesAreBoundOrReplaced)
{
    CoreDllFunctions& functions = core_dll_functions();
    // Every caller gets the same table, not a copy.
    EXPECT_EQ(&functions, &core_dll_functions());
    ASSERT_NE(functions.all_keys, nullptr);
    ASSERT_NE(functions.change_display_settings_ex, nullptr);
    // The first answer is not checked, only handed back in; the second call must answer TRUE, the
    // value set just before.
    BOOL first = functions.all_keys(TRUE);
    EXPECT_EQ(functions.all_keys(first), TRUE);
}

// What a device with the given OEM text and screen reports, as the peer prints it.
std::string run_device(const std::string& oem, const std::string& screen)
{
    std::string folder = test_support::make_temp_folder("screen");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // peer starts.
    std::ofstream(folder + "/device.ini")
        << "screen = " << screen << "\noem_info = " << oem << "\naudio = null\n";
    std::string output = folder + "/out.txt";
    // The variable is set for this one command only, so the test process keeps its own device.
    std::string command = "WAVORIUM_DEVICE='" + folder
        + "' " WAVORIUM_TEST_PEERS "/foundation_core_screen > '" + output + "' 2>/dev/null";
    // This text equals no expected result, so a peer that fails shows up plainly in the
    // comparison.
    if (std::system(command.c_str()) != 0)
        return "peer failed";
    std::ifstream in(output);
    std::string line;
    std::getline(in, line);
    return line;
}

TEST(DeviceQueries, OrientationIsCorrectedOnTheListedDevices)
{
    struct Case {
        const char* oem;
        const char* screen;
        const char* result;
    };
    // A 320x240 screen reports orientation 1, which MotoQ corrects to 0; at 240x320 its 0 wraps to
    // 3. "MotoQ plus" is not a known model and model 11 is not on the correction list, so both
    // keep 1.
    const Case cases[] = {
        { "Wavorium Linux Device", "240x320", "0 0 240 320 96 0" },
        { "Wavorium Linux Device", "320x240", "0 1 320 240 96 0" },
        { "MotoQ", "320x240", "8 0 320 240 96 0" },
        { "MotoQ", "240x320", "8 3 240 320 96 0" },
        { "MotoQ plus", "320x240", "0 1 320 240 96 0" },
        { "samsung sch-i760 X", "320x240", "11 1 320 240 96 0" },
        { "ASUS M530w", "480x640", "13 3 480 640 192 1" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.oem) + " " + c.screen);
        EXPECT_EQ(run_device(c.oem, c.screen), c.result);
    }
}

} // namespace
