// The Today item's panel: the Today skin's form "Main" with the activate and transport buttons,
// the current file and the elapsed time, refreshed from the running main program.
#pragma once

#include "controls/control_button.h"
#include "controls/control_symbol_text.h"
#include "foundation/ipc_channel.h"
#include "today_plugin/form_today.h"

#include <string>

// The names of the controls "Main" must have, in the order the panel finds them.
extern const char16_t* const today_panel_controls[8];

class TodayPanel : public FormToday {
public:
    TodayPanel(FormTodayImpl* window, Skin& skin);
    ~TodayPanel() override;

    void on_click(Control* sender, const ClickEvent& click) override;
    void on_timer(uint32_t id) override;

    // Shows the main program's state, or the idle state when it does not run.
    void refresh();

    ControlButton& activate_button() { return m_activate; }
    ControlState& play_button() { return m_play; }
    ControlButton& stop_button() { return m_stop; }
    ControlState& record_button() { return m_record; }
    ControlButton& next_button() { return m_next; }
    ControlButton& previous_button() { return m_previous; }
    TodayText& file_name() { return m_file_name; }
    ControlSymbolText& elapsed_time() { return m_elapsed_time; }
    const std::u16string& idle_text() const { return m_idle_text; }
    uint32_t timer_id() const { return m_timer_id; }

private:
    // The status into m_status.
    bool query_status(bool show);
    void show_idle();
    void show_status(const PlayerStatus& status);

    ControlButton m_activate;
    ControlState m_play;
    ControlButton m_stop;
    ControlState m_record;
    ControlButton m_next;
    ControlButton m_previous;
    TodayText m_file_name;
    ControlSymbolText m_elapsed_time;
    std::u16string m_idle_text;
    uint32_t m_timer_id = 0;
    PlayerStatus m_status {};
};

// "mm:ss" below one hour, "hh:mm" from one hour on, each field its last two digits.
std::u16string format_elapsed_time(double seconds);
