// The device screen: the per-window surfaces, window DCs and painting, and the compositor that
// draws the windows and the shell's bars into one screen picture.
#pragma once

#include "gdi/gdi_object.h"

#include <memory>
#include <vector>

namespace platform {

// The picture the compositor draws and the presenter shows (the screen profile's size).
std::shared_ptr<Surface> screen_surface();

// Sets up a DC that draws into a window's client area: the surface of its top-level window
// (made or resized as needed), the client origin in it and the client bounds. False when the
// window is not a window of this process.
bool attach_window_dc(HWND hwnd, DcObject& dc);

// A window DC is released: what it could reach is composed again.
void window_dc_done(const DcObject& dc);

// Marks the whole screen for composition.
void screen_invalidate_all();

// Composes what changed since the last composition; true when the picture changed. Safe from
// any thread (one composition at a time).
bool screen_compose();

// A thread of this process is between BeginPaint and EndPaint.
bool screen_painting();

// Some composed frame has shown a painted window of the program (the first frame is composed).
bool screen_showed_a_window();

// A copy of the composed picture (0x00RRGGBB rows), taken under the compositor's lock; black
// while the display is switched off.
std::vector<uint32_t> screen_snapshot(int& width, int& height);

// The display's power state (VideoPowerOn ... VideoPowerOff), the same for every process of the
// device.
ULONG display_power_state();
void set_display_power_state(ULONG power);

// The shell's "ok" button in the top bar, shown for a window while the shell's done button is
// on for it.
void set_done_button(HWND window, bool shown);
bool done_button_shown(HWND window);
// The "ok" button's rectangle in screen coordinates (empty while it is not shown).
RECT done_button_rect();

// A surface of a window of this process (its top-level window's), or null.
std::shared_ptr<Surface> window_surface_of(HWND top_level);

// Called after every change of the screen's content (from any thread): the presenter's wake-up.
void set_screen_change_listener(void (*listener)());

// Held while GDI reads or writes the pixels of a window's surface or of the screen picture: the
// compositor reads the one and writes the other under the same (recursive) lock. DCs of memory
// bitmaps take no lock. Take it after looking the DCs up and call nothing that waits for the
// window manager while holding it.
class ScreenPixelsLock {
public:
    explicit ScreenPixelsLock(const DcObject* first, const DcObject* second = nullptr);
    ~ScreenPixelsLock();
    ScreenPixelsLock(const ScreenPixelsLock&) = delete;
    ScreenPixelsLock& operator=(const ScreenPixelsLock&) = delete;

private:
    bool m_held = false;
    Surface* m_drawn[2] = { nullptr, nullptr }; // shared surfaces whose drawing this began
};

} // namespace platform
