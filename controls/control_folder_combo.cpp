// The folder combo: its face, the tree of its pop-up and the events that pass between them.
#include "controls/control_folder_combo.h"

#include "foundation/path.h"

#include <algorithm>

ControlFolderComboText::ControlFolderComboText(
    ControlContainer* container, const std::u16string& name, int32_t kind)
    : ControlText(container, name, kind)
{
    // A virtual call made while the base constructor runs cannot reach this class's rewrap, so the
    // lines are made again here; without this a root path would show as it is until the next
    // change of text.
    rewrap(m_text);
}

void ControlFolderComboText::rewrap(const std::u16string& text)
{
    if (path_parent(text).empty())
        ControlText::rewrap(skin_text(u"MyDevice", u"My Device"));
    else
        ControlText::rewrap(text);
}

void ControlFolderComboText::paint(Canvas& canvas, SkinPair, SkinPair)
{
    const SkinPair p = position(), s = size();
    m_picture.draw(canvas, p, s);
    const SkinColor colour = is_enabled() ? m_colour : m_disabled_colour;
    // The height of the whole block has to be known before the first line is placed, because the
    // centred and bottom alignments count back from it.
    int32_t total = 0;
    for (const std::u16string& line : m_lines)
        total += m_font.text_size(line).second;
    int32_t top = m_border_min.second;
    if (m_valign == 1)
        top = m_border_min.second + std::max(0, (s.second - total) / 2);
    else if (m_valign == 2)
        top = s.second - m_border_max.second - total;
    const int32_t left = m_valign == 2 ? 0 : m_border_min.first;
    for (const std::u16string& line : m_lines) {
        const int32_t h = m_font.text_size(line).second;
        // The cut is made at the start of the line because the end of a path names the folder
        // itself.
        m_font.draw_text_start_ellipsis(
            canvas, colour, line, { p.first + left, p.second + top }, { s.first, h }, m_halign, 0);
        top += h;
    }
    draw_focus(canvas);
}

ControlFolderCombo::ControlFolderCombo(ControlContainer* container, const std::u16string& name, int32_t kind)
    : ControlDropdown(container, name, kind)
{
    // The parameter hides the method container(), hence this->; the face belongs to the combo's
    // own container, not to the one the combo sits in.
    m_text = std::make_unique<ControlFolderComboText>(
        &this->container(), kind == KIND_NONE ? u"" : text_property(u"EditKind", u""), KIND_GLOBAL);
    // Laid out once more, now that content_part() has a face to give.
    apply_rect();
}

ControlFolderCombo::~ControlFolderCombo()
{
    m_tree.reset();
    m_text.reset();
}

void ControlFolderCombo::set_text(const std::u16string& path)
{
    // A tree that is already open keeps its root; the new one is read when the next pop-up is
    // created.
    m_root_path = path;
    m_text->set_text(path);
}

FormDropdown* ControlFolderCombo::create_dropdown_form(SkinPair point, SkinPair size)
{
    FormDropdown* popup = ControlDropdown::create_dropdown_form(point, size);
    // Freed first, since the assignment alone would build the new tree while the old one still
    // exists.
    m_tree.reset();
    m_tree = std::make_unique<ControlTreeFolders>(popup, text_property(u"TreeKind", u""), KIND_GLOBAL);
    m_tree->set_focus();
    m_tree->set_root(m_root_path);
    // The root has to be set before the search. When the path on the face is not found in the
    // tree, no row is chosen here.
    if (FolderNode* node = m_tree->find_node(m_text->text())) {
        const int32_t row = node->row_index();
        m_tree->set_current(row);
        m_tree->ensure_row_visible(row);
    }
    return popup;
}

void ControlFolderCombo::on_selection_changed(Control* sender)
{
    // Events of other controls go up with their own sender. A choice in the tree first updates the
    // face and is then reported as coming from the combo, so a handler can already read the new
    // path.
    if (!m_tree || sender != m_tree.get()) {
        get_container()->on_selection_changed(sender);
        return;
    }
    auto* node = static_cast<FolderNode*>(m_tree->node_at_row(m_tree->current_row()));
    m_text->set_text(node ? node->path() : std::u16string());
    get_container()->on_selection_changed(this);
}

void ControlFolderCombo::on_cell_down(Control* sender, const GridCellEvent& cell)
{
    if (m_tree && sender == m_tree.get())
        close();
    get_container()->on_cell_down(sender, cell);
}

void ControlFolderCombo::on_dropdown_closed(Control*)
{
    get_container()->on_dropdown_closed(this);
    // The tree goes only after the container was told, so its handler can still use tree().
    m_tree.reset();
}
