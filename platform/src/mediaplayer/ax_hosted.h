// The private face through which the hosting window tells its control where it lives.
#pragma once
#include "win/mediaplayer.h"

namespace platform {

inline constexpr IID IID_IAxHosted
    = { 0x5E1A0C73, 0x2B4D, 0x4F0E, { 0x9A, 0x61, 0x3C, 0x7D, 0x12, 0x88, 0x40, 0xB5 } };

// A control's own notification, posted to its hosting window and handed back to the control.
inline constexpr UINT WM_AX_CONTROL_NOTIFY = WM_USER + 0x7E0;

struct IAxHosted : IUnknown {
    // The hosting window (null when it goes away); the control posts its notifications there.
    virtual void set_host_window(HWND host) = 0;
    virtual void on_host_notify(WPARAM wparam, LPARAM lparam) = 0;

protected:
    ~IAxHosted() = default;
};

// The media player control (media_player.cpp).
HRESULT create_media_player(REFIID iid, void** object);

} // namespace platform
