// The control-hosting window class: creates the control named by its window text and holds it.
#include "mediaplayer/ax_hosted.h"

#include <map>
#include <mutex>
#include <string>

namespace platform {

namespace {

// The control of each host window. An entry owns one reference, taken over at WM_CREATE and
// released at WM_DESTROY; the mutex guards the map.
struct HostTable {
    std::mutex mutex;
    std::map<HWND, IUnknown*> controls;
};

HostTable& hosts()
{
    // Never deleted, so the table can still be used while static objects are destroyed at exit.
    static auto* table = new HostTable;
    return *table;
}

int hex_digit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" exactly.
bool parse_class_id(const char16_t* text, CLSID& out)
{
    if (!text)
        return false;
    std::u16string s(text);
    if (s.size() != 38 || s[0] != u'{' || s[37] != u'}' || s[9] != u'-' || s[14] != u'-' || s[19] != u'-'
        || s[24] != u'-')
        return false;
    uint8_t bytes[16];
    int n = 0;
    // Takes two digits a round: the loop steps over the first and the extra ++i over the second.
    // "1F" gives 1 << 4 | 15 = 31.
    for (size_t i = 1; i < 37; ++i) {
        if (s[i] == u'-')
            continue;
        int hi = hex_digit(s[i]);
        int lo = i + 1 < 37 ? hex_digit(s[i + 1]) : -1;
        if (hi < 0 || lo < 0 || n >= 16)
            return false;
        bytes[n++] = uint8_t(hi << 4 | lo);
        ++i;
    }
    // A hyphen too many at the start of a pair is skipped above, but leaves too few digits for 16
    // bytes and fails here.
    if (n != 16)
        return false;
    // The text has the highest digits of the first three fields first, so shifts build them the
    // same way on any byte order. The last eight bytes are taken as they stand.
    out.Data1 = DWORD(bytes[0]) << 24 | DWORD(bytes[1]) << 16 | DWORD(bytes[2]) << 8 | bytes[3];
    out.Data2 = WORD(bytes[4] << 8 | bytes[5]);
    out.Data3 = WORD(bytes[6] << 8 | bytes[7]);
    for (int i = 0; i < 8; ++i)
        out.Data4[i] = bytes[8 + i];
    return true;
}

// Removes the entry and hands its reference to the caller, who must release it. Null when the
// window has no control.
IUnknown* take_control(HWND window)
{
    std::lock_guard<std::mutex> guard(hosts().mutex);
    auto it = hosts().controls.find(window);
    if (it == hosts().controls.end())
        return nullptr;
    IUnknown* control = it->second;
    hosts().controls.erase(it);
    return control;
}

// Tells a control its host window, or null when the host goes away. Controls without IAxHosted are
// passed over.
void tell_host(IUnknown* control, HWND host)
{
    IAxHosted* hosted = nullptr;
    if (control && control->QueryInterface(IID_IAxHosted, reinterpret_cast<void**>(&hosted)) >= 0 && hosted) {
        hosted->set_host_window(host);
        hosted->Release();
    }
}

LRESULT CALLBACK host_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_CREATE: {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        CLSID class_id;
        IUnknown* control = nullptr;
        // The window text must be a class id in braces. Returning -1 makes the creation of the
        // window fail, so no host exists without a control.
        if (!parse_class_id(create->lpszName, class_id)
            || CoCreateInstance(
                   class_id, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&control))
                < 0
            || !control)
            return -1;
        {
            // The lock covers only the insertion. tell_host runs after it, because the control may
            // call back into AtlAxGetControl, which takes the same non-recursive mutex.
            std::lock_guard<std::mutex> guard(hosts().mutex);
            hosts().controls[window] = control;
        }
        tell_host(control, window);
        return 0;
    }
    case WM_AX_CONTROL_NOTIFY: {
        IUnknown* control = nullptr;
        {
            std::lock_guard<std::mutex> guard(hosts().mutex);
            auto it = hosts().controls.find(window);
            if (it != hosts().controls.end()) {
                control = it->second;
                // A reference of its own, taken under the lock, keeps the control alive through
                // the call below even if the window is destroyed meanwhile.
                control->AddRef();
            }
        }
        IAxHosted* hosted = nullptr;
        if (control && control->QueryInterface(IID_IAxHosted, reinterpret_cast<void**>(&hosted)) >= 0
            && hosted) {
            hosted->on_host_notify(wparam, lparam);
            hosted->Release();
        }
        if (control)
            control->Release();
        return 0;
    }
    case WM_DESTROY:
        // The entry goes first, so AtlAxGetControl already fails for this window when the control
        // learns that its host is gone.
        if (IUnknown* control = take_control(window)) {
            tell_host(control, nullptr);
            control->Release();
        }
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

} // namespace

} // namespace platform

BOOL AtlAxWinInit()
{
    // Registers the class once, on the first call; later calls return that first result, even a
    // failure.
    static const bool registered = [] {
        WNDCLASSW window_class {};
        window_class.lpfnWndProc = platform::host_procedure;
        window_class.lpszClassName = ATLAXWIN_CLASS;
        return RegisterClassW(&window_class) != 0;
    }();
    return registered ? TRUE : FALSE;
}

HRESULT AtlAxGetControl(HWND host, IUnknown** control)
{
    if (!control)
        return E_POINTER;
    *control = nullptr;
    std::lock_guard<std::mutex> guard(platform::hosts().mutex);
    auto it = platform::hosts().controls.find(host);
    if (it == platform::hosts().controls.end())
        return E_FAIL;
    // The caller gets a reference of its own and must release it. It is added under the lock,
    // before WM_DESTROY could drop the table's one.
    it->second->AddRef();
    *control = it->second;
    return S_OK;
}
