/*
 * Drives the display's power through driver escapes on the screen device context and decides from
 * window messages when to do so. A key press or tap turns the display on and restarts the idle
 * clock; each tick of the timer compares that clock with the interval and may turn the display
 * off. The constructors hook the window and the destructor unhooks it again.
 */
#include "app/power_manager.h"

#include "foundation/log.h"
#include "skin/form.h"
#include "win/gdi.h"

namespace {

bool power_escapes_supported(HDC dc)
{
    // QUERYESCSUPPORT takes the number of another escape as its input and answers above zero when
    // the driver implements it.
    DWORD escape = SETPOWERMANAGEMENT;
    return ExtEscape(dc, QUERYESCSUPPORT, sizeof escape, reinterpret_cast<LPCSTR>(&escape), 0, nullptr) > 0;
}

} // namespace

PowerManager::PowerManager(Form* form)
    : m_form(form)
{
}

PowerManagerImpl::PowerManagerImpl(Form* form)
    : PowerManager(form)
{
    attach(form->hwnd());
    m_timer = form->set_timer(1.0);
}

PowerManagerImpl::PowerManagerImpl(HWND window, uint32_t timer)
    : PowerManager(nullptr)
{
    m_timer = timer;
    attach(window);
}

PowerManagerImpl::~PowerManagerImpl()
{
    // The form is null when the manager was built over a caller's window; that timer belongs to
    // the caller and is left running.
    if (m_form)
        m_form->kill_timer(m_timer);
    // A display this manager switched off is not left dark behind it.
    if (m_darkened)
        set_display_on(true);
    detach();
}

void PowerManagerImpl::set_display_on(bool on)
{
    HDC dc = GetDC(nullptr);
    if (power_escapes_supported(dc)) {
        VIDEO_POWER_MANAGEMENT power { sizeof(VIDEO_POWER_MANAGEMENT), 1,
            ULONG(on ? VideoPowerOn : VideoPowerOff) };
        ExtEscape(dc, SETPOWERMANAGEMENT, sizeof power, reinterpret_cast<LPCSTR>(&power), 0, nullptr);
        m_darkened = !on;
        if (on)
            restart_idle_clock();
    }
    ReleaseDC(nullptr, dc);
}

bool PowerManagerImpl::is_display_on()
{
    HDC dc = GetDC(nullptr);
    // A driver without the escape counts as on, so the idle check is not held up by an unknown
    // state.
    bool on = true;
    if (power_escapes_supported(dc)) {
        VIDEO_POWER_MANAGEMENT power { sizeof(VIDEO_POWER_MANAGEMENT), 1, 0 };
        ExtEscape(dc, GETPOWERMANAGEMENT, 0, nullptr, sizeof power, reinterpret_cast<LPSTR>(&power));
        on = power.PowerState == VideoPowerOn;
    }
    ReleaseDC(nullptr, dc);
    return on;
}

LRESULT PowerManagerImpl::on_message(UINT message, WPARAM wparam, LPARAM, bool&)
{
    if (message == WM_KEYDOWN || message == WM_LBUTTONDOWN) {
        get_log() << u"PowerManagerImpl interesting message\n";
        set_display_on(true);
        restart_idle_clock();
    } else if (message == WM_TIMER && wparam == WPARAM(m_timer)) {
        // Time spent behind another window or with the display already off never counts as idle:
        // each such tick restarts the clock, so a full interval must pass afterwards.
        if (GetForegroundWindow() != window() || !is_display_on()) {
            restart_idle_clock();
            return 0;
        }
        if (m_interval != 0 && m_clock.elapsed() > m_interval) {
            get_log() << u"PowerManagerImpl time.elapsed() > interval\n";
            set_display_on(false);
        }
    }
    return 0;
}

void make_power_manager(PowerManager*& holder, Form* form)
{
    // The old manager goes first, so its hook and timer are gone before the new one attaches to
    // the form.
    delete holder;
    holder = new PowerManagerImpl(form);
}
