// The entry of the device's home screen, named by its module for the shell.
#include "screen/home_screen.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<HomeScreenRun> g_run { nullptr };
std::atomic<HomeScreenFront> g_front { nullptr };
} // namespace

void set_home_screen(HomeScreenRun run)
{
    g_run.store(run);
}

HomeScreenRun home_screen()
{
    return g_run.load();
}

void set_home_screen_front(HomeScreenFront front)
{
    g_front.store(front);
}

HomeScreenFront home_screen_front()
{
    return g_front.load();
}

} // namespace platform
