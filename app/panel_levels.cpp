// PanelLevels: the meters follow the Document; the switches and sliders go to its setters.
#include "app/panel_levels.h"

namespace {

// The Document has to exist by the time the panel handles its first slider move, click or change.
Document& document()
{
    return *Document::instance();
}

} // namespace

// The base class is built first, so container() is ready for the members. Each control is made
// from the template form under the name given here, which must match the template.
PanelLevels::PanelLevels(ControlContainer* owner, const std::u16string& name, int32_t kind)
    : ControlPanel(owner, name, kind, nullptr)
    , m_vas(&container(), u"pbVAS", KIND_FORM_TEMPLATE)
    , m_input(&container(), u"pbInput", KIND_FORM_TEMPLATE)
    , m_output(&container(), u"pbOutput", KIND_FORM_TEMPLATE)
    , m_vas_left(&container(), u"pbVASLeft", KIND_FORM_TEMPLATE)
    , m_vas_right(&container(), u"pbVASRight", KIND_FORM_TEMPLATE)
    , m_input_left(&container(), u"pbInputLeft", KIND_FORM_TEMPLATE)
    , m_output_left(&container(), u"pbOutputLeft", KIND_FORM_TEMPLATE)
    , m_input_right(&container(), u"pbInputRight", KIND_FORM_TEMPLATE)
    , m_output_right(&container(), u"pbOutputRight", KIND_FORM_TEMPLATE)
    , m_vas_check(&container(), u"chkVAS", KIND_FORM_TEMPLATE)
    , m_input_check(&container(), u"chkInput", KIND_FORM_TEMPLATE)
    , m_output_check(&container(), u"chkOutput", KIND_FORM_TEMPLATE)
    , m_vas_indicator(&container(), u"chkVASInd", KIND_FORM_TEMPLATE)
    , m_input_indicator(&container(), u"chkInputInd", KIND_FORM_TEMPLATE)
    , m_output_indicator(&container(), u"chkOutputInd", KIND_FORM_TEMPLATE)
{
    // The output has no switch: its check box and indicator stay off.
    m_output_check.set_checked(false);
    m_output_check.set_enabled(false);
    // The indicators are disabled because they only display; on_document_changed() sets those for
    // voice activation and input.
    m_vas_indicator.set_enabled(false);
    m_input_indicator.set_enabled(false);
    m_output_indicator.set_enabled(false);
    m_output_indicator.set_checked(false);
}

PanelLevels::~PanelLevels() = default;

void PanelLevels::on_slider(Control* sender, double value)
{
    if (sender == &m_vas) {
        document().set_vas_threshold(value);
    } else if (sender == &m_input) {
        // Makes the middle easy to hit: 0.47 becomes exactly 0.5, while 0.45 and 0.55 themselves
        // are kept.
        if (value > 0.45 && value < 0.55)
            value = 0.5;
        document().set_input(value);
    } else if (sender == &m_output) {
        document().set_volume(value);
    } else {
        // Other senders leave before the notification, so listeners hear only of values that were
        // really passed on.
        return;
    }
    document().notify(DocumentChange());
}

void PanelLevels::on_click(Control* sender, const ClickEvent&)
{
    // A checked box means off. The control has already toggled when the click arrives, so a box
    // that has just become checked switches voice activation off; on_document_changed() uses the
    // same inversion.
    if (sender == &m_vas_check)
        document().set_vas_on(!m_vas_check.is_checked());
    else if (sender == &m_input_check)
        document().set_input_on(!m_input_check.is_checked());
    else
        return;
    document().notify(DocumentChange());
}

void PanelLevels::on_document_changed(const DocumentChange& change)
{
    Document& d = document();
    // The meters have to move during playback and recording, so a mere change of position
    // refreshes them too. The switches below wait for a change of state.
    if (change.position_changed || change.state_changed) {
        m_vas.set_value(d.vas_threshold());
        m_input.set_value(d.input_level());
        // The second value of the voice-activation meters carries the threshold, so that it shows
        // next to the level.
        m_vas_right.set_value2(d.vas_threshold());
        m_vas_left.set_value2(d.vas_threshold());
        // One peak for all channels, read once: both meters of a pair show the same level.
        const double vas_peak = d.vas_peak(0);
        // The input and output peaks are also read once and copied to left and right.
        const double input_peak = d.input_peak(0);
        const double output_peak = d.output_peak(0);
        m_vas_left.set_value(vas_peak);
        m_vas_right.set_value(vas_peak);
        m_input_left.set_value(input_peak);
        m_input_right.set_value(input_peak);
        m_output_left.set_value(output_peak);
        m_output_right.set_value(output_peak);
    }
    if (change.state_changed) {
        m_vas_indicator.set_checked(!d.vas_on());
        // Shows whether the input is really active, which is asked from the Document rather than
        // taken from the last click.
        m_input_indicator.set_checked(!d.is_input_active());
        m_vas_check.set_checked(!d.vas_on());
        m_input_check.set_checked(!d.is_input_active());
        // The threshold can be moved only while voice activation is on.
        m_vas.set_enabled(d.vas_on());
    }
    // The volume slider follows its own flag and is not touched by changes of position or state
    // alone.
    if (change.volume_changed)
        m_output.set_value(d.volume());
}
