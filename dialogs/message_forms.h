// The message forms: FormMessage asks a question answered by one of up to five buttons,
// FormError shows a message that the user only acknowledges.
#pragma once

#include <cstdint>
#include <string>

#include "controls/control_text.h"
#include "skin/form.h"

class FormMessage : public Form {
public:
    // Answers, by the button that gave them.
    static constexpr int32_t result_yes = 0; // "btnYes"
    static constexpr int32_t result_no = 1; // "btnNo", and every other way of closing
    static constexpr int32_t result_yes_all = 2; // "btnYesAll"
    static constexpr int32_t result_no_all = 3; // "btnNoAll"
    static constexpr int32_t result_cancel = 4; // "btnCancel"

    // `form_name`: "ConfirmYesNo" or "Confirm5Way"; the skin form decides which buttons show.
    FormMessage(Form* parent, Skin& skin, const std::u16string& form_name);

    void set_texts(const std::u16string& caption, const std::u16string& message);
    // Runs the form modally; the code of the button that closed it.
    int32_t show();
    using Form::show;
    int32_t result() const { return m_result; }

    void on_click(Control* sender, const ClickEvent& click) override;

private:
    ControlText m_message;
    ControlText m_caption;
    int32_t m_result;
};

class FormError : public Form {
public:
    // Always the skin form "Error"; it closes through its skin buttons or its window.
    FormError(Form* parent, Skin& skin);

    void set_texts(const std::u16string& caption, const std::u16string& message);

private:
    ControlText m_message;
    ControlText m_caption;
};
