// FormFileProgress: the form that shows the progress of a file operation, with its Cancel button.
#pragma once

#include "controls/control_button.h"
#include "controls/control_text.h"
#include "controls/control_track.h"
#include "skin/form.h"

class FormFileProgress : public Form {
public:
    // The skin form "FileProgress".
    FormFileProgress(Form* parent, Skin& skin);

    // A click on "btnCancel" sets the cancel flag, which stays set; the form stays open.
    void on_click(Control* sender, const ClickEvent& click) override;

    bool cancelled() const { return m_cancel; }
    ControlText& file_name() { return m_file_name; }
    ControlText& caption() { return m_caption; }
    ControlText& message() { return m_message; }
    ControlProgress& progress_file() { return m_progress_file; }
    ControlProgress& progress_total() { return m_progress_total; }

private:
    ControlText m_file_name;
    ControlText m_caption;
    ControlText m_message;
    ControlProgress m_progress_file;
    ControlProgress m_progress_total;
    ControlButton m_cancel_button;
    bool m_cancel;
};
