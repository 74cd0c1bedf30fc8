// The tab control: pages that show one at a time under or above a strip of tabs, the strip with
// its scroll buttons, and the pages that register themselves.
#pragma once

#include "controls/control_button.h"
#include "controls/control_grid.h"
#include "controls/control_panel.h"

#include <memory>
#include <string>
#include <vector>

class ControlTab;
class ControlTabPage;

// The pages of a tab control, in the order they registered.
class ControlTabBase : public ControlPanel {
public:
    ControlTabBase(ControlContainer* container, const std::u16string& name, int32_t kind);
    ~ControlTabBase() override;

    // Selects and scrolls to the tab of the shown page.
    virtual void sync_header() { }

    const std::vector<ControlTabPage*>& pages() const { return m_pages; }

protected:
    std::vector<ControlTabPage*> m_pages;
};

// The strip: one row, one column per page, as wide as the page's caption.
class ControlTabHeader : public ControlGrid, public HorizontalSelection {
public:
    ControlTabHeader(ControlTab& tab, ControlContainer* container, const std::u16string& name);

    int32_t row_count() override { return 1; }
    int32_t column_count() override;
    int32_t row_height(int32_t) override { return size().second; }
    int32_t column_width(int32_t column) override;
    bool is_cell_selected(int32_t column, int32_t) override { return is_selected(column); }
    bool is_cell_highlighted(int32_t column, int32_t) override { return is_highlighted(column); }
    void draw_cell(int32_t column, int32_t row, Canvas& canvas, SkinPair position, SkinPair size,
        bool selected, bool highlighted) override;
    // The selection model's change: the current column's page is shown; no event goes out.
    void on_selection_changed() override { show_current_page(); }
    using ControlGrid::on_selection_changed;

    void show_current_page();
    std::vector<int32_t>& tab_widths() { return m_widths; }

private:
    ControlTab& m_tab;
    std::vector<int32_t> m_widths;
};

class ControlTab : public ControlTabBase {
public:
    ControlTab(ControlContainer* container, const std::u16string& name, int32_t kind);
    ~ControlTab() override;

    void on_click(Control* sender, const ClickEvent& click) override;
    void on_cell_down(Control* sender, const GridCellEvent& cell) override;
    bool execute_command(const std::u16string& name) override;
    void set_rect(SkinPair position, SkinPair size) override;
    void reload() override;
    void sync_header() override;

    void add_page(ControlTabPage* page);
    void remove_page(ControlTabPage* page);
    void next_page();
    void previous_page();
    // The first visible page's index, or -1.
    int32_t visible_page() const;
    void show_page(int32_t index, bool focus);

    ControlTabHeader& header() { return *m_header; }
    ControlButton& min_button() { return *m_min_button; }
    ControlButton& max_button() { return *m_max_button; }
    bool is_bottom() const { return m_bottom; }

private:
    void load_tab();

    std::unique_ptr<ControlTabHeader> m_header;
    std::unique_ptr<ControlButton> m_min_button;
    std::unique_ptr<ControlButton> m_max_button;
    int32_t m_header_height = 0;
    int32_t m_button_width = 0;
    int32_t m_text_border = 0;
    bool m_bottom = false;
};

// A page: a panel in the tab control's own container that registers itself with it.
class ControlTabPage : public ControlPanel {
public:
    ControlTabPage(ControlTab& tab, const std::u16string& name, int32_t kind, Skin* skin);
    ~ControlTabPage() override;

    void on_visible_changed(bool visible) override;
    bool on_key_down(int32_t key) override;
    void reload() override;

    std::u16string caption() const { return m_caption; }
    // The skin name that a named command must equal to show the page.
    const std::u16string& skin_name() const { return name().empty() ? template_name() : name(); }
    // The tab control forgets its pages when it goes first.
    void detach() { m_tab = nullptr; }

private:
    ControlTab* m_tab;
    std::u16string m_caption;
};
