// Message hooks that share a native window by subclassing it: the newest hook sees a message
// first, and the window's own procedure runs last unless a hook consumed the message.
#pragma once

#include "win/user.h"

class WindowHook {
public:
    WindowHook() = default;
    virtual ~WindowHook();
    WindowHook(const WindowHook&) = delete;
    WindowHook& operator=(const WindowHook&) = delete;

    // pass_on starts true; clearing it makes the result the answer and skips the window's
    // previous procedure.
    virtual LRESULT on_message(UINT message, WPARAM wparam, LPARAM lparam, bool& pass_on) = 0;

    void attach(HWND window);
    void detach();
    HWND window() const { return m_window; }

private:
    HWND m_window = nullptr;
};

// The procedure that hooked windows get.
LRESULT CALLBACK hook_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// The number of hooked windows (for checks).
size_t hooked_window_count();
