// The file types of the file picker and the combo that chooses one of them.
#pragma once

#include "controls/control_dropdown.h"
#include "controls/control_text.h"

#include <memory>
#include <string>
#include <vector>

struct FileType {
    std::u16string caption;
    std::vector<std::u16string> extensions; // without the dot, lower case
};

// All sound files first, then mp3, wav, ogg and wma alone.
std::vector<FileType> build_file_types();

// A combo whose items are file types; drawing an item is left to the derived class.
class ControlComboFileTypeBase : public ControlDropdown, public ComboItemSource {
public:
    ControlComboFileTypeBase(ControlContainer* container, const std::u16string& name, int32_t kind);
    ~ControlComboFileTypeBase() override;

    FormDropdown* create_dropdown_form(SkinPair point, SkinPair size) override;
    void on_dropdown_closed(Control* sender) override;
    void on_cell_down(Control* sender, const GridCellEvent& cell) override;
    void on_selection_changed(Control* sender) override;
    int32_t item_count() override { return int32_t(items.size()); }

    std::vector<FileType> items;

protected:
    void own_selection_changed() override { on_selection_changed(this); }
};

// The file-type combo with a label showing the chosen type's caption.
class ControlComboFileType : public ControlComboFileTypeBase {
public:
    ControlComboFileType(ControlContainer* container, const std::u16string& name, int32_t kind);
    ~ControlComboFileType() override;

    Control* content_part() override { return m_text.get(); }
    ControlText& text_part() { return *m_text; }

    // The caption centred in the cell.
    void draw_item(int32_t column, int32_t row, Canvas& canvas, SkinPair position, SkinPair size,
        bool selected, bool highlighted) override;
    // Shows the selected type's caption (empty when none is selected); passes nothing on.
    void on_selection_changed(Control* sender) override;

private:
    std::unique_ptr<ControlText> m_text;
};
