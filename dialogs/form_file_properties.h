// FormFileProperties: a sound file's name, format, duration, channels, sample rate, bit rate, bits
// per sample and size. A file that no reader opens shows its name only.
#pragma once

#include "controls/control_button.h"
#include "controls/control_text.h"
#include "skin/form.h"

#include <string>

class FormFileProperties : public Form {
public:
    // The skin form of the given name ("Properties") filled from the file.
    FormFileProperties(Form* parent, Skin& skin, const std::u16string& form_name, const std::u16string& path);

    // "btnOk" closes the form.
    void on_click(Control* sender, const ClickEvent& click) override;

    ControlText& file_name() { return m_file_name; }
    ControlText& format() { return m_format; }
    ControlText& duration() { return m_duration; }
    ControlText& channels() { return m_channels; }
    ControlText& sample_rate() { return m_sample_rate; }
    ControlText& bit_rate() { return m_bit_rate; }
    ControlText& bits() { return m_bits; }
    ControlText& file_size() { return m_size; }

private:
    void fill(const std::u16string& path);

    ControlText m_file_name;
    ControlText m_format;
    ControlText m_duration;
    ControlText m_channels;
    ControlText m_sample_rate;
    ControlText m_bit_rate;
    ControlText m_bits;
    ControlText m_size;
    ControlButton m_ok;
};

// "", "512B", "1023K", "1,5M" of a byte count of any size.
std::u16string file_size_text(uint64_t bytes);
