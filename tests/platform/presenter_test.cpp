// The window presenter under a virtual display: programs that end while it shows a busy screen.
#include "temp_device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool have_xvfb()
{
    return access("/usr/bin/xvfb-run", X_OK) == 0;
}

// Runs a shell command under one virtual display with the window presenter; its exit status.
int under_display(const std::string& script)
{
    const std::string folder = test_support::make_temp_folder("presenter");
    const std::string command = "cd " + folder
        + " && ulimit -c 0 && WAVORIUM_PRESENTER=sdl ASAN_OPTIONS=detect_leaks=0 xvfb-run -a sh -c '" + script
        + "' >" + folder + "/out.txt 2>&1";
    const int status = std::system(command.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::system(("tail -20 " + folder + "/out.txt").c_str());
    return status;
}

// The window, its renderer and the display connection go before the process's exit handlers
// run, whether the program destroyed its window first or left it open.
TEST(Presenter, ProgramsEndingWhileTheScreenIsBusyEndCleanly)
{
    if (!have_xvfb())
        GTEST_SKIP() << "xvfb-run is not installed";
    const std::string peer = std::string(WAVORIUM_TEST_PEERS) + "/platform_screen_shutdown";
    const std::string run = "timeout 60 " + peer;
    // Every run must end with status 0: a crash, a hang (timeout's 124) or a failure stops the loop.
    const std::string script = "for i in 1 2 3 4 5 6 7 8 9 10; do " + run + " destroy || exit $?; " + run
        + " keep || exit $?; done";
    const int status = under_display(script);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
