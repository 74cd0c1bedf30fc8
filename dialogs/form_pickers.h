// The file picker, the folder picker and the file list with column titles that the file picker
// shows. The caller builds a picker, runs it with show_picker and reads the choice on true.
#pragma once

#include "controls/control_folder_combo.h"
#include "controls/control_list_files.h"
#include "controls/control_tree.h"
#include "dialogs/control_combo_file_type.h"
#include "skin/form.h"

#include <string>
#include <vector>

// A file list whose header row is as high as a row and shows the column titles.
class ControlListFilesHeader : public ControlListFiles {
public:
    using ControlListFiles::ControlListFiles;

    int32_t header_height() override { return row_height(0); }
    void draw_header_cell(int32_t column, Canvas& canvas, SkinPair position, SkinPair size) override;
};

// A form that the user confirms with "btnOk".
class FormPicker : public Form {
public:
    using Form::Form;
    bool confirmed() const { return m_confirmed; }

    // Runs the form modally (tests replace the user's part).
    virtual void run_modal() { do_modal(); }

protected:
    bool m_confirmed = false;
};

// Runs the picker modally; true when "btnOk" closed it.
bool show_picker(FormPicker& picker);

// Sound files of one folder, filtered by a file type.
class FormSelectFiles : public FormPicker {
public:
    // The skin form "SelectFiles" of the given (dialog) skin, showing the device root.
    FormSelectFiles(Form* parent, Skin& skin);

    void on_click(Control* sender, const ClickEvent& click) override;
    // The combo's tree moved: list the folder it shows.
    void on_selection_changed(Control* sender) override;
    // The type drop-down closed, changed or not: apply the selected type's filter.
    void on_dropdown_closed(Control* sender) override;

    // The full paths of the selected files.
    std::vector<std::u16string> selected_files() const;

    ControlFolderCombo& folders() { return m_tree; }
    ControlComboFileType& types() { return m_types; }
    ControlListFilesHeader& files() { return m_files; }

private:
    const std::u16string& shown_folder() { return m_tree.text_part().text(); }

    ControlFolderCombo m_tree;
    ControlComboFileType m_types;
    ControlListFilesHeader m_files;
};

// One folder chosen in the device's folder tree.
class FormSelectFolder : public FormPicker {
public:
    // The skin form "SelectFolder" of the given (dialog) skin, the tree at the device root.
    FormSelectFolder(Form* parent, Skin& skin);

    // "btnOk" confirms only while the tree has a current row; "btnCancel" closes unconfirmed.
    void on_click(Control* sender, const ClickEvent& click) override;
    void on_selection_changed(Control* sender) override;

    // The path of the tree's current row; empty without one.
    std::u16string selected_folder();

    ControlFolderComboText& name_label() { return m_name; }
    ControlTreeFolders& tree() { return m_folders; }

private:
    ControlFolderComboText m_name;
    ControlTreeFolders m_folders;
};
