// The settings dialog: its frame of seven tab pages over a copy of the settings, and the
// Recording, Playback and Language pages with the combo of recording formats.
#pragma once

#include "controls/control_button.h"
#include "controls/control_dropdown.h"
#include "controls/control_edit.h"
#include "controls/control_folder_combo.h"
#include "controls/control_tab.h"
#include "controls/control_text.h"
#include "dialogs/settings_pages.h"
#include "dialogs/tab_buttons.h"
#include "document/settings.h"
#include "skin/form.h"
#include "skin/menu.h"

#include <memory>
#include <string>
#include <vector>

// One entry of the fixed list of recording formats.
struct RecordingFormat {
    std::u16string codec; // "GSM", "mp3", "ADPCM", "PCM"
    int32_t channels = 1;
    int32_t bits = 16; // handed to the recorder
    int32_t samples = 8000; // per second
    int32_t bitrate = 0; // bits per second, as the settings store it
    std::u16string caption; // a fixed text, not from the language file
};

// The fifteen recording formats in the order the combo lists them.
const std::vector<RecordingFormat>& recording_formats();

// A combo of the recording formats: its list draws the captions, its text part shows the caption
// of the selected entry (of the first when none is selected).
class ControlFormats : public ControlDropdown, public ComboItemSource {
public:
    ControlFormats(ControlContainer* container, const std::u16string& name, int32_t kind);
    ~ControlFormats() override;

    Control* content_part() override { return m_text.get(); }
    FormDropdown* create_dropdown_form(SkinPair point, SkinPair size) override;
    void on_dropdown_closed(Control* sender) override;
    void on_cell_down(Control* sender, const GridCellEvent& cell) override;
    void on_selection_changed(Control* sender) override;
    void draw_item(int32_t column, int32_t row, Canvas& canvas, SkinPair position, SkinPair size,
        bool selected, bool highlighted) override;
    int32_t item_count() override { return int32_t(m_formats.size()); }

    // Entry 4, then the first entry whose fields all equal the arguments (codec compared exactly).
    void select(
        const std::u16string& codec, int32_t channels, int32_t bits, int32_t samples, int32_t bitrate);
    using ComboItemSource::select;
    // The selected entry, entry 4 when none is selected.
    const RecordingFormat& selected_format() const;

    const std::vector<RecordingFormat>& formats() const { return m_formats; }
    ControlText& text_part() { return *m_text; }

protected:
    void own_selection_changed() override { on_selection_changed(this); }

private:
    void show_selected();

    std::vector<RecordingFormat> m_formats;
    std::unique_ptr<ControlText> m_text;
};

// "tabRecording": format, the fixed folder and its date folders, the name prefix, the turn-off time.
class TabRecording : public ControlTabPage {
public:
    TabRecording(ControlTab& tab, const std::u16string& name, Settings& settings);

    void on_click(Control* sender, const ClickEvent& click) override;
    void apply(Settings& settings);

    ControlFormats& formats() { return m_formats; }
    ControlCheck& default_dir() { return m_default_dir; }
    ControlFolderCombo& directory() { return m_directory; }
    ControlCheck& create_date_folder() { return m_create_date_folder; }
    ControlEdit& prefix() { return m_prefix; }
    ControlCheck& include_date() { return m_include_date; }
    ControlComboTurnOff& turn_off() { return m_turn_off; }

private:
    // The folder and the date-folder switch follow the default-folder switch.
    void update_enabling();

    ControlFormats m_formats;
    ControlCheck m_default_dir;
    ControlFolderCombo m_directory;
    ControlCheck m_create_date_folder;
    ControlEdit m_prefix;
    ControlCheck m_include_date;
    ControlComboTurnOff m_turn_off;
};

// "tabPlayback": the play mode and the turn-off time.
class TabPlayback : public ControlTabPage {
public:
    TabPlayback(ControlTab& tab, const std::u16string& name, Settings& settings);
    void apply(Settings& settings);

    ControlComboStrings& mode() { return m_mode; }
    ControlComboTurnOff& turn_off() { return m_turn_off; }

private:
    ControlComboStrings m_mode;
    ControlComboTurnOff m_turn_off;
};

// "tabLanguage": the language files in the program's folder.
class TabLanguage : public ControlTabPage {
public:
    TabLanguage(ControlTab& tab, const std::u16string& name, Settings& settings);
    // A new name is stored and its file loaded into the main skin and the dialog skin.
    void apply(Settings& settings);

    ControlComboStrings& language() { return m_language; }

private:
    ControlComboStrings m_language;
};

class FormSettings : public Form {
public:
    // The skin form "Settings" on the given (dialog) skin; the pages show the copy, which the
    // dialog edits and writes back when it closes.
    FormSettings(Form* parent, Skin& skin, Settings* settings);
    ~FormSettings() override;

    // "btnOk" closes the dialog; other clicks do nothing.
    void on_click(Control* sender, const ClickEvent& click) override;
    // Named commands stop here.
    bool execute_command(const std::u16string&) override { return true; }
    // Every way of closing applies the pages and closes.
    bool can_close() override;

    // Writes every page into the copy, in the order recording, playback, language, skin, buttons,
    // schedule, associate.
    void apply();

    ControlTab& tabs() { return m_tabs; }
    TabRecording& recording() { return *m_recording; }
    TabPlayback& playback() { return *m_playback; }
    TabButtons& buttons() { return *m_buttons; }
    TabSchedule& schedule() { return *m_schedule; }
    TabAssociate& associate() { return *m_associate; }
    TabLanguage& language() { return *m_language; }
    TabSkin& skin_page() { return *m_skin; }

private:
    Settings* m_settings;
    bool m_applied = false;
    ControlTab m_tabs;
    std::unique_ptr<TabRecording> m_recording;
    std::unique_ptr<TabPlayback> m_playback;
    std::unique_ptr<TabButtons> m_buttons;
    std::unique_ptr<TabSchedule> m_schedule;
    std::unique_ptr<TabAssociate> m_associate;
    std::unique_ptr<TabLanguage> m_language;
    std::unique_ptr<TabSkin> m_skin;
    std::unique_ptr<ControlMenuMain> m_menu;
};
