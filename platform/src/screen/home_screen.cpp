// The entry of the device's home screen, named by its module for the shell.
#include "screen/home_screen.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<HomeScreenRun> g_run { nullptr };
} // namespace

void set_home_screen(HomeScreenRun run)
{
    g_run.store(run);
}

HomeScreenRun home_screen()
{
    return g_run.load();
}

} // namespace platform
