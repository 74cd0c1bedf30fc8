// Opens SDL and binds the platform's table of its functions.
#define WAVORIUM_SDL_TABLE_ONLY
#include "host/sdl_library.h"

#include <dlfcn.h>
#include <string>

namespace platform::host {

namespace {

constexpr const char* library_name = "libSDL2-2.0.so.0";

// Why SDL could not be opened: what SDL_GetError answers then.
std::string& load_error()
{
    static std::string text;
    return text;
}

// What the entry points do while SDL cannot be opened: initialising fails, quitting does nothing.
int refuse_init(Uint32)
{
    return -1;
}
const char* tell_load_error()
{
    return load_error().c_str();
}
SDL_bool ignore_hint(const char*, const char*)
{
    return SDL_FALSE;
}
void quit_nothing() { }
void quit_no_subsystem(Uint32) { }

SdlFunctions failed(const std::string& why)
{
    load_error() = why;
    SdlFunctions table;
    table.SDL_InitSubSystem = refuse_init;
    table.SDL_GetError = tell_load_error;
    table.SDL_SetHint = ignore_hint;
    table.SDL_Quit = quit_nothing;
    table.SDL_QuitSubSystem = quit_no_subsystem;
    return table;
}

SdlFunctions open_sdl()
{
    // Never closed: SDL's threads and the display connection live as long as the process.
    void* handle = dlopen(library_name, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        return failed(why ? why : library_name);
    }
    SdlFunctions table;
    std::string missing;
#define WAVORIUM_SDL_BIND(name)                                                                              \
    table.name = reinterpret_cast<decltype(table.name)>(dlsym(handle, #name));                               \
    if (!table.name)                                                                                         \
        missing += std::string(missing.empty() ? "" : ", ") + #name;
    WAVORIUM_SDL_FUNCTIONS(WAVORIUM_SDL_BIND)
#undef WAVORIUM_SDL_BIND
    if (!missing.empty())
        return failed(std::string(library_name) + " lacks " + missing);
    return table;
}

} // namespace

const SdlFunctions& sdl()
{
    static const SdlFunctions table = open_sdl();
    return table;
}

} // namespace platform::host
