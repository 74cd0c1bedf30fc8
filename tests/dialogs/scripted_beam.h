// The beaming form with the user's part played by the test: once the device list shows, it taps
// the chosen row and then "btnBeam"; optionally it closes the form once sending has begun. The
// failure message is counted instead of shown.
#pragma once

#include "dialogs/form_beam.h"

#include <atomic>

class ScriptedBeam : public FormBeam {
public:
    using FormBeam::FormBeam;
    int32_t row = 0; // the device row to tap
    bool close_when_sending = false;
    std::atomic<int> errors { 0 };
    bool tapped = false;

    void tap(Control& control, SkinPair point)
    {
        const int x = control.position().first + point.first;
        const int y = control.position().second + point.second;
        PostMessageW(hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        PostMessageW(hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    }

    void on_timer(uint32_t id) override
    {
        FormBeam::on_timer(id);
        if (state() == listed && !tapped) {
            tapped = true;
            const int32_t height = devices().item_height();
            tap(devices(),
                { devices().size().first / 2, devices().border_min().second + row * height + height / 2 });
            tap(beam_button(), { beam_button().size().first / 2, beam_button().size().second / 2 });
        }
        if (close_when_sending && state() >= send_requested && !m_closing) {
            m_closing = true;
            PostMessageW(hwnd(), WM_CLOSE, 0, 0);
        }
    }

protected:
    void show_error() override { ++errors; }

private:
    bool m_closing = false;
};
