// A program start for the single-instance tests: a first instance that holds the check while it
// starts up, or a second start that hands over its command line.
#include "foundation/application.h"

#include "win/kernel.h"
#include "win/sync.h"
#include "win/user.h"

#include <fstream>
#include <string>

namespace {

std::u16string g_received;
bool g_got = false;

LRESULT CALLBACK main_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_COPYDATA) {
        auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
        if (data && data->dwData == 0 && data->cbData % 2 == 0)
            g_received.assign(static_cast<const char16_t*>(data->lpData), data->cbData / 2);
        g_got = true;
        return 1;
    }
    if (message == WM_PAINT) {
        // These windows draw nothing.
        ValidateRect(window, nullptr);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

HWND make_window(const char16_t* class_name, const char16_t* title)
{
    WNDCLASSW window_class {};
    window_class.lpfnWndProc = &main_window_proc;
    window_class.lpszClassName = class_name;
    RegisterClassW(&window_class);
    return CreateWindowExW(0, class_name, title, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

HANDLE named_event(const char16_t* name)
{
    return CreateEventW(nullptr, TRUE, FALSE, name);
}

// Writes what the first instance received, as UTF-16 units in hexadecimal-free plain bytes.
void write_received(const char* host_path)
{
    std::ofstream out(host_path, std::ios::binary | std::ios::trunc);
    for (char16_t unit : g_received)
        out.put(static_cast<char>(unit < 0x80 ? unit : '?'));
}

} // namespace

// Command line: "first <host file>", "first-dialog <host file>", "first-quit", or
// "second[ <text to hand over>]". A second start ends with 1 when it found the first.
int main(int argc, char** argv)
{
    std::string line = argc > 1 ? argv[1] : "";
    std::string mode = line.substr(0, line.find(' '));
    std::string rest = line.find(' ') == std::string::npos ? "" : line.substr(line.find(' ') + 1);
    Application application(nullptr, u"InstanceTest");

    if (mode == "second") {
        std::u16string command_line(rest.begin(), rest.end());
        return Application::show_running_instance_open_bracket(command_line, u"InstanceTest") ? 1 : 0;
    }

    if (Application::show_running_instance_open_bracket(u"", u"InstanceTest"))
        return 2; // not the first
    SetEvent(named_event(u"instance-first-holding"));
    if (mode == "first-quit")
        return 0; // ends holding the mutex, without a window
    WaitForSingleObject(named_event(u"instance-first-go"), 10000);
    make_window(u"FaceterClass_InstanceTest", u"InstanceTest");
    HWND dialog = nullptr;
    if (mode == "first-dialog") {
        dialog = make_window(u"Dialog", u"InstanceTest");
        ShowWindow(dialog, SW_SHOWNOACTIVATE);
    }
    release_instance_mutex();

    DWORD start = GetTickCount();
    HANDLE done = named_event(u"instance-second-done");
    while (!g_got && GetTickCount() - start < 10000) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        if (WaitForSingleObject(done, 0) == WAIT_OBJECT_0) {
            // The second start has ended: take what it sent, if anything.
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&message);
            break;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    if (dialog && !g_got)
        g_received = GetForegroundWindow() == dialog ? u"dialog in front" : u"dialog behind";
    write_received(rest.c_str());
    return g_got || dialog ? 0 : 3;
}
