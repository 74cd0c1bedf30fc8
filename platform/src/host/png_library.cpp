// Opens libpng and binds the platform's table of its functions.
#define WAVORIUM_PNG_TABLE_ONLY
#include "host/png_library.h"

#include <dlfcn.h>

namespace platform::host {

namespace {

// What the entry points do while libpng cannot be opened: no write structure is made.
png_structp refuse_write_struct(png_const_charp, png_voidp, png_error_ptr, png_error_ptr)
{
    return nullptr;
}
void destroy_nothing(png_structpp, png_infopp) { }

PngFunctions open_png()
{
    // Never closed: a write may be under way on another thread when the process ends.
    PngFunctions table;
    bool whole = false;
    if (void* handle = dlopen("libpng16.so.16", RTLD_NOW | RTLD_LOCAL)) {
        whole = true;
#define WAVORIUM_PNG_BIND(name)                                                                              \
    table.name = reinterpret_cast<decltype(table.name)>(dlsym(handle, #name));                               \
    whole = whole && table.name;
        WAVORIUM_PNG_FUNCTIONS(WAVORIUM_PNG_BIND)
#undef WAVORIUM_PNG_BIND
    }
    if (!whole) {
        table = PngFunctions();
        table.png_create_write_struct = refuse_write_struct;
        table.png_destroy_write_struct = destroy_nothing;
    }
    return table;
}

} // namespace

const PngFunctions& libpng()
{
    static const PngFunctions table = open_png();
    return table;
}

} // namespace platform::host
