// The tab control: layout of pages, strip and scroll buttons, showing pages, the strip's cells,
// page keys and named commands.
#include "controls/control_tab.h"

#include "skin/control_container.h"
#include "skin/key_codes.h"

#include <algorithm>

// ControlTabBase ----------------------------------------------------------------------------------

ControlTabBase::ControlTabBase(ControlContainer* container, const std::u16string& name, int32_t kind)
    : ControlPanel(container, name, kind, nullptr)
{
}

ControlTabBase::~ControlTabBase() = default;

// ControlTabHeader --------------------------------------------------------------------------------

ControlTabHeader::ControlTabHeader(ControlTab& tab, ControlContainer* container, const std::u16string& name)
    : ControlGrid(container, name, KIND_GLOBAL)
    , m_tab(tab)
{
    apply_rect();
}

int32_t ControlTabHeader::column_count()
{
    return int32_t(m_tab.pages().size());
}

int32_t ControlTabHeader::column_width(int32_t column)
{
    // The widths are those measured by ControlTab::set_rect; a column without an entry counts as 0
    // wide.
    return column >= 0 && column < int32_t(m_widths.size()) ? m_widths[size_t(column)] : 0;
}

void ControlTabHeader::draw_cell(
    int32_t column, int32_t, Canvas& canvas, SkinPair at, SkinPair extent, bool selected, bool highlighted)
{
    const Style& look = cell_style(selected, highlighted);
    look.picture.draw(canvas, at, extent);
    // The cell's background is drawn even when no page belongs to the column; only the caption
    // needs one.
    if (column < 0 || column >= int32_t(m_tab.pages().size()))
        return;
    look.font.draw_text(canvas, look.colour, m_tab.pages()[size_t(column)]->caption(), at, extent, 1, 1);
}

void ControlTabHeader::show_current_page()
{
    const int32_t column = current().first;
    if (column >= 0 && column < int32_t(m_tab.pages().size()))
        m_tab.pages()[size_t(column)]->set_visible(true);
}

// ControlTab --------------------------------------------------------------------------------------

ControlTab::ControlTab(ControlContainer* container, const std::u16string& name, int32_t kind)
    : ControlTabBase(container, name, kind)
{
    const bool reads = kind != KIND_NONE;
    m_header = std::make_unique<ControlTabHeader>(
        *this, &this->container(), reads ? text_property(u"KindGrid", u"") : u"");
    m_min_button = std::make_unique<ControlButton>(
        &this->container(), reads ? text_property(u"KindMin", u"") : u"", KIND_GLOBAL);
    m_max_button = std::make_unique<ControlButton>(
        &this->container(), reads ? text_property(u"KindMax", u"") : u"", KIND_GLOBAL);
    m_header->set_zorder(0);
    m_min_button->set_zorder(1);
    m_max_button->set_zorder(1);
    m_min_button->set_wants_focus(false);
    m_max_button->set_wants_focus(false);
    load_tab();
    apply_rect();
}

ControlTab::~ControlTab()
{
    // The pages are held by plain pointers and may be destroyed after the tab. Detaching them
    // keeps their destructors from calling remove_page on a tab that is gone.
    for (ControlTabPage* page : m_pages)
        page->detach();
    m_pages.clear();
}

void ControlTab::load_tab()
{
    if (kind() == KIND_NONE)
        return;
    m_header_height = std::max(0, scaled_int_property(u"HeaderHeight", 0));
    m_button_width = std::max(0, scaled_int_property(u"ButtonWidth", 0));
    m_text_border = scaled_int_property(u"TextBorder", 0);
    m_bottom = text_property(u"Orientation", u"") == u"BOTTOM";
}

void ControlTab::reload()
{
    ControlTabBase::reload();
    load_tab();
    apply_rect();
}

void ControlTab::set_rect(SkinPair at, SkinPair extent)
{
    std::vector<int32_t>& widths = m_header->tab_widths();
    // The table gets one entry per page first. The real widths are filled in below, before the
    // strip receives its rectangle.
    widths.assign(m_pages.size(), 0);
    set_rect_without_layout(at, extent);
    const auto [x, y] = at;
    const auto [w, h] = extent;
    // A strip taller than the tab leaves the pages a height of 0 instead of a negative one.
    const int32_t page_height = std::max(0, h - m_header_height);
    const SkinPair page_at = m_bottom ? at : SkinPair { x, y + m_header_height };
    // With y 0, h 300 and a strip of 30 at the bottom, the pages take 0 to 270 and the strip
    // starts at 270.
    const int32_t strip_top = m_bottom ? y + h - m_header_height : y;
    for (ControlTabPage* page : m_pages)
        page->set_rect(page_at, { w, page_height });

    int64_t total = 0;
    // The caption is measured in the four combinations of selected and highlighted, and the widest
    // wins, so a tab keeps its width when its look changes to one with another font.
    const Style* looks[] = { &m_header->cell_style(false, false), &m_header->cell_style(false, true),
        &m_header->cell_style(true, false), &m_header->cell_style(true, true) };
    for (size_t i = 0; i < m_pages.size(); ++i) {
        const std::u16string caption = m_pages[i]->caption();
        int32_t widest = 0;
        for (const Style* look : looks)
            widest = std::max(widest, look->font.text_size(caption).first);
        widths[i] = std::max(0, widest + 2 * m_text_border);
        total += widths[i];
    }
    // The scroll buttons get a width only when the tabs do not fit. With w 300, tabs totalling 350
    // and buttons of 20, the strip is 260 wide and the buttons start at 260 and 280; when the tabs
    // fit, the buttons are 0 wide and the strip takes the full width.
    const int32_t g = total > w ? m_button_width : 0;
    m_min_button->set_rect({ x + w - 2 * g, strip_top }, { g, m_header_height });
    m_max_button->set_rect({ x + w - g, strip_top }, { g, m_header_height });
    m_header->set_rect({ x, strip_top }, { std::max(0, w - 2 * g), m_header_height });
}

