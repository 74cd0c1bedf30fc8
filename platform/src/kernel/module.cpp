// Modules: the running program's device path, device libraries loaded with dlopen, and the
// system's built-in modules.
//
// The program's device path is the device path of the host executable when it lies inside the
// device (an installed program). A program run from the build tree takes WAVORIUM_PROGRAM_PATH
// when it is set, else "\Program Files\Tesmar\Wavorium\" + its file name + ".exe".
#include "core/device.h"
#include "core/host_text.h"
#include "core/kernel_object.h"
#include "kernel/system.h"
#include "user/hot_keys.h"
#include "win/kernel.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Handle values of the modules that are not libraries on the host.
const HMODULE program_module = reinterpret_cast<HMODULE>(uintptr_t(0x10000));
// The built-in modules have fixed handle values below 0x20000, where the handles of loaded
// libraries start, so the two kinds can't collide.
const HMODULE coredll_module = reinterpret_cast<HMODULE>(uintptr_t(0x10010));
const HMODULE aygshell_module = reinterpret_cast<HMODULE>(uintptr_t(0x10020));

// One loaded library. However often it is loaded, the record owns a single dlopen reference;
// references counts the LoadLibraryW calls that FreeLibrary has yet to balance.
struct Module {
    void* library = nullptr;
    std::u16string device_path;
    int references = 0;
};

// The mutex guards both the map and next. It is not recursive, so no library code may run while it
// is held. Handles go up by 0x10 (0x20000, 0x20010 and so on) and are not reused, so a stale
// handle is not found instead of naming a later library.
struct Modules {
    std::mutex mutex;
    std::map<uintptr_t, Module> loaded; // by handle value
    uintptr_t next = 0x20000;
};

Modules& modules()
{
    static Modules* m = new Modules; // never destroyed: libraries stay loaded
    return *m;
}

