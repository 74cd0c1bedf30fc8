/*
 * Builds the list of sound file types and runs the dropdown combo that picks one of them. The base
 * class passes itself to the list helpers for opening, closing and cell presses, and the derived
 * class draws the rows and copies the chosen caption into its label. Both work from items, which
 * the constructors leave empty.
 */
#include "dialogs/control_combo_file_type.h"

std::vector<FileType> build_file_types()
{
    std::vector<FileType> types;
    types.push_back({ u"Sound Files(*.mp3,*.wav,*.ogg,*.wma)", { u"mp3", u"wav", u"ogg", u"wma" } });
    types.push_back({ u"Mp3 files (*.mp3)", { u"mp3" } });
    types.push_back({ u"Wav files (*.wav)", { u"wav" } });
    types.push_back({ u"Ogg files (*.ogg)", { u"ogg" } });
    const std::u16string extension = u"wma";
    std::u16string caption = extension;
    // Shifts a lower-case letter to its capital: "wma" becomes "Wma", giving "Wma files (*.wma)".
    caption[0] = char16_t(caption[0] - u'a' + u'A');
    types.push_back({ caption + u" files (*." + extension + u")", { extension } });
    return types;
}

ControlComboFileTypeBase::ControlComboFileTypeBase(
    ControlContainer* container, const std::u16string& name, int32_t kind)
    : ControlDropdown(container, name, kind)
{
}

ControlComboFileTypeBase::~ControlComboFileTypeBase()
{
    // The list belongs to a base class and would otherwise outlive items, from which its rows are
    // drawn.
    m_list.reset();
    items.clear();
}

FormDropdown* ControlComboFileTypeBase::create_dropdown_form(SkinPair point, SkinPair size)
{
    return open_list(*this, point, size);
}

void ControlComboFileTypeBase::on_dropdown_closed(Control*)
{
    close_list(*this);
}

void ControlComboFileTypeBase::on_cell_down(Control* sender, const GridCellEvent& cell)
{
    list_cell_down(*this, sender, cell);
}

void ControlComboFileTypeBase::on_selection_changed(Control* sender)
{
    // Changes inside the combo's own list stop here; those from other senders go on to the
    // container.
    if (!is_list(sender))
        get_container()->on_selection_changed(sender);
}

ControlComboFileType::ControlComboFileType(
    ControlContainer* container, const std::u16string& name, int32_t kind)
    : ControlComboFileTypeBase(container, name, kind)
{
    m_text = std::make_unique<ControlText>(
        &this->container(), kind == KIND_NONE ? u"" : text_property(u"EditKind", u""), KIND_GLOBAL);
    apply_rect();
}

ControlComboFileType::~ControlComboFileType()
{
    m_list.reset();
    m_text.reset();
}

void ControlComboFileType::draw_item(
    int32_t, int32_t row, Canvas& canvas, SkinPair at, SkinPair extent, bool selected, bool highlighted)
{
    if (!m_list)
        return;
    const Style& look = m_list->cell_style(selected, highlighted);
    look.picture.draw(canvas, at, extent);
    // A row outside items gets its background but no text.
    if (row >= 0 && row < int32_t(items.size()))
        look.font.draw_text(canvas, look.colour, items[size_t(row)].caption, at, extent, 1, 1);
}

void ControlComboFileType::on_selection_changed(Control*)
{
    const int32_t index = selected_index();
    // With no selection, such as index -1, the label is emptied.
    const bool valid = index >= 0 && index < int32_t(items.size());
    m_text->set_text(valid ? items[size_t(index)].caption : std::u16string());
}