int32_t ControlTab::visible_page() const
{
    for (size_t i = 0; i < m_pages.size(); ++i)
        if (m_pages[i]->own_visible())
            return int32_t(i);
    return -1;
}

void ControlTab::show_page(int32_t index, bool focus)
{
    if (index < 0 || index >= int32_t(m_pages.size()))
        return;
    // The page's on_visible_changed does the rest of the switch: it hides the other pages and
    // moves the strip's selection.
    m_pages[size_t(index)]->set_visible(true);
    if (focus)
        m_pages[size_t(index)]->set_focus();
}

void ControlTab::add_page(ControlTabPage* page)
{
    m_pages.push_back(page);
    apply_rect();
    // The first page is shown and focused, and later ones start hidden, so adding a page does not
    // disturb the one on view.
    if (m_pages.size() == 1) {
        page->set_visible(true);
        page->set_focus();
    } else {
        page->set_visible(false);
    }
    // Hiding a page does not update the strip, as on_visible_changed returns early for it, so this
    // is done here.
    sync_header();
}

void ControlTab::remove_page(ControlTabPage* page)
{
    // The page leaves the list before another is shown. It may be in its destructor, and the
    // on_visible_changed of the page shown next goes through this list to hide the others.
    m_pages.erase(std::remove(m_pages.begin(), m_pages.end(), page), m_pages.end());
    if (visible_page() < 0 && !m_pages.empty())
        m_pages.front()->set_visible(true);
    // The strip's columns follow the pages at once: its next paint needs them.
    apply_rect();
    sync_header();
    // sync_header returns without a refresh when no page is left, so the strip is refreshed here
    // as well.
    m_header->refresh();
    invalidate();
}

void ControlTab::sync_header()
{
    const int32_t index = visible_page();
    if (index < 0)
        return;
    m_header->set(index);
    m_header->ensure_column_visible(index);
    m_header->refresh();
}

void ControlTab::next_page()
{
    const int32_t index = visible_page();
    // There is no wrap-around at the last page, and nothing happens when no page is visible.
    if (index >= 0 && index + 1 < int32_t(m_pages.size()))
        show_page(index + 1, true);
}

void ControlTab::previous_page()
{
    int32_t index = visible_page();
    if (index < 0)
        index = int32_t(m_pages.size());
    if (index == 0)
        return;
    show_page(index - 1, true);
}

void ControlTab::on_click(Control* sender, const ClickEvent& click)
{
    ControlScrollBar& bar = m_header->horizontal_bar();
    const int32_t half = m_header->size().first / 2;
    if (sender == m_min_button.get())
        bar.set_position(bar.scroll_position() - half);
    else if (sender == m_max_button.get())
        bar.set_position(bar.scroll_position() + half);
    else
        ControlTabBase::on_click(sender, click);
}

void ControlTab::on_cell_down(Control* sender, const GridCellEvent& cell)
{
    if (sender == m_header.get()) {
        // The page is picked by the strip's current column, not by the event, which is still
        // passed on to the base afterwards.
        const int32_t column = m_header->current().first;
        if (column >= 0 && column < int32_t(m_pages.size()))
            m_pages[size_t(column)]->set_focus();
    }
    ControlTabBase::on_cell_down(sender, cell);
}

bool ControlTab::execute_command(const std::u16string& name)
{
    for (size_t i = 0; i < m_pages.size(); ++i) {
        // A page's skin name acts as a command that shows it without moving the focus. If two
        // pages share a name, the first one wins.
        if (m_pages[i]->skin_name() == name) {
            show_page(int32_t(i), false);
            return true;
        }
    }
    return ControlTabBase::execute_command(name);
}

// ControlTabPage ----------------------------------------------------------------------------------

ControlTabPage::ControlTabPage(ControlTab& tab, const std::u16string& name, int32_t kind, Skin* skin)
    : ControlPanel(tab.get_panel_container(), name, kind, skin)
    , m_tab(&tab)
{
    // The caption must be read before add_page, which lays the tab out and measures the captions
    // for the strip.
    if (kind != KIND_NONE)
        m_caption = text_property(u"Text", u"");
    tab.add_page(this);
}

ControlTabPage::~ControlTabPage()
{
    // The pointer is null once the tab has gone first, and then there is no list to leave.
    if (m_tab)
        m_tab->remove_page(this);
}

void ControlTabPage::reload()
{
    ControlPanel::reload();
    if (kind() != KIND_NONE)
        m_caption = text_property(u"Text", u"");
}

void ControlTabPage::on_visible_changed(bool visible)
{
    ControlPanel::on_visible_changed(visible);
    if (!visible || !m_tab)
        return;
    for (ControlTabPage* other : m_tab->pages())
        if (other != this)
            other->set_visible(false);
    // The strip follows only after the others are hidden, because visible_page returns the first
    // visible page and could otherwise still find the old one.
    m_tab->sync_header();
    invalidate();
}

bool ControlTabPage::on_key_down(int32_t key)
{
    // The base sees the key first, so the arrows change pages only when it has not used them.
    if (ControlPanel::on_key_down(key))
        return true;
    if (!m_tab)
        return false;
    if (key == KEY_LEFT) {
        m_tab->previous_page();
        // The key counts as handled even on the first page, where previous_page does nothing; the
        // right arrow is treated the same way on the last.
        return true;
    }
    if (key == KEY_RIGHT) {
        m_tab->next_page();
        return true;
    }
    return false;
}
