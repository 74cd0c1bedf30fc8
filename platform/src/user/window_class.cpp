// Window classes of this process: registration, look-up by name or atom, class information.
#include "core/host_text.h"
#include "user/user_internal.h"

#include <algorithm>

namespace platform {

namespace {

// Touched only with wm_mutex() held. The list serves look-up by name and holds STATIC too; by_atom
// holds only what RegisterClassW added, so STATIC has no atom.
struct Classes {
    std::vector<std::shared_ptr<WindowClass>> list;
    // The first registration gets 0xC000, the second 0xC001; unregistering a class does not hand
    // its number back.
    ATOM next_atom = 0xC000;
    std::map<ATOM, std::shared_ptr<WindowClass>> by_atom;
};

// Never freed, like the window map: a thread still running at exit, or another static object's
// destructor, may still create or destroy windows and look classes up after static destruction
// has begun.
Classes& classes()
{
    static auto* c = new Classes;
    return *c;
}

LRESULT CALLBACK static_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

void register_builtin_classes_locked()
{
    // A plain flag is enough because callers hold wm_mutex(). Every look-up comes through here
    // first, so STATIC exists before RegisterClassW checks for duplicates.
    static bool done = false;
    if (done)
        return;
    done = true;
    auto c = std::make_shared<WindowClass>();
    c->name = u"STATIC";
    c->info.lpfnWndProc = static_procedure;
    c->info.style = CS_DBLCLKS;
    classes().list.push_back(c);
}

} // namespace

// The caller must hold wm_mutex(). Null when nothing matches.
std::shared_ptr<WindowClass> find_class_locked(LPCWSTR name)
{
    register_builtin_classes_locked();
    if (!name)
        return nullptr;
    // An atom arrives as a pointer whose value fits in 16 bits. It has to be sorted out before
    // text_view() would read it as the address of a string.
    if (IS_INTRESOURCE(name)) {
        auto it = classes().by_atom.find(ATOM(reinterpret_cast<ULONG_PTR>(name)));
        return it == classes().by_atom.end() ? nullptr : it->second;
    }
    for (auto& c : classes().list)
        if (equal_no_case(c->name, text_view(name)))
            return c;
    return nullptr;
}

} // namespace platform

using namespace platform;

ATOM RegisterClassW(const WNDCLASSW* info)
{
    if (!info || !info->lpszClassName || IS_INTRESOURCE(info->lpszClassName) || !*info->lpszClassName) {
        set_error(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // One lock covers both the duplicate check and the insertion, so two threads cannot register
    // the same name.
    std::lock_guard lock(wm_mutex());
    if (find_class_locked(info->lpszClassName)) {
        set_error(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto c = std::make_shared<WindowClass>();
    c->name = std::u16string(text_view(info->lpszClassName));
    c->info = *info;
    if (info->lpszMenuName && !IS_INTRESOURCE(info->lpszMenuName))
        c->menu_name = std::u16string(text_view(info->lpszMenuName));
    // The copied structure still points at the caller's strings, which may be gone after the call.
    // It is turned to the class's own copies, so name and menu_name must not change from here on.
    c->info.lpszClassName = c->name.c_str();
    // A null menu name counts as an integer resource and therefore stays null instead of becoming
    // an empty string.
    c->info.lpszMenuName = IS_INTRESOURCE(info->lpszMenuName) ? info->lpszMenuName : c->menu_name.c_str();
    ATOM atom = classes().next_atom++;
    classes().list.push_back(c);
    classes().by_atom[atom] = c;
    return atom;
}

BOOL UnregisterClassW(LPCWSTR name, HINSTANCE)
{
    std::lock_guard lock(wm_mutex());
    auto c = find_class_locked(name);
    // The stored name is compared, not the argument, so "static" in any case is refused as well.
    if (!c || c->name == u"STATIC") {
        set_error(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // A class stays registered while a window in wm_windows() uses it.
    for (auto& [hwnd, window] : wm_windows())
        if (window->window_class == c) {
            set_error(ERROR_CLASS_HAS_WINDOWS);
            return FALSE;
        }
    auto& list = classes().list;
    list.erase(std::remove(list.begin(), list.end(), c), list.end());
    // The map is keyed by atom, so the class is searched for by value; erase() returns the next
    // valid iterator.
    for (auto it = classes().by_atom.begin(); it != classes().by_atom.end();)
        it = it->second == c ? classes().by_atom.erase(it) : std::next(it);
    return TRUE;
}

BOOL GetClassInfoW(HINSTANCE, LPCWSTR name, LPWNDCLASSW out)
{
    std::lock_guard lock(wm_mutex());
    auto c = find_class_locked(name);
    if (!c || !out) {
        set_error(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    *out = c->info;
    return TRUE;
}
