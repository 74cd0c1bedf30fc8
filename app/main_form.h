// The main window: the skin form "Main" with its panels, transport buttons, sliders, indicators,
// clock and menu bar; its 0.2-second timer, the command dispatcher and the remote commands.
#pragma once

#include "app/hardware_keys.h"
#include "app/panel_equalizer.h"
#include "app/panel_file_explorer.h"
#include "app/panel_levels.h"
#include "app/panel_more_controls.h"
#include "app/power_manager.h"
#include "controls/control_button.h"
#include "controls/control_clock.h"
#include "controls/control_text.h"
#include "controls/control_track.h"
#include "document/document.h"
#include "skin/form.h"
#include "skin/menu.h"

#include <cstdint>
#include <string>
#include <vector>

class MainForm : public Form, public DocumentListener {
public:
    MainForm(Skin& skin, const std::u16string& form_name);
    ~MainForm() override;

    void on_click(Control* sender, const ClickEvent& click) override;
    bool execute_command(const std::u16string& name) override;
    void on_slider(Control* sender, double value) override;
    void on_menu_popup(MenuItem& item) override;
    bool on_key_down(int32_t key) override { return on_key(key); }
    void on_timer(uint32_t id) override { on_timer_broadcast(id); }
    void on_command_line(const std::u16string& text) override;
    void on_document_changed(const DocumentChange& change) override;

    bool on_key(int32_t key);
    void on_timer_broadcast(uint32_t id);
    void show_window(bool show);
    void apply_buttons(const Settings& settings);
    // A path handed to the program (command line, command 0): a missing file plays nothing and
    // answers false; a found one is selected in the explorer and played.
    bool play_path(const std::u16string& path);

    // The remote commands 0 to 8: each pops its request from the process channel and pushes its
    // reply; false when the request could not be popped or the reply not pushed.
    static bool on_remote_play(MainForm& form);
    static bool on_remote_record(MainForm& form);
    static bool on_remote_record_start(MainForm& form);
    static bool on_remote_record_append(MainForm& form);
    static bool on_remote_record_insert(MainForm& form);
    static bool on_remote_pause(MainForm& form);
    static bool on_remote_stop(MainForm& form);
    static bool on_remote_get_status(MainForm& form);
    static bool on_remote_step(MainForm& form);

    PanelFileExplorer& explorer() { return m_explorer; }
    PanelLevels& levels_panel() { return m_levels; }
    PanelEqualizer& equalizer_panel() { return m_equalizer; }
    PanelMoreControls& more_controls_panel() { return m_more_controls; }
    ControlState& mode_button() { return m_mode; }
    ControlClock& clock() { return m_clock; }
    ControlMenuItem& mode_menu_item() { return m_mode_item; }
    HardwareKeys* hardware_keys() const { return m_hardware_keys; }
    PowerManager* power_manager() const { return m_power_manager; }
    uint32_t main_timer() const { return m_timer; }

private:
    // A new recording in the explorer's folder, selected in the explorer.
    void record_new_in_explorer();
    void report_error(const std::u16string& caption_key, const std::u16string& message_key);
    void run_settings();
    void reload_skin_for_screen();
    void show_panel(int32_t index);
    void notify(bool items, bool position, bool state, bool volume);
    // What arrived while a file operation ran, applied at the first tick after it.
    void apply_deferred();

    PanelFileExplorer m_explorer;
    PanelLevels m_levels;
    PanelEqualizer m_equalizer;
    PanelMoreControls m_more_controls;
    uint32_t m_timer = 0;
    ControlButton m_new_mark;
    ControlButton m_rewind;
    ControlButton m_forward;
    ControlState m_play;
    ControlState m_record;
    ControlButton m_stop;
    ControlProgress m_volume;
    ControlBookmarkBar m_position;
    ControlState m_mode;
    ControlBlinker m_record_lamp;
    ControlBlinker m_play_lamp;
    ControlCheck m_stereo;
    ControlSpeed m_speed;
    ControlCheck m_vas;
    ControlText m_info;
    ControlText m_title;
    ControlClock m_clock;
    ControlButton m_clock_mode;
    ControlMenuMain m_menu;
    ControlMenuPopup m_file_item;
    ControlMenuItem m_mode_item;
    HardwareKeys* m_hardware_keys = nullptr;
    PowerManager* m_power_manager = nullptr;
    bool m_play_interval_applied = false;
    bool m_record_interval_applied = false;
    std::vector<std::u16string> m_deferred_command_lines;
    bool m_deferred_resolution = false;
};
