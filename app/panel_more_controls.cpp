// PanelMoreControls: speed, pitch keeping and the dynamics levels, to and from the Document.
#include "app/panel_more_controls.h"

#include <algorithm>

namespace {

// The position in this array is the level number that goes to the Document and comes back from the
// settings: 0 off, 1 low, 2 medium, 3 high. Reordering the keys would change the meaning of stored
// settings.
const char16_t* const g_level_keys[]
    = { u"DynamicProcessorOff", u"DynamicProcessorLow", u"DynamicProcessorMedium", u"DynamicProcessorHigh" };

Document& document()
{
    return *Document::instance();
}

// The setting's index, or the last item when there are fewer; -1 (none) for an empty list.
void select_level(ControlComboStrings& combo, int setting)
{
    combo.select(std::min(combo.item_count() - 1, setting));
}

} // namespace

PanelMoreControls::PanelMoreControls(ControlContainer* owner, const std::u16string& name, int32_t kind)
    : ControlPanel(owner, name, kind, nullptr)
    , m_speed(&container(), u"pbPlaybackSpeed", KIND_FORM_TEMPLATE)
    , m_noise(&container(), u"cmbNoise", KIND_FORM_TEMPLATE)
    , m_limiter(&container(), u"cmbLimiter", KIND_FORM_TEMPLATE)
    , m_booster(&container(), u"cmbBooster", KIND_FORM_TEMPLATE)
    , m_tone(&container(), u"chkTone", KIND_FORM_TEMPLATE)
{
    // The lists need their items before the first change arrives, because select_level() limits
    // the setting to the number of items.
    fill_combos();
}

PanelMoreControls::~PanelMoreControls() = default;

void PanelMoreControls::fill_combos()
{
    for (ControlComboStrings* combo : { &m_noise, &m_limiter, &m_booster }) {
        // Emptied first, since reload() fills the same lists again and would otherwise double the
        // items.
        combo->strings.clear();
        for (const char16_t* key : g_level_keys)
            combo->strings.push_back(combo->skin_text_or_key(key));
        combo->update_text();
    }
}

void PanelMoreControls::reload()
{
    // The base reloads first, so that the texts are looked up again only after it is done.
    ControlPanel::reload();
    fill_combos();
}

void PanelMoreControls::on_slider(Control*, double value)
{
    // Maps slider 0 to 1 onto speed 0.5 to 2.0. Speeds close to normal snap to it: slider 0.32
    // gives 0.98, which becomes 1.0.
    double speed = 0.5 + 1.5 * value;
    if (speed > 0.95 && speed < 1.05)
        speed = 1.0;
    document().set_speed(speed, m_tone.is_checked());
    document().notify(DocumentChange());
}

void PanelMoreControls::on_click(Control* sender, const ClickEvent&)
{
    if (sender != &m_tone)
        return;
    // Speed and pitch keeping are set by one call, so the current speed is passed again with the
    // new check state.
    document().set_speed(document().speed(), m_tone.is_checked());
    document().notify(DocumentChange());
}

// The selected index is passed on as the level; unlike the slider and the check box, no
// notification is sent from here.
void PanelMoreControls::on_combo(Control* sender)
{
    if (sender == &m_noise)
        document().set_noise(m_noise.selected_index());
    else if (sender == &m_limiter)
        document().set_limiter(m_limiter.selected_index());
    else if (sender == &m_booster)
        document().set_booster(m_booster.selected_index());
}

void PanelMoreControls::on_document_changed(const DocumentChange& change)
{
    if (!change.state_changed)
        return;
    Document& d = document();
    // The inverse of the formula in on_slider(): speed 2.0 gives 1.0, and speed 1.0 gives one
    // third.
    m_speed.set_value((d.speed() - 0.5) * 2.0 / 3.0);
    // The speed cannot be changed while recording.
    m_speed.set_enabled(!d.is_recording());
    const Settings& settings = d.settings();
    select_level(m_noise, settings.noise);
    select_level(m_limiter, settings.limiter);
    select_level(m_booster, settings.booster);
    m_tone.set_checked(settings.pitch_lock);
}
