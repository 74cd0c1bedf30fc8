// The device's screen as the presenter and the automation channel drive it: the device shell
// composes it and routes its input to the processes that own the windows.
#pragma once

#include "win/types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class DeviceScreen {
public:
    virtual ~DeviceScreen() = default;

    // The stylus at a screen point: WM_LBUTTONDOWN, WM_LBUTTONDBLCLK (the second press of a
    // double tap), WM_MOUSEMOVE or WM_LBUTTONUP. right: pressed with the host's right button (a
    // tap-and-hold at once), given with every message of the press.
    virtual void stylus(UINT message, POINT point, bool right) = 0;
    // A key going down or up (WM_KEYDOWN, WM_KEYUP) for the process in front.
    virtual void key(UINT message, unsigned virtual_key) = 0;
    // Characters (each UTF-16 unit one WM_CHAR), and an input method's composed text.
    virtual void text(const std::u16string& text) = 0;
    virtual void composed_text(const std::u16string& text) = 0;

    // Waits until the process that got the last input has handled it; false after the time-out.
    virtual bool wait_taken(int timeout_ms) = 0;
    // Waits until every process of the device is idle, after the first of their windows showed,
    // and the screen is composed; false after the time-out.
    virtual bool wait_idle(int timeout_ms) = 0;
    // The whole screen, composed from everything the processes sent so far (0x00RRGGBB rows).
    virtual std::vector<uint32_t> shot(int& width, int& height) = 0;
    // Portrait to landscape and back.
    virtual void rotate() = 0;
    // The host window was closed: the window in front is asked to close.
    virtual void close_foreground() = 0;
    // The channel's "quit": every process of the device is asked to end.
    virtual void quit() = 0;
};

// Runs the automation channel at the path (a script file to run, or else a socket to listen on)
// on a thread of its own.
void automation_start(const std::string& path, DeviceScreen& screen);

} // namespace platform
