// The Schedule, Associate and Skin pages of the settings dialog: the recording schedule with its
// grid, the sound-file types the program opens, and the main and Today skins with their previews.
#pragma once

#include "controls/control_button.h"
#include "controls/control_date_time.h"
#include "controls/control_dropdown.h"
#include "controls/control_grid.h"
#include "controls/control_tab.h"
#include "controls/control_text.h"
#include "document/schedule.h"
#include "document/settings.h"
#include "foundation/file_system.h"

#include <string>
#include <vector>

// The registry value of the Today skin and the Today item's key, both written by the Skin page.
extern const char16_t* const today_skin_key; // holds the value "TodaySkin"
extern const char16_t* const today_item_key; // holds the DWORD "Enabled"
// The Today skin shown when "TodaySkin" cannot be read.
extern const char16_t* const default_today_skin;

// The tasks of a schedule, a row each: begin in column 0, end in column 1.
class ControlScheduleGrid : public ControlGrid, public MultiSelection {
public:
    ControlScheduleGrid(
        ControlContainer* container, const std::u16string& name, int32_t kind, const Schedule& schedule);

    int32_t row_count() override { return m_schedule.count(); }
    int32_t column_count() override { return 2; }
    int32_t column_width(int32_t column) override { return column == 0 ? -1 : m_begin_width; }
    void draw_cell(int32_t column, int32_t row, Canvas& canvas, SkinPair position, SkinPair size,
        bool selected, bool highlighted) override;
    void reload() override;

    Schedule& schedule() { return m_schedule; }

private:
    Schedule m_schedule;
    int32_t m_begin_width = 0;
};

// "tabSchedule": add, change and delete tasks on the page's copy of the schedule.
class TabSchedule : public ControlTabPage {
public:
    TabSchedule(ControlTab& tab, const std::u16string& name, Settings& settings);

    void on_click(Control* sender, const ClickEvent& click) override;
    void on_selection_changed(Control* sender) override;
    // A task from the date and time controls; false, with the reason shown, when it ends before it
    // begins or overlaps another task.
    bool add_task();
    void apply(Settings& settings);

    ControlButton& add_button() { return m_add; }
    ControlButton& delete_button() { return m_delete; }
    ControlButton& change_button() { return m_change; }
    ControlButton& delete_all_button() { return m_delete_all; }
    ControlScheduleGrid& grid() { return m_grid; }
    ControlDateTime& date_begin() { return m_date_begin; }
    ControlDateTime& date_end() { return m_date_end; }
    ControlDateTime& time_begin() { return m_time_begin; }
    ControlDateTime& time_end() { return m_time_end; }

private:
    // The error form with the message of the key, run modally over the dialog.
    void show_error(const std::u16string& message_key);

    ControlButton m_add;
    ControlButton m_delete;
    ControlButton m_change;
    ControlButton m_delete_all;
    ControlScheduleGrid m_grid;
    ControlDateTime m_date_begin;
    ControlDateTime m_date_end;
    ControlDateTime m_time_begin;
    ControlDateTime m_time_end;
};

// "tabAssociate": which of wav, mp3, m3u, ogg and wma the program opens.
class TabAssociate : public ControlTabPage {
public:
    TabAssociate(ControlTab& tab, const std::u16string& name, Settings& settings);
    // Writes the associations at once and keeps the commands they replaced in the settings.
    void apply(Settings& settings);

    // In the order wav, mp3, m3u, ogg, wma.
    ControlCheck& check(SoundFileType type) { return m_checks[type]; }

private:
    ControlCheck m_checks[sound_file_type_count];
};

// Collects the skin files below a folder: main skins and Today skins, by their compatibility name.
class SkinEnumerator : public FileVisitor {
public:
    bool on_file(const std::u16string& path) override;
    bool on_folder(const std::u16string& path) override;

    std::vector<std::u16string> main_skins;
    std::vector<std::u16string> today_skins;
};

// The index of the first entry naming the same file as the path (both expanded), or false.
bool find_path(const std::vector<std::u16string>& list, const std::u16string& path, int32_t& index);

// "tabSkin": the main window's skin and the Today item's skin.
class TabSkin : public ControlTabPage {
public:
    TabSkin(ControlTab& tab, const std::u16string& name, Settings& settings);

    void on_selection_changed(Control* sender) override;
    // The preview picture of a list entry: "<name>_preview" beside the skin file, else in a
    // folder named like the file; empty when neither loads.
    void show_preview(bool today, int32_t index);
    // A new main skin is loaded into the parent form's skin; a new Today skin is registered and
    // the Today screen told to reload its item.
    void apply(Settings& settings);

    ControlComboStrings& main_combo() { return m_main; }
    ControlComboStrings& today_combo() { return m_today; }
    ControlText& main_preview() { return m_main_preview; }
    ControlText& today_preview() { return m_today_preview; }
    const SkinEnumerator& skins() const { return m_skins; }

private:
    ControlComboStrings m_main;
    ControlComboStrings m_today;
    ControlText m_main_preview;
    ControlText m_today_preview;
    SkinEnumerator m_skins;
};
