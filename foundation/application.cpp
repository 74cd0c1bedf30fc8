// The application object, the single-instance check and hand-over, and the wait cursor.
#include "foundation/application.h"

#include "foundation/active_object.h"
#include "foundation/fatal_error.h"
#include "foundation/log.h"
#include "foundation/registry.h"
#include "win/com.h"
#include "win/kernel.h"
#include "win/sync.h"
#include "win/user.h"

namespace {

// Holds the one Application of the process and lets a later start pass its command line to the
// instance already running. show_running_instance_open_bracket() takes a named mutex and then
// searches the top-level windows with find_running_instance(), which gets its input and reports
// its result through instance_state(). The check is static and needs no Application object. Its
// mutex stays held until release_instance_mutex(), which ~Application() also calls.
Singleton* g_singleton = nullptr;
Application* g_application = nullptr;

// The process-wide state of the single-instance check.
struct InstanceState {
    HANDLE mutex { nullptr };
    std::u16string application_name;
    std::u16string window_class_name;
    std::u16string command_line;
    bool found { false };
};

InstanceState& instance_state()
{
    static InstanceState state;
    return state;
}

BOOL CALLBACK find_running_instance(HWND window, LPARAM)
{
    InstanceState& state = instance_state();
    // Room for 38 characters and the terminator. The prefix "FaceterClass_" takes 13, which leaves
    // 25 for an application name that can still match.
    char16_t class_name[39] = {};
    GetClassNameW(window, class_name, 39);
    if (state.window_class_name == class_name) {
        get_log() << u"Application::EnumProc window found hwnd="
                  << static_cast<long long>(reinterpret_cast<intptr_t>(window)) << u" 1\n";
        state.found = true;
        // The reference binds to a temporary string that lives to the end of this block, long
        // enough because SendMessageW returns only after the receiver has handled the data.
        const std::u16string& line
            = state.command_line.empty() ? std::u16string(command_line_empty) : state.command_line;
        COPYDATASTRUCT data {};
        data.dwData = 0;
        // Counts bytes without a terminator: a line of 3 characters is sent as 6 bytes, so the
        // receiver must take the length from here.
        data.cbData = static_cast<DWORD>(line.size() * sizeof(char16_t));
        data.lpData = const_cast<char16_t*>(line.data());
        SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
        get_log() << u"Application::EnumProc window found 2\n";
        return FALSE;
    }
    if (std::u16string(class_name) == u"Dialog") {
        char16_t title[260] = {};
        GetWindowTextW(window, title, 260);
        if (state.application_name == title) {
            get_log() << u"Application::EnumProc window found 2\n";
            state.found = true;
            SetForegroundWindow(window);
            return FALSE;
        }
    }
    return TRUE;
}

} // namespace

Singleton::Singleton()
{
    // Runs before the body of Application's constructor, so a second object is stopped before it
    // initializes COM or creates a scheduler.
    if (g_singleton)
        fatal_error(u"Singleton::Singleton()", u"Singleton is already instantiated");
    g_singleton = this;
}

Singleton::~Singleton()
{
    if (g_singleton == this)
        g_singleton = nullptr;
}

Application::Application(HINSTANCE instance, const std::u16string& application_name)
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    m_instance = instance;
    m_window_class_name = u"FaceterClass_" + application_name;
    m_name = application_name;
    if (g_application)
        fatal_error(u"Application::Application", u"instance != 0");
    g_application = this;
    // Needs the window class name set above. For the name "Demo" the scheduler's class is
    // "CActiveFaceterClass_Demo", which the exact comparison in find_running_instance() does not
    // take for the main window.
    m_scheduler = std::make_unique<CActiveScheduler>(m_instance, m_window_class_name);
}

Application::~Application()
{
    m_scheduler.reset();
    release_instance_mutex();
    if (g_application == this)
        g_application = nullptr;
    CoUninitialize();
}

Application* Application::instance()
{
    return g_application;
}

bool Application::show_running_instance_open_bracket(
    const std::u16string& command_line, const std::u16string& application_name)
{
    get_log() << u"Application::show_running_instance_open_bracket cmd_line=" << command_line << u"\n";
    InstanceState& state = instance_state();
    state.application_name = application_name;
    state.window_class_name = u"FaceterClass_" + application_name;
    state.command_line = command_line;
    state.found = false;

    // A repeated call keeps the mutex it already holds and only searches again.
    if (!state.mutex) {
        // Created without an owner; the wait below takes ownership, whether the mutex is new or
        // another instance made it.
        state.mutex = CreateMutexW(nullptr, FALSE, state.window_class_name.c_str());
        if (!state.mutex) {
            get_log() << u"Application::show_running_instance_open_bracket mutex==0\n";
            return false;
        }
        // A first instance holds the mutex until it has built its main form.
        WaitForSingleObject(state.mutex, INFINITE);
    }
    EnumWindows(&find_running_instance, 0);
    return state.found;
}

void release_instance_mutex()
{
    InstanceState& state = instance_state();
    if (!state.mutex)
        return;
    // Only the thread that waited for the mutex can release it, so this belongs on the thread that
    // ran the check.
    ReleaseMutex(state.mutex);
    CloseHandle(state.mutex);
    // Turns a later call, such as the one in ~Application(), into a no-op.
    state.mutex = nullptr;
}

WaitCursor::WaitCursor()
    : m_previous(SetCursor(LoadCursorW(nullptr, IDC_WAIT)))
{
}

WaitCursor::~WaitCursor()
{
    // Nested objects restore in reverse order, so the outermost one brings back the original
    // cursor.
    SetCursor(m_previous);
}

int count_hardware_keys()
{
    return static_cast<int>(reg_list_subkeys(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shell\\Keys").size());
}
