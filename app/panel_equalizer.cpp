// PanelEqualizer: the bands "Eq1" to "Eq3" of the curve, switched by "chkEq1" to "chkEq3" and kept
// in the settings elements "Equalizer1" to "Equalizer3".
#include "app/panel_equalizer.h"

namespace {

// Keeps three equalizer bands in step between the curve, the check boxes and the settings. One
// index ties them together: band 0 is "Eq1", its check box and equalizer[0]. A click changes the
// curve first, and apply_settings then reads the curve back into the settings and has the Document
// apply them.
const char16_t* const g_band_names[3] = { u"Eq1", u"Eq2", u"Eq3" };

Document& document()
{
    return *Document::instance();
}

} // namespace

PanelEqualizer::PanelEqualizer(ControlContainer* owner, const std::u16string& name, int32_t kind)
    : ControlPanel(owner, name, kind, nullptr)
    , m_equalizer(&container(), u"Equalizer", KIND_FORM_TEMPLATE)
    , m_check1(&container(), u"chkEq1", KIND_FORM_TEMPLATE)
    , m_check2(&container(), u"chkEq2", KIND_FORM_TEMPLATE)
    , m_check3(&container(), u"chkEq3", KIND_FORM_TEMPLATE)
    , m_checks { &m_check1, &m_check2, &m_check3 }
{
    const Settings& settings = document().settings();
    for (int n = 0; n < 3; ++n) {
        // Only active bands are put on the curve; the values of the others stay in the settings.
        const EqualizerBand& band = settings.equalizer[n];
        if (band.active)
            m_equalizer.set_band(g_band_names[n], band.frequency, band.amplitude, band.width);
    }
    for (int n = 0; n < 3; ++n)
        m_checks[n]->set_checked(settings.equalizer[n].active);
}

PanelEqualizer::~PanelEqualizer() = default;

void PanelEqualizer::on_click(Control* sender, const ClickEvent&)
{
    // The curve already holds the new values here, so they only need storing.
    if (sender == &m_equalizer) {
        apply_settings();
        return;
    }
    for (int n = 0; n < 3; ++n) {
        if (sender != m_checks[n])
            continue;
        if (m_checks[n]->is_checked()) {
            // A band switched on again returns with its last stored frequency, amplitude and
            // width, because switching it off clears only its active flag.
            const EqualizerBand& band = document().settings().equalizer[n];
            m_equalizer.set_band(g_band_names[n], band.frequency, band.amplitude, band.width);
        } else {
            m_equalizer.remove_band(g_band_names[n]);
        }
        // Must follow set_band, as the values of checked bands are read from the curve.
        apply_settings();
        m_equalizer.invalidate();
        return;
    }
}

EqualizerBand PanelEqualizer::band_from_control(const std::u16string& band_name) const
{
    return EqualizerBand(m_equalizer.band_frequency(band_name), m_equalizer.band_gain(band_name),
        m_equalizer.band_width(band_name), true);
}

// Works on a copy of the settings and stores it before the Document is told to apply the
// equalizer.
void PanelEqualizer::apply_settings()
{
    Settings copy = document().settings();
    for (int n = 0; n < 3; ++n) {
        if (m_checks[n]->is_checked())
            copy.equalizer[n] = band_from_control(g_band_names[n]);
        else
            copy.equalizer[n].active = false;
    }
    document().set_settings(copy);
    document().apply_equalizer();
}
