// FormId3Tags: the form in which the user edits the ID3v1 tag of one MP3 file. It edits only the
// record it is given; the caller reads the tag before and writes it after.
#pragma once

#include "audio/id3v1_tag.h"
#include "controls/control_edit.h"
#include "dialogs/control_combo_genre.h"
#include "skin/form.h"
#include "skin/menu.h"

class FormId3Tags : public Form {
public:
    // The skin form "Id3Tags" of the given (dialog) skin, owned by the parent form.
    FormId3Tags(Form* parent, Skin& skin);

    // A click on "btnOk" accepts and closes the form; other clicks do nothing.
    void on_click(Control* sender, const ClickEvent& click) override;

    // Fills the controls from the record, runs the form modally, copies the controls back into
    // the record whatever closed the form, and returns whether "btnOk" closed it.
    bool edit(Id3v1Tag& tag);

    // The form's controls, for the caller and tests.
    ControlEdit& title() { return m_title; }
    ControlEdit& artist() { return m_artist; }
    ControlEdit& album() { return m_album; }
    ControlComboGenre& genre() { return m_genre; }
    ControlEdit& year() { return m_year; }
    ControlEdit& track() { return m_track; }
    ControlEdit& comment() { return m_comment; }

protected:
    // Runs the form modally (tests replace the user's part).
    virtual void run_modal() { do_modal(); }

private:
    bool m_ok = false;
    ControlEdit m_title;
    ControlEdit m_artist;
    ControlEdit m_album;
    ControlComboGenre m_genre;
    ControlEdit m_year;
    ControlEdit m_track;
    ControlEdit m_comment;
    ControlMenuMain m_menu;
};
