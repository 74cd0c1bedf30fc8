// FormBookmarks: the form in which the user edits the bookmarks of one sound file (which of them
// play, in which order, their names), deletes them, or picks one to play from. It is built on
// the main skin and works on a BookmarkList that the caller loads and saves.
#pragma once

#include "audio/bookmark.h"
#include "audio/file_reader.h"
#include "controls/control_button.h"
#include "controls/control_edit.h"
#include "controls/control_grid.h"
#include "controls/control_range.h"
#include "controls/control_text.h"
#include "skin/form.h"
#include "skin/selection_model.h"

#include <memory>

// The grid "grdBookmarks": a check picture of the play flag, the name, the start and the end of
// each row, with a multiple selection and an in-place editor for the name.
class ControlGridBookmarks : public ControlListBookmarks, public MultiSelection {
public:
    ControlGridBookmarks(ControlContainer* container, const std::u16string& name, int32_t kind);
    ~ControlGridBookmarks() override;

    int32_t column_count() override { return 4; }
    int32_t column_width(int32_t column) override;
    void draw_cell(int32_t column, int32_t row, Canvas& canvas, SkinPair position, SkinPair size,
        bool selected, bool highlighted) override;
    void reload() override;

    ControlEdit& editor() { return *m_editor; }

private:
    void load_bookmarks_grid();

    std::unique_ptr<ControlEdit> m_editor;
    Picture m_check_enabled;
    Picture m_check_disabled;
    int32_t m_start_width = 0;
    int32_t m_duration_width = 0;
    int32_t m_check_box_width = 0;
};

class FormBookmarks : public Form {
public:
    // The skin form of that name (the caller passes "Bookmarks" and the main skin); the reader is
    // the opened sound file's (not owned), the display name shows in "frmName".
    FormBookmarks(Form* parent, Skin& skin, const std::u16string& form_name, FileReader& reader,
        const std::u16string& display_name);

    // Fills the grid from the list, runs the form, writes the grid back into the list (also when
    // the form was closed otherwise) and returns the start chosen with "btnGo", else -1.
    int32_t edit(BookmarkList& list);

    void on_click(Control* sender, const ClickEvent& click) override;
    void on_cell_down(Control* sender, const GridCellEvent& cell) override;
    void on_edit_end(Control* sender, const GridEditEnd& end) override;
    void on_selection_changed(Control* sender) override;

    ControlGridBookmarks& grid() { return m_grid; }
    ControlButton& button(const std::u16string& name);
    ControlText& name_label() { return m_name; }
    ControlRange& range() { return m_range; }

protected:
    // Runs the form modally (tests replace the user's part).
    virtual void run_modal() { do_modal(); }

private:
    // The first selected row, or -1.
    int32_t first_selected();
    void move_selected(int32_t by);
    void delete_selected();
    BookmarkRow rebuilt(const BookmarkRow& row);

    ControlGridBookmarks m_grid;
    ControlButton m_ok;
    ControlButton m_up;
    ControlButton m_down;
    ControlButton m_delete;
    ControlButton m_edit;
    ControlButton m_go;
    ControlText m_name;
    ControlRange m_range;
    FileReader& m_reader;
    int32_t m_chosen_start = -1;
};
