// Drop-downs and combo boxes: the panel with a button that opens a pop-up form and waits for it,
// the pop-up form, the item source of every combo, the list in the pop-up, and the combos.
#pragma once

#include "controls/control_button.h"
#include "controls/control_grid.h"
#include "controls/control_panel.h"
#include "controls/control_text.h"
#include "skin/form.h"

#include <memory>
#include <string>
#include <vector>

class ControlDropdown;

// The pop-up of a drop-down: "Esc" or "Enter" that nothing in it takes closes it.
class FormDropdown : public FormCombo {
public:
    FormDropdown(ControlDropdown& dropdown, SkinPair point, SkinPair size);
    bool on_key_down(int32_t key) override;
};

class ControlDropdown : public ControlPanel {
public:
    ControlDropdown(ControlContainer* container, const std::u16string& name, int32_t kind);
    ~ControlDropdown() override;

    // The control shown left of the button, or none.
    virtual Control* content_part() = 0;
    // A new pop-up at the point of the drop-down's form; the drop-down owns it.
    virtual FormDropdown* create_dropdown_form(SkinPair point, SkinPair size);

    void on_click(Control* sender, const ClickEvent& click) override;
    bool on_key_down(int32_t key) override;
    void set_rect(SkinPair position, SkinPair size) override;
    void reload() override;

    // Opens the pop-up and returns when it has closed.
    void open();
    void close();
    bool is_open() const { return m_popup != nullptr; }
    FormDropdown* popup() const { return m_popup.get(); }
    ControlButton& button() { return *m_button; }
    const std::u16string& dropdown_form() const { return m_form_name; }
    // Where the pop-up opens: below the control, or above it when only there it fits the form.
    void popup_rect(SkinPair& point, SkinPair& size);

private:
    void load_dropdown();
    // Runs the messages until the pop-up's loop-ending message; hands back any other that ends
    // the loop first.
    void run_until_closed();

    int32_t m_button_width = 0;
    std::unique_ptr<FormDropdown> m_popup;
    SkinPair m_popup_size { 0, 0 };
    std::u16string m_form_name;
    std::unique_ptr<ControlButton> m_button;
};

class ControlSourceList;

// The items of a combo and its selection.
class ComboItemSource {
public:
    virtual ~ComboItemSource();

    virtual void draw_item(int32_t column, int32_t row, Canvas& canvas, SkinPair position, SkinPair size,
        bool selected, bool highlighted)
        = 0;
    virtual int32_t item_count() = 0;
    virtual int32_t source_column_count() { return 1; }
    virtual int32_t selected_index() { return m_selected; }
    // While the pop-up is open the list follows; otherwise the combo's own selection-changed
    // operation runs.
    virtual void select(int32_t index);
    virtual int32_t source_column_width(int32_t) { return -1; }

    ControlSourceList* list() const { return m_list.get(); }
    int32_t selection_at_opening() const { return m_selection_at_opening; }

protected:
    // The combo's on_selection_changed with itself as sender.
    virtual void own_selection_changed() = 0;
    // Combo opening and closing, shared by every combo.
    FormDropdown* open_list(ControlDropdown& combo, SkinPair point, SkinPair size);
    void close_list(ControlDropdown& combo);
    // A cell press in the open list closes the pop-up; the event goes on to the owner.
    void list_cell_down(ControlDropdown& combo, Control* sender, const GridCellEvent& cell);
    bool is_list(const Control* sender) const;

    std::unique_ptr<ControlSourceList> m_list;
    int32_t m_selected = -1;
    int32_t m_selection_at_opening = -1;
};

// The list in a combo's pop-up: rows, columns and cells come from the source.
class ControlSourceList : public ControlGrid, public SingleSelection {
public:
    ControlSourceList(Form* popup, const std::u16string& name, int32_t kind, ComboItemSource& source);

    int32_t row_count() override { return m_source.item_count(); }
    int32_t column_count() override { return m_source.source_column_count(); }
    int32_t column_width(int32_t column) override { return m_source.source_column_width(column); }
    void draw_cell(int32_t column, int32_t row, Canvas& canvas, SkinPair position, SkinPair size,
        bool selected, bool highlighted) override;
    void on_selection_changed() override;
    using ControlGrid::on_selection_changed;
    void reload() override;

    int32_t indent() const { return m_indent; }

private:
    ComboItemSource& m_source;
    int32_t m_indent = 0;
};

struct ComboItem {
    std::u16string text;
    int32_t value = 0;
};

// A combo of items with a text and a number.
class ControlComboList : public ControlDropdown, public ComboItemSource {
public:
    ControlComboList(ControlContainer* container, const std::u16string& name, int32_t kind);
    ~ControlComboList() override;

    FormDropdown* create_dropdown_form(SkinPair point, SkinPair size) override;
    void on_dropdown_closed(Control* sender) override;
    void on_cell_down(Control* sender, const GridCellEvent& cell) override;
    void on_selection_changed(Control* sender) override;
    int32_t item_count() override { return int32_t(items.size()); }

    // The first item whose value is at least the given one, else the first item.
    void select_value_at_least(int32_t value);

    std::vector<ComboItem> items;

protected:
    void own_selection_changed() override { on_selection_changed(this); }
};

// A combo of items that shows the chosen text in a label.
class ControlComboEdit : public ControlComboList {
public:
    ControlComboEdit(ControlContainer* container, const std::u16string& name, int32_t kind);
    ~ControlComboEdit() override;
    Control* content_part() override { return m_text.get(); }
    ControlText& text_part() { return *m_text; }

private:
    std::unique_ptr<ControlText> m_text;
};

// The turn-off choices: never, 2, 5, 10, 30 seconds, 1 minute.
class ControlComboTurnOff : public ControlComboEdit {
public:
    ControlComboTurnOff(ControlContainer* container, const std::u16string& name, int32_t kind);

    void draw_item(int32_t column, int32_t row, Canvas& canvas, SkinPair position, SkinPair size,
        bool selected, bool highlighted) override;
    // Shows the selected item's text (the first item's when none is selected); passes nothing on.
    void on_selection_changed(Control* sender) override;
};

// A combo of plain texts.
class ControlComboTextList : public ControlDropdown, public ComboItemSource {
public:
    ControlComboTextList(ControlContainer* container, const std::u16string& name, int32_t kind);
    ~ControlComboTextList() override;

    FormDropdown* create_dropdown_form(SkinPair point, SkinPair size) override;
    void on_dropdown_closed(Control* sender) override;
    void on_cell_down(Control* sender, const GridCellEvent& cell) override;
    void on_selection_changed(Control* sender) override;
    int32_t item_count() override { return int32_t(strings.size()); }

    std::vector<std::u16string> strings;

protected:
    void own_selection_changed() override { on_selection_changed(this); }
};

// A combo of texts that shows the chosen one in a label.
class ControlComboSelect : public ControlComboTextList {
public:
    ControlComboSelect(ControlContainer* container, const std::u16string& name, int32_t kind);
    ~ControlComboSelect() override;
    Control* content_part() override { return m_text.get(); }
    ControlText& text_part() { return *m_text; }

private:
    std::unique_ptr<ControlText> m_text;
};

class ControlComboStrings : public ControlComboSelect {
public:
    ControlComboStrings(ControlContainer* container, const std::u16string& name, int32_t kind);

    void draw_item(int32_t column, int32_t row, Canvas& canvas, SkinPair position, SkinPair size,
        bool selected, bool highlighted) override;
    void on_selection_changed(Control* sender) override;
    // After a change of the strings: refreshes an open list and shows the selected string.
    void update_text();
};
