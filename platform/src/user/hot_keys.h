// Hot keys of the windows of the device.
#pragma once

#include "win/types.h"

namespace platform {

// A key going down or up that a hot key holds: posts WM_HOTKEY to its window (on the press, or
// on the release for MOD_KEYUP) and answers true with that window as holder (null for a button
// the shell holds); false when no hot key holds the key.
bool take_hot_key(UINT message, WPARAM key, HWND& holder);

} // namespace platform

// coredll's "UnregisterFunc1": takes a key from whoever registered it as a hot key.
BOOL unregister_func1(UINT modifiers, UINT key);
