// The application object with its single-instance hand-over, and the wait cursor.
#pragma once

#include "win/types.h"

#include <memory>
#include <string>

class CActiveScheduler;

// The base whose construction registers the one application object of the process.
class Singleton {
public:
    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

protected:
    Singleton();
    virtual ~Singleton();
};

// The one application object of a process: its module handle, the window class name
// "FaceterClass_" + application name, and the active-object scheduler. A second one while the
// first lives ends the process.
class Application : public Singleton {
public:
    Application(HINSTANCE instance, const std::u16string& application_name);
    ~Application() override;

    static Application* instance();

    HINSTANCE instance_handle() const { return m_instance; }
    CActiveScheduler& scheduler() { return *m_scheduler; }
    const std::u16string& window_class_name() const { return m_window_class_name; }
    const std::u16string& name() const { return m_name; }

    // The single-instance check. Takes the mutex named like the window class (waiting while a
    // first instance starts up), then hands the command line to a running instance's window by
    // WM_COPYDATA, or brings its "Dialog" window titled with the application name to the front.
    // True when another instance was found (the caller ends); false when this is the first. The
    // mutex stays held until release_instance_mutex().
    static bool show_running_instance_open_bracket(
        const std::u16string& command_line, const std::u16string& application_name);

private:
    HINSTANCE m_instance;
    std::u16string m_window_class_name;
    std::u16string m_name;
    std::unique_ptr<CActiveScheduler> m_scheduler;
};

// The text handed over for an empty command line.
inline constexpr char16_t command_line_empty[] = u"%CommandLineEmpty%";

// Releases and closes the single-instance mutex when it is held.
void release_instance_mutex();

// Shows the wait cursor while it lives.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR m_previous;
};

// The number of the shell's hardware buttons.
int count_hardware_keys();
