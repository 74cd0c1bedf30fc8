// The input method's side of the window manager: composed text handed to the focus window.
#pragma once

#include "win/imm.h"
#include "win/user.h"

#include <string>

namespace platform {

// Composed text for the foreground window's focus (the foreground window without one): kept in
// that window's input context and announced by a posted WM_IME_COMPOSITION with GCS_RESULTSTR.
// The window, or null when the foreground window is not one of this process's.
HWND deliver_composition(const std::u16string& text);

// DefWindowProcW's WM_IME_COMPOSITION: a result the window did not read is taken and sent to it
// as WM_CHAR, one per UTF-16 unit.
LRESULT default_composition(HWND hwnd, LPARAM changes);

} // namespace platform
