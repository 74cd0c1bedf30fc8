// Input from the presenter and the automation channel into the device: the stylus, keys and
// characters, and the wait for the program's thread to fall idle.
#pragma once

#include "win/user.h"

#include <string>

namespace platform {

// The stylus at a screen point: WM_LBUTTONDOWN, WM_LBUTTONDBLCLK (the second press of a double
// tap, whatever the time since the first), WM_MOUSEMOVE (pressed) or WM_LBUTTONUP. A tap on the
// top bar's "ok" button sends WM_COMMAND IDOK to the foreground window instead.
void stylus(UINT message, POINT screen_point);
// The stylus is pressed with the host's right button: a tap-and-hold at once (the hold gesture
// answers without waiting). Set before the press, cleared after the lift.
void set_right_button(bool pressed);

// A key going down and up, and characters (UTF-16 units, each one WM_CHAR).
void key_press(unsigned virtual_key);
void key_event(UINT message, unsigned virtual_key);
void type_text(const std::u16string& text);
// Text an input method composed: one WM_IME_COMPOSITION to the focus window.
void compose_text(const std::u16string& text);

// Waits until the program's user-interface thread has handled what it was given: it is back in
// its message loop with nothing queued (or it is gone); false after the time-out.
bool wait_taken(int timeout_ms);

// Waits until a composed frame shows a painted window of the program; false after the time-out.
bool wait_first_frame(int timeout_ms);

// Waits until the program's user-interface thread has nothing queued, no window has a repaint
// pending, the screen is composed and it has shown the program's windows; false after the
// time-out.
bool wait_idle(int timeout_ms);

// Ends the program: WM_QUIT to its user-interface thread.
void post_quit();

} // namespace platform
