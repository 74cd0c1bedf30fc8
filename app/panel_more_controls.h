// PanelMoreControls: the main window's panel of the playback speed, the pitch-keeping switch and
// the noise, limiter and booster levels of the dynamics processor.
#pragma once

#include "controls/control_button.h"
#include "controls/control_dropdown.h"
#include "controls/control_panel.h"
#include "controls/control_track.h"
#include "document/document.h"

class PanelMoreControls : public ControlPanel, public DocumentListener {
public:
    PanelMoreControls(ControlContainer* owner, const std::u16string& name, int32_t kind);
    ~PanelMoreControls() override;

    // "chkTone" keeps or frees the pitch at the present speed.
    void on_click(Control* sender, const ClickEvent& click) override;
    // Every slider of the panel is the speed: 0..1 for 0.5 to 2.0, near 1.0 exactly 1.0.
    void on_slider(Control* sender, double value) override;
    // A closed combo sets its dynamics level (the Document writes the settings when it changed).
    void on_combo(Control* sender);
    void on_dropdown_closed(Control* sender) override { on_combo(sender); }
    void on_document_changed(const DocumentChange& change) override;
    // A new skin or language: the combos get their texts anew.
    void reload() override;

    // Each combo lists the texts of the four dynamics levels and shows its selected one.
    void fill_combos();

    ControlProgress& speed() { return m_speed; }
    ControlComboStrings& noise() { return m_noise; }
    ControlComboStrings& limiter() { return m_limiter; }
    ControlComboStrings& booster() { return m_booster; }
    ControlCheck& tone() { return m_tone; }

private:
    ControlProgress m_speed;
    ControlComboStrings m_noise;
    ControlComboStrings m_limiter;
    ControlComboStrings m_booster;
    ControlCheck m_tone;
};
