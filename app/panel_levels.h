// PanelLevels: the main window's panel of level meters, the voice-activation switch and
// threshold, the input switch and gain and the output volume.
#pragma once

#include "controls/control_button.h"
#include "controls/control_panel.h"
#include "controls/control_track.h"
#include "document/document.h"

class PanelLevels : public ControlPanel, public DocumentListener {
public:
    // The controls come from the panel's template form; kind 0 reads it from the owner's form.
    PanelLevels(ControlContainer* owner, const std::u16string& name, int32_t kind);
    ~PanelLevels() override;

    // "chkVAS" and "chkInput", after they toggled themselves, switch voice activation and the input.
    void on_click(Control* sender, const ClickEvent& click) override;
    // "pbVAS" sets the threshold, "pbInput" the input gain (near the middle: exactly 0.5),
    // "pbOutput" the volume.
    void on_slider(Control* sender, double value) override;
    void on_document_changed(const DocumentChange& change) override;

    ControlProgress& vas() { return m_vas; }
    ControlProgress& input() { return m_input; }
    ControlProgress& output() { return m_output; }
    ControlProgress2& vas_left() { return m_vas_left; }
    ControlProgress2& vas_right() { return m_vas_right; }
    ControlProgress& input_left() { return m_input_left; }
    ControlProgress& output_left() { return m_output_left; }
    ControlProgress& input_right() { return m_input_right; }
    ControlProgress& output_right() { return m_output_right; }
    ControlCheck& vas_check() { return m_vas_check; }
    ControlCheck& input_check() { return m_input_check; }
    ControlCheck& output_check() { return m_output_check; }
    ControlCheck& vas_indicator() { return m_vas_indicator; }
    ControlCheck& input_indicator() { return m_input_indicator; }
    ControlCheck& output_indicator() { return m_output_indicator; }

private:
    ControlProgress m_vas;
    ControlProgress m_input;
    ControlProgress m_output;
    ControlProgress2 m_vas_left;
    ControlProgress2 m_vas_right;
    ControlProgress m_input_left;
    ControlProgress m_output_left;
    ControlProgress m_input_right;
    ControlProgress m_output_right;
    ControlCheck m_vas_check;
    ControlCheck m_input_check;
    ControlCheck m_output_check;
    ControlCheck m_vas_indicator;
    ControlCheck m_input_indicator;
    ControlCheck m_output_indicator;
};
