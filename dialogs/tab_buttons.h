// The Buttons page of the settings dialog: the device's application buttons and the joystick's
// left and right presses, each with the action it runs, and the switch that gives the buttons back
// to the shell while the program is inactive.
#pragma once

#include "controls/control_button.h"
#include "controls/control_dropdown.h"
#include "controls/control_grid.h"
#include "controls/control_tab.h"
#include "document/settings.h"

#include <string>
#include <vector>

class HardwareKeys;

// One row of the button list.
struct ListItem {
    enum Kind : int32_t { hardware_button = 0, joystick_left = 4, joystick_right = 5 };

    std::u16string text; // the button's name or the joystick row's caption
    int32_t action = 0; // index into the action table
    HICON icon = nullptr; // not owned; null for the joystick rows
    int32_t kind = hardware_button;
};

// The button list: icon, name and the caption of the row's action.
class ControlIconList : public ControlGrid, public SingleSelection {
public:
    // captions: the action combo's captions, drawn in column 2; not owned.
    ControlIconList(ControlContainer* container, const std::u16string& name, int32_t kind,
        const std::vector<std::u16string>* captions);

    int32_t row_count() override { return int32_t(rows.size()); }
    int32_t column_count() override { return 3; }
    int32_t column_width(int32_t column) override;
    void draw_cell(int32_t column, int32_t row, Canvas& canvas, SkinPair position, SkinPair size,
        bool selected, bool highlighted) override;

    std::vector<ListItem> rows;

private:
    int32_t m_icon_width = 0;
    int32_t m_icon_resolution = 0;
    int32_t m_name_width = 0;
    const std::vector<std::u16string>* m_captions;
};

// "tabButtons".
class TabButtons : public ControlTabPage {
public:
    TabButtons(ControlTab& tab, const std::u16string& name, Settings& settings);
    ~TabButtons() override;

    void on_selection_changed(Control* sender) override;
    // One button entry per hardware button in the order of the key codes ("None" stored empty),
    // the joystick actions and the unmap switch.
    void apply(Settings& settings);

    // The index of the first command name equal to the name; 0 ("None") when there is none.
    int32_t find_action(const std::u16string& command) const;

    ControlCheck& unmap() { return m_unmap; }
    ControlComboStrings& assign() { return m_assign; }
    ControlIconList& list() { return m_list; }
    const std::vector<std::u16string>& commands() const { return m_commands; }

private:
    ControlCheck m_unmap;
    ControlComboStrings m_assign;
    std::vector<std::u16string> m_commands;
    ControlIconList m_list;
    HardwareKeys* m_keys = nullptr;
};
