/*
 * Implements the file and folder pickers and the header of the file list. show_picker() runs a
 * picker modally and reports whether it was confirmed; the picker outlives the run, so the caller
 * can then ask it for the selected files or folder. While it is open, the handlers keep the list
 * or the name label in step with the folder shown.
 */
#include "dialogs/form_pickers.h"

#include "foundation/path.h"

void ControlListFilesHeader::draw_header_cell(int32_t column, Canvas& canvas, SkinPair at, SkinPair extent)
{
    const Style& look = header_style();
    look.picture.draw(canvas, at, extent);
    const char16_t* key = column == 2 ? u"ControlListFilesHeaderName"
        : column == 4                 ? u"ControlListFilesHeaderDate"
        : column == 6                 ? u"ControlListFilesHeaderSize"
                                      : nullptr;
    // Columns other than 2, 4 and 6 have no caption and show just the background.
    if (key)
        look.font.draw_text(canvas, look.colour, skin_text_or_key(key), at, extent, 0, 1);
}

bool show_picker(FormPicker& picker)
{
    picker.run_modal();
    return picker.confirmed();
}

FormSelectFiles::FormSelectFiles(Form* parent, Skin& skin)
    : FormPicker(parent, skin, u"SelectFiles", nullptr)
    , m_tree(this, u"cbTree", KIND_FORM_TEMPLATE)
    , m_types(this, u"cbTypes", KIND_FORM_TEMPLATE)
    , m_files(this, u"lstFiles", KIND_FORM_TEMPLATE)
{
    m_tree.set_text(u"\\");
    m_types.items = build_file_types();
    m_types.select(0);
    // The extensions are in place before the list gets its first folder.
    add_sound_extensions(m_files);
    m_files.set_folder(shown_folder());
}

void FormSelectFiles::on_click(Control* sender, const ClickEvent&)
{
    if (!sender)
        return;
    const std::u16string& name = sender->name();
    if (name == u"btnOk") {
        m_confirmed = true;
        close();
    } else if (name == u"btnCancel") {
        m_confirmed = false;
        close();
    } else if (name == u"btnUp") {
        const std::u16string parent = path_parent(shown_folder());
        // An empty parent means there is nowhere further up, and the click changes nothing.
        if (!parent.empty()) {
            m_tree.text_part().set_text(parent);
            // Tree text and list are set together, so both show the same folder.
            m_files.set_folder(parent);
        }
    }
}

void FormSelectFiles::on_selection_changed(Control* sender)
{
    if (sender == &m_tree)
        m_files.set_folder(shown_folder());
}

void FormSelectFiles::on_dropdown_closed(Control* sender)
{
    if (sender != &m_types)
        return;
    const int32_t index = m_types.selected_index();
    if (index < 0 || index >= int32_t(m_types.items.size()))
        return;
    // Extensions add up, so the former type's must go first; the folder is set again afterwards to
    // apply the new ones.
    m_files.clear_icons();
    for (const std::u16string& extension : m_types.items[size_t(index)].extensions)
        m_files.add_icon(extension);
    m_files.set_folder(shown_folder());
}

std::vector<std::u16string> FormSelectFiles::selected_files() const
{
    // Does not look at m_confirmed: the selection is returned after a cancel too.
    return m_files.selected_paths();
}

FormSelectFolder::FormSelectFolder(Form* parent, Skin& skin)
    : FormPicker(parent, skin, u"SelectFolder", nullptr)
    , m_name(this, u"frmName", KIND_FORM_TEMPLATE)
    , m_folders(this, u"treeFolders", KIND_FORM_TEMPLATE)
{
    m_folders.set_root(u"\\");
    // Matches the root, as no row has been chosen yet that could supply a path.
    m_name.set_text(u"\\");
}

void FormSelectFolder::on_click(Control* sender, const ClickEvent&)
{
    if (!sender)
        return;
    if (sender->name() == u"btnOk") {
        // Without a current row there is nothing to confirm: the picker stays open.
        if (m_folders.current_row() < 0)
            return;
        m_confirmed = true;
        close();
    } else if (sender->name() == u"btnCancel") {
        m_confirmed = false;
        close();
    }
}

void FormSelectFolder::on_selection_changed(Control* sender)
{
    if (sender == &m_folders)
        m_name.set_text(selected_folder());
}

std::u16string FormSelectFolder::selected_folder()
{
    const int32_t row = m_folders.current_row();
    if (row < 0)
        return {};
    // The cast is unchecked, so every node put into this tree must be a FolderNode; a null node
    // stays null and gives an empty path.
    auto* node = static_cast<FolderNode*>(m_folders.node_at_row(row));
    return node ? node->path() : std::u16string();
}
