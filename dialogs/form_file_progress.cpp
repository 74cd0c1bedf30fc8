// FormFileProgress: the progress form of file operations.
#include "dialogs/form_file_progress.h"

// The texts and bars are left for the owner to set through the accessors.
FormFileProgress::FormFileProgress(Form* parent, Skin& skin)
    : Form(parent, skin, u"FileProgress", nullptr)
    , m_file_name(this, u"frmFileName", KIND_FORM_TEMPLATE)
    , m_caption(this, u"frmCaption", KIND_FORM_TEMPLATE)
    , m_message(this, u"frmMessage", KIND_FORM_TEMPLATE)
    , m_progress_file(this, u"pbProgressFile", KIND_FORM_TEMPLATE)
    , m_progress_total(this, u"pbProgressTotal", KIND_FORM_TEMPLATE)
    , m_cancel_button(this, u"btnCancel", KIND_FORM_TEMPLATE)
    , m_cancel(false)
{
}

void FormFileProgress::on_click(Control* sender, const ClickEvent&)
{
    // Nothing is interrupted here: the code that runs the operation has to ask cancelled() between
    // its steps to notice the click.
    if (sender == &m_cancel_button)
        m_cancel = true;
}
