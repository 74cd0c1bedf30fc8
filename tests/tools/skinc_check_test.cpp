// Tests of skincheck: compiled skins read back with the program's own loader.
#include "skinc_support.h"
#include "temp_device.h"

#include <gtest/gtest.h>

using namespace skinc_test;

namespace {

// One source is compiled both as a bare skin and inside a ZIP, and the checker has to report the
// same for either. Only the portrait variant has a control, which tells the two apart in the
// output.
TEST(SkincCheck, ReportsWhatTheLoaderFindsOnEachScreen)
{
    std::string dir = test_support::make_temp_folder("skincheck");
    write_bmp(dir + "/bg.bmp", 20, 20);
    write_text(dir + "/s.src",
        "skin \"Wavorium_500\"\nworkarea 240 268\nworkarea 320 188\nbitmap bg\n"
        "form Main\nvariant Main\npoint Size 240 268\ncontrol btnPlay Auto.Button\n"
        "picture Up bg\nend\nend\nvariant MainWide\npoint Size 320 188\nend\nend\n");
    RunResult compiled = run_compiler(dir + "/s.src -o " + dir + "/s.skin --no-asks --zip " + dir + "/s.zip");
    ASSERT_EQ(compiled.status, 0) << compiled.output;

    for (const char* file : { "/s.skin", "/s.zip" }) {
        EXPECT_EQ(run_checker(dir + file + " 240x320@96 320x240@96").status, 0);
        // A screen that no work area fits makes the skin unusable there.
        RunResult run = run_checker(dir + file + " 240x320@96 320x240@96 100x100@96");
        // The failing third screen must not cut the report short: the forms found for the first
        // two are still expected below.
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("compatibility: Wavorium_500"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("form Main -> Main, 1 controls: btnPlay:Auto.Button"), std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("form Main -> MainWide, 0 controls"), std::string::npos) << run.output;
        // The work area is 52 lower than the screen, as with 320 to 268 and 240 to 188.
        EXPECT_NE(run.output.find("screen 100x100 (work area 100x48): NO WORK AREA FITS"), std::string::npos)
            << run.output;
    }
    // Without its bitmap the database is invalid.
    std::remove((dir + "/bg.bmp").c_str());
    // The skin only names its bitmap, so the compiled file is unchanged and yet no longer loads.
    RunResult run = run_checker(dir + "/s.skin 240x320@96");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("database INVALID"), std::string::npos) << run.output;
    write_text(dir + "/junk.skin", "junk");
    EXPECT_EQ(run_checker(dir + "/junk.skin").status, 1);
}

} // namespace
