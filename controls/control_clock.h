// The time display of the main window: minutes and seconds (hours and minutes from one hour on) in
// digit pictures, with indicators of the display mode, of hours shown and of minutes shown.
#pragma once

#include "controls/control_button.h"
#include "controls/control_panel.h"
#include "controls/control_symbol_text.h"

class ControlClock : public ControlPanel {
public:
    // The parts "lcdClock", "chkMode", "chkHours" and "chkMinutes" come from the clock's template form.
    ControlClock(ControlContainer* container, const std::u16string& name, int32_t kind);
    ~ControlClock() override;

    // Stores both times and shows the remaining one while chkMode is checked, else the elapsed one.
    // Negative and non-finite times show as 0.
    void set_times(double elapsed, double remaining);
    bool is_elapsed_mode() const { return !m_mode.is_checked(); }
    // Switches to the elapsed (true) or remaining (false) time and shows it; nothing when it shows it.
    void set_mode(bool elapsed);

    double elapsed() const { return m_elapsed; }
    double remaining() const { return m_remaining; }
    ControlSymbolText& lcd() { return m_lcd; }
    ControlCheck& mode_check() { return m_mode; }
    ControlCheck& hours_check() { return m_hours; }
    ControlCheck& minutes_check() { return m_minutes; }

private:
    ControlSymbolText m_lcd;
    ControlCheck m_mode;
    ControlCheck m_hours;
    ControlCheck m_minutes;
    double m_elapsed = 0.0;
    double m_remaining = 0.0;
};