// readlink writes no terminator, so the string is built from the returned length. Failure gives an
// empty string, which compute_program_path takes as an unknown executable.
std::string host_executable()
{
    char buffer[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    return std::string(buffer, size_t(n));
}

std::u16string compute_program_path()
{
    std::string exe = host_executable();
    std::u16string inside = exe.empty() ? std::u16string() : device_path_of_host(exe);
    if (!inside.empty())
        return inside;
    if (const char* named = std::getenv("WAVORIUM_PROGRAM_PATH"); named && *named)
        return from_utf8(named);
    // With no slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is
    // kept. A host file /build/demo becomes demo.exe in the fixed folder, while demo.EXE keeps its
    // own ending because the comparison ignores case.
    std::string name = exe.substr(exe.find_last_of('/') + 1);
    if (name.empty())
        name = "Wavorium";
    std::u16string file = from_utf8(name);
    if (file.size() < 4 || !equal_no_case(std::u16string_view(file).substr(file.size() - 4), u".exe"))
        file += u".exe";
    return u"\\Program Files\\Tesmar\\Wavorium\\" + file;
}

// Computed at the first call and then kept, so a later change of the environment variable has no
// effect.
const std::u16string& program_path()
{
    static const std::u16string path = compute_program_path();
    return path;
}

std::u16string_view file_name_part(std::u16string_view path)
{
    size_t slash = path.find_last_of(u"\\/");
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

bool has_separator(std::u16string_view path)
{
    return path.find_first_of(u"\\/") != std::u16string_view::npos;
}

// stat follows symbolic links, so a link to a library passes while a directory of that name does
// not.
bool is_regular_file(const std::string& host)
{
    struct stat st;
    return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The device library a name stands for: a path as it is, a bare name in the program's folder,
// then in \Windows.
bool find_library(std::u16string_view name, std::u16string& device_path, std::string& host)
{
    // Candidates are tried in order and the first that resolves to a regular file wins, so a
    // library beside the program hides one of the same name in \Windows. A name with a separator
    // has itself as its only candidate. The outputs are written only on success.
    std::vector<std::u16string> candidates;
    if (has_separator(name)) {
        candidates.emplace_back(name);
    } else {
        std::u16string_view program = program_path();
        size_t slash = program.find_last_of(u'\\');
        if (slash != std::u16string_view::npos)
            candidates.push_back(std::u16string(program.substr(0, slash + 1)) + std::u16string(name));
        candidates.push_back(u"\\Windows\\" + std::u16string(name));
    }
    for (const auto& candidate : candidates) {
        std::string resolved;
        if (resolve_device_path(candidate, resolved, PathUse::existing) == ERROR_SUCCESS
            && is_regular_file(resolved)) {
            device_path = candidate;
            host = resolved;
            return true;
        }
    }
    return false;
}

// The address is copied bytewise because dlsym returns an object pointer and the result is a
// function pointer; the assertion makes sure that both have the same size.
FARPROC symbol(void* library, const char* name)
{
    void* address = ::dlsym(library, name);
    if (!address) {
        set_error(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    FARPROC proc;
    static_assert(sizeof proc == sizeof address);
    std::memcpy(&proc, &address, sizeof proc);
    return proc;
}

// Both GetProcAddress variants end here. An ordinal is looked up as an exported name, so ordinal
// 12 is sought as "ordinal_12", and a library must export that symbol to be reachable by number.
// The built-in modules know no ordinals.
FARPROC lookup(HMODULE module, const std::string& name, bool by_ordinal, WORD ordinal)
{
    if (module == coredll_module) {
        if (!by_ordinal && name == "ChangeDisplaySettingsEx")
            return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&change_display_settings_ex));
        if (!by_ordinal && name == "UnregisterFunc1")
            return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&unregister_func1));
        set_error(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    if (module == aygshell_module) {
        set_error(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    std::string wanted = by_ordinal ? "ordinal_" + std::to_string(ordinal) : name;
    // RTLD_DEFAULT searches the global scope. Libraries from LoadLibraryW are opened with
    // RTLD_LOCAL, so their exports are not found through the program's handle.
    if (module == program_module || module == nullptr)
        return symbol(RTLD_DEFAULT, wanted.c_str());
    void* library = nullptr;
    {
        Modules& m = modules();
        std::lock_guard lock(m.mutex);
        auto it = m.loaded.find(reinterpret_cast<uintptr_t>(module));
        if (it != m.loaded.end())
            library = it->second.library;
    }
    if (!library) {
        set_error(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return symbol(library, wanted.c_str());
}

// The library's own DllMain, not one that a library it depends on exports.
PDLLMAIN own_load_entry(void* library)
{
    // dlsym on a library handle also searches its dependencies. The file that holds the found
    // address, given by dladdr, is therefore compared with the library's own name in the link map;
    // a mismatch means the entry belongs to a dependency and must not be called for this library.
    void* address = ::dlsym(library, "DllMain");
    link_map* map = nullptr;
    Dl_info info {};
    if (!address || ::dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map || !::dladdr(address, &info)
        || std::strcmp(info.dli_fname, map->l_name) != 0)
        return nullptr;
    PDLLMAIN entry;
    static_assert(sizeof entry == sizeof address);
    std::memcpy(&entry, &address, sizeof entry);
    return entry;
}

} // namespace

} // namespace platform

using namespace platform;

DWORD GetModuleFileNameW(HMODULE module, LPWSTR file_name, DWORD size)
{
    std::u16string path;
    if (module == nullptr || module == program_module) {
        path = program_path();
    } else if (module == coredll_module) {
        path = u"\\Windows\\coredll.dll";
    } else if (module == aygshell_module) {
        path = u"\\Windows\\aygshell.dll";
    } else {
        Modules& m = modules();
        std::lock_guard lock(m.mutex);
        auto it = m.loaded.find(reinterpret_cast<uintptr_t>(module));
        if (it == m.loaded.end()) {
            set_error(ERROR_INVALID_HANDLE);
            return 0;
        }
        path = it->second.device_path;
    }
    if (!file_name || size == 0) {
        set_error(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // size counts the terminator. The 20 characters of \Windows\coredll.dll need a size of 21;
    // with 20, the first 19 and a terminator are stored. Both cases return 20, so only the error
    // code tells a cut path from a whole one.
    if (path.size() >= size) {
        std::memcpy(file_name, path.data(), (size - 1) * sizeof(char16_t));
        file_name[size - 1] = 0;
        set_error(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(file_name, path.data(), path.size() * sizeof(char16_t));
    file_name[path.size()] = 0;
    return DWORD(path.size());
}

// Compares file names only and ignores any folder given. No reference is added, so the result must
// not be balanced with FreeLibrary. The built-in modules also answer to their names without .dll;
// a loaded library needs its full file name.
HMODULE GetModuleHandleW(LPCWSTR module_name)
{
    if (!module_name)
        return program_module;
    std::u16string_view name = file_name_part(text_view(module_name));
    if (equal_no_case(name, u"coredll.dll") || equal_no_case(name, u"coredll"))
        return coredll_module;
    if (equal_no_case(name, u"aygshell.dll") || equal_no_case(name, u"aygshell"))
        return aygshell_module;
    if (equal_no_case(name, file_name_part(program_path())))
        return program_module;
    Modules& m = modules();
    std::lock_guard lock(m.mutex);
    for (const auto& [handle, module] : m.loaded)
        if (equal_no_case(file_name_part(module.device_path), name))
            return reinterpret_cast<HMODULE>(handle);
    set_error(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

HMODULE LoadLibraryW(LPCWSTR file_name)
{
    std::u16string_view name = text_view(file_name);
    if (name.empty()) {
        set_error(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::u16string_view base = file_name_part(name);
    // The built-in modules are meant only by a bare name or one directly in \Windows\. For
    // \Windows\coredll.dll, cutting the 11 characters of the file name leaves that folder. The
    // same file name in another folder is looked up as an ordinary library.
    bool system_folder
        = !has_separator(name) || equal_no_case(name.substr(0, name.size() - base.size()), u"\\Windows\\");
    if (system_folder && (equal_no_case(base, u"coredll.dll") || equal_no_case(base, u"coredll")))
        return coredll_module;
    if (system_folder && (equal_no_case(base, u"aygshell.dll") || equal_no_case(base, u"aygshell")))
        return aygshell_module;
    std::u16string device_path;
    std::string host;
    if (!find_library(name, device_path, host)) {
        set_error(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // RTLD_NOW makes unresolved functions fail here instead of at their first call. With
    // RTLD_NODELETE, a library freed and loaded again keeps the values of its static variables,
    // although it gets a new handle and its load entry runs again.
    void* library = ::dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library) {
        set_error(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    Modules& m = modules();
    std::unique_lock lock(m.mutex);
    // dlopen returns the same pointer for a library that is already open, so comparing pointers
    // finds it even under another path. The load entry is not run again.
    for (auto& [handle, module] : m.loaded) {
        if (module.library == library) {
            ++module.references;
            ::dlclose(library); // our own reference stays with the first load
            return reinterpret_cast<HMODULE>(handle);
        }
    }
    uintptr_t handle = m.next;
    m.next += 0x10;
    // Recorded before the load entry runs, so that the entry can already use its own handle, for
    // example with GetModuleFileNameW.
    m.loaded[handle] = Module { library, device_path, 1 };
    lock.unlock(); // the load entry may load libraries itself
    HMODULE module = reinterpret_cast<HMODULE>(handle);
    // A library without a load entry of its own counts as loaded. If the entry returns false, the
    // record is removed under the lock again, by key.
    if (PDLLMAIN entry = own_load_entry(library);
        entry && !entry(reinterpret_cast<HANDLE>(module), DLL_PROCESS_ATTACH, nullptr)) {
        lock.lock();
        m.loaded.erase(handle);
        ::dlclose(library);
        set_error(ERROR_DLL_INIT_FAILED);
        return nullptr;
    }
    return module;
}

BOOL FreeLibrary(HMODULE module)
{
    // The built-in modules are not counted, so freeing them succeeds any number of times. A null
    // handle is in no record and fails as invalid.
    if (module == program_module || module == coredll_module || module == aygshell_module)
        return TRUE;
    Modules& m = modules();
    std::lock_guard lock(m.mutex);
    auto it = m.loaded.find(reinterpret_cast<uintptr_t>(module));
    if (it == m.loaded.end()) {
        set_error(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The code stays mapped (RTLD_NODELETE): a window procedure of the library may outlive it.
    if (--it->second.references == 0) {
        ::dlclose(it->second.library);
        m.loaded.erase(it);
    }
    return TRUE;
}

FARPROC GetProcAddressW(HMODULE module, LPCWSTR proc_name)
{
    if (!proc_name) {
        set_error(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A pointer value that fits in 16 bits is an ordinal and must not be read as text. Null was
    // refused above, so ordinal 0 can't be asked for.
    if (IS_INTRESOURCE(proc_name))
        return lookup(module, {}, true, WORD(reinterpret_cast<uintptr_t>(proc_name)));
    return lookup(module, to_utf8(text_view(proc_name)), false, 0);
}

FARPROC GetProcAddressA(HMODULE module, LPCSTR proc_name)
{
    if (!proc_name) {
        set_error(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (IS_INTRESOURCE(proc_name))
        return lookup(module, {}, true, WORD(reinterpret_cast<uintptr_t>(proc_name)));
    return lookup(module, proc_name, false, 0);
}
