// The clock: its parts, the text of a time and the mode switch.
#include "controls/control_clock.h"

#include "document/recording_names.h"

#include <cmath>

namespace {

// Whole seconds, truncated; what is negative, not a number or beyond 32 bits counts as 0.
int32_t whole_seconds(double seconds)
{
    // The range is checked before the cast because converting a double that does not fit in
    // int32_t is undefined behaviour.
    if (!std::isfinite(seconds) || seconds < 0.0 || seconds >= 2147483648.0)
        return 0;
    return int32_t(seconds);
}

} // namespace

ControlClock::ControlClock(ControlContainer* container, const std::u16string& name, int32_t kind)
    : ControlPanel(container, name, kind, nullptr)
    , m_lcd(&this->container(), u"lcdClock", KIND_FORM_TEMPLATE)
    , m_mode(&this->container(), u"chkMode", KIND_FORM_TEMPLATE)
    , m_hours(&this->container(), u"chkHours", KIND_FORM_TEMPLATE)
    , m_minutes(&this->container(), u"chkMinutes", KIND_FORM_TEMPLATE)
{
    m_mode.set_enabled(false);
    m_hours.set_enabled(false);
    m_minutes.set_enabled(false);
}

ControlClock::~ControlClock() = default;

void ControlClock::set_times(double elapsed, double remaining)
{
    m_elapsed = elapsed;
    m_remaining = remaining;
    // The mode check box is itself the stored mode: is_elapsed_mode() reads the same flag, so
    // there is no second copy to keep in step.
    const int32_t s = whole_seconds(m_mode.is_checked() ? remaining : elapsed);
    const int32_t hours = s / 3600, minutes = (s % 3600) / 60, seconds = s % 60;
    m_hours.set_checked(hours != 0);
    // At most one of the two unit indicators is checked. 3725 seconds split into 1, 2 and 5, so
    // hours is checked and the text uses 1 and 2; 59 seconds check minutes; 0 checks neither.
    m_minutes.set_checked(hours == 0 && (minutes != 0 || seconds != 0));
    const std::u16string text = hours == 0 ? two_digits(minutes) + u":" + two_digits(seconds)
                                           : two_digits(hours) + u":" + two_digits(minutes);
    m_lcd.set_text(text);
}

void ControlClock::set_mode(bool elapsed)
{
    if (elapsed == is_elapsed_mode())
        return;
    // The check box must change first, since set_times() reads it to choose between the two stored
    // times.
    m_mode.set_checked(!elapsed);
    set_times(m_elapsed, m_remaining);
}
