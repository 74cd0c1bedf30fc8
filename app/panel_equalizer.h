// PanelEqualizer: the main window's panel of the equalizer curve with up to three bands and their
// on/off check boxes; the bands live in the curve and are written to the settings on every change.
#pragma once

#include "controls/control_button.h"
#include "controls/control_equalizer.h"
#include "controls/control_panel.h"
#include "document/document.h"
#include "document/settings.h"

class PanelEqualizer : public ControlPanel, public DocumentListener {
public:
    // The curve shows each band whose settings element is active, and its check box is checked.
    PanelEqualizer(ControlContainer* owner, const std::u16string& name, int32_t kind);
    ~PanelEqualizer() override;

    // A band's check box puts its band on the curve or takes it off; the end of a drag on the
    // curve; both write the settings.
    void on_click(Control* sender, const ClickEvent& click) override;
    // The panel does not follow the Document.
    void on_document_changed(const DocumentChange&) override { }

    // Writes the checked bands' values and the unchecked bands' "Active" false into the settings,
    // then rebuilds the playback equalizer from them.
    void apply_settings();
    // The curve's band of that name as an active settings record.
    EqualizerBand band_from_control(const std::u16string& band_name) const;

    ControlEqualizer& equalizer() { return m_equalizer; }
    // Band n = 1, 2, 3.
    ControlCheck& band_check(int n) { return *m_checks[n - 1]; }

private:
    ControlEqualizer m_equalizer;
    ControlCheck m_check1;
    ControlCheck m_check2;
    ControlCheck m_check3;
    ControlCheck* m_checks[3];
};
