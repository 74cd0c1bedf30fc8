// The folder combo: a drop-down whose pop-up is a folder tree and whose face shows the chosen
// folder's path, cut at its start when it is too wide.
#pragma once

#include "controls/control_dropdown.h"
#include "controls/control_text.h"
#include "controls/control_tree.h"

#include <memory>

// A folder's path as a label: the device root reads "My Device" (or its translation).
class ControlFolderComboText : public ControlText {
public:
    ControlFolderComboText(ControlContainer* container, const std::u16string& name, int32_t kind);

    void rewrap(const std::u16string& text) override;
    void paint(Canvas& canvas, SkinPair clip_position, SkinPair clip_size) override;
};

class ControlFolderCombo : public ControlDropdown {
public:
    ControlFolderCombo(ControlContainer* container, const std::u16string& name, int32_t kind);
    ~ControlFolderCombo() override;

    Control* content_part() override { return m_text.get(); }
    FormDropdown* create_dropdown_form(SkinPair point, SkinPair size) override;
    void on_selection_changed(Control* sender) override;
    void on_cell_down(Control* sender, const GridCellEvent& cell) override;
    void on_dropdown_closed(Control* sender) override;

    // The root of the pop-up's tree, also shown as the chosen folder.
    void set_text(const std::u16string& path);
    ControlFolderComboText& text_part() { return *m_text; }
    ControlTreeFolders* tree() const { return m_tree.get(); }
    const std::u16string& root_path() const { return m_root_path; }

private:
    std::unique_ptr<ControlFolderComboText> m_text;
    std::unique_ptr<ControlTreeFolders> m_tree;
    std::u16string m_root_path;
};
