// The display power manager: switches the display off when nobody has touched the device for
// the idle interval while the form's window is in front, and on at the next key press or tap.
#pragma once

#include "foundation/stopwatch.h"
#include "skin/window_hook.h"

#include <cstdint>

class Form;

class PowerManager {
public:
    explicit PowerManager(Form* form);
    virtual ~PowerManager() = default;
    PowerManager(const PowerManager&) = delete;
    PowerManager& operator=(const PowerManager&) = delete;

    virtual void set_display_on(bool) { }
    virtual bool is_display_on() { return true; }

    // Seconds without a key press or tap before the display goes off; 0 is never.
    void set_idle_interval(double seconds) { m_interval = seconds; }
    double idle_interval() const { return m_interval; }
    void restart_idle_clock() { m_clock.restart(); }
    bool display_is_on() { return is_display_on(); }

protected:
    Form* m_form;
    uint32_t m_timer = 0;
    double m_interval = 0.0;
    Stopwatch m_clock;
};

class PowerManagerImpl : public PowerManager, public WindowHook {
public:
    explicit PowerManagerImpl(Form* form);
    // Over a window the caller keeps; timer is the id of its 1-second idle timer.
    PowerManagerImpl(HWND window, uint32_t timer);
    ~PowerManagerImpl() override;

    void set_display_on(bool on) override;
    bool is_display_on() override;
    LRESULT on_message(UINT message, WPARAM wparam, LPARAM lparam, bool& pass_on) override;

private:
    bool m_darkened = false;
};

void make_power_manager(PowerManager*& holder, Form* form);
