// The device's home screen: a module of the platform that the device shell runs, when started
// with --home, on a user-interface thread of its own in the shell's process.
#pragma once

namespace platform {

// Runs the home screen: creates its windows through the platform as any program does, runs
// their message loop, and returns when its thread gets WM_QUIT (the channel's "quit" sends it).
// It may block for a while without stopping the screen: composing, presenting, the channel and
// the clients run on threads of their own. The shell ends when it returns, and not before.
using HomeScreenRun = void (*)();

// The module names its entry once, at start-up (a static initializer of the platform library).
void set_home_screen(HomeScreenRun run);
// The entry named, or null when the platform has no home screen.
HomeScreenRun home_screen();

// Brings the home screen to the front (a tap on the top bar's left corner, the start button);
// callable from any thread. Named by the module beside its entry.
using HomeScreenFront = void (*)();
void set_home_screen_front(HomeScreenFront front);
HomeScreenFront home_screen_front();

} // namespace platform
