// The message forms.
#include "dialogs/message_forms.h"

namespace {

// The position is the answer's code, so the order must follow the result constants: u"btnNoAll"
// stands at index 3, the value of result_no_all.
const char16_t* const g_answer_buttons[] = { u"btnYes", u"btnNo", u"btnYesAll", u"btnNoAll", u"btnCancel" };

} // namespace

FormMessage::FormMessage(Form* parent, Skin& skin, const std::u16string& form_name)
    : Form(parent, skin, form_name, nullptr)
    , m_message(this, u"frmMessage", KIND_FORM_TEMPLATE)
    , m_caption(this, u"frmCaption", KIND_FORM_TEMPLATE)
    , m_result(result_no)
{
}

void FormMessage::set_texts(const std::u16string& caption, const std::u16string& message)
{
    m_caption.set_text(caption);
    m_message.set_text(message);
}

int32_t FormMessage::show()
{
    // Returns once the form is closed; by then on_click has stored the code of an answer button.
    do_modal();
    return m_result;
}

void FormMessage::on_click(Control* sender, const ClickEvent&)
{
    // A click from a control with another name leaves both the form and the result as they are.
    for (int32_t code = 0; code < 5; ++code) {
        if (sender->name() == g_answer_buttons[code]) {
            // Stored before closing, so that show finds it.
            m_result = code;
            close();
            return;
        }
    }
}

FormError::FormError(Form* parent, Skin& skin)
    : Form(parent, skin, u"Error", nullptr)
    , m_message(this, u"frmMessage", KIND_FORM_TEMPLATE)
    , m_caption(this, u"frmCaption", KIND_FORM_TEMPLATE)
{
}

void FormError::set_texts(const std::u16string& caption, const std::u16string& message)
{
    m_caption.set_text(caption);
    m_message.set_text(message);
}
