// The button behaviours of the handheld and the choice of one by the button's action.
#include "skin/button_impl.h"

#include "foundation/log.h"
#include "skin/control.h"
#include "skin/form.h"
#include "skin/form_impl.h"

namespace {

// Null when the button has no form or the form has no window; callers skip their work then.
HWND form_window_of(ButtonHost& button)
{
    Form* form = button.button_control().form();
    return form ? form->hwnd() : nullptr;
}

} // namespace

// Sets the title at once, since on_text_changed only reports later changes.
ControlButtonImplCaptionPocket::ControlButtonImplCaptionPocket(ButtonHost& button)
    : ControlButtonImpl(button, false, false)
{
    if (HWND window = form_window_of(button))
        SetWindowTextW(window, button.button_text().c_str());
}

void ControlButtonImplCaptionPocket::on_text_changed(const std::u16string& text)
{
    if (HWND window = form_window_of(m_button))
        SetWindowTextW(window, text.c_str());
}

// The message is posted, not sent, so the click handler returns before the window handles the
// close and may destroy this button.
void ControlButtonImplClosePocket::on_click()
{
    get_log() << u"ControlButtonImplClosePocket WM_CLOSE sent\n";
    if (HWND window = form_window_of(m_button))
        PostMessageW(window, WM_CLOSE, 0, 0);
}

// One flag decides both drawn and focusable. The form window is given the host's address, so the
// host must outlive this behaviour.
ControlButtonImplOKPocket::ControlButtonImplOKPocket(ButtonHost& button, bool solid)
    : ControlButtonImpl(button, solid, solid)
{
    get_log() << u"ControlButtonImplOKPocket solid=" << solid << u"\n";
    if (Form* form = button.button_control().form())
        form->window().register_button_ok(&button);
}

// Takes back the same address that the constructor registered, so the window does not keep a
// pointer to a button without this behaviour.
ControlButtonImplOKPocket::~ControlButtonImplOKPocket()
{
    if (Form* form = m_button.button_control().form())
        form->window().unregister_button_ok(&m_button);
}

// The caller owns the result, which keeps a reference to the button and must not outlive it.
std::unique_ptr<ControlButtonImpl> make_button_impl(ButtonHost& button)
{
    const int32_t action = button.button_action();
    switch (action) {
    case ACTION_CAPTION:
        return std::make_unique<ControlButtonImplCaptionPocket>(button);
    case ACTION_BUTTON_CLOSE:
        return std::make_unique<ControlButtonImplClosePocket>(button);
    case ACTION_BUTTON_SYSMENU:
        // The handheld has no system menu button: a plain behaviour that is neither drawn nor focusable.
        return std::make_unique<ControlButtonImpl>(button, false, false);
    case ACTION_BUTTON_OK:
    case ACTION_BUTTON_SIMPLE_OK:
        return std::make_unique<ControlButtonImplOKPocket>(button, false);
    case ACTION_BUTTON_YES:
        return std::make_unique<ControlButtonImplOKPocket>(button, true);
    default:
        // Covers actions 2 to 9, the frame parts, which are neither drawn nor focusable. Whatever
        // is left, such as 0, 11 or 15, becomes a plain button that is both.
        if (action >= ACTION_BORDER_LEFT && action <= ACTION_CORNER_TOP_RIGHT)
            return std::make_unique<ControlButtonImpl>(button, false, false);
        return std::make_unique<ControlButtonImpl>(button, true, true);
    }
}
