// Opens FreeType and fontconfig and binds the platform's tables of their functions.
#define WAVORIUM_FONT_TABLES_ONLY
#include "host/font_library.h"

#include <dlfcn.h>

namespace platform::host {

namespace {

// What the initialisers do while their library cannot be opened: fail, so that no face is made.
FT_Error refuse_freetype(FT_Library* library)
{
    *library = nullptr;
    return FT_Err_Cannot_Open_Resource;
}
FcBool refuse_fontconfig()
{
    return FcFalse;
}

// The libraries are never closed: faces and fontconfig's state live as long as the process.
#define WAVORIUM_FONT_BIND(name)                                                                             \
    table.name = reinterpret_cast<decltype(table.name)>(dlsym(handle, #name));                               \
    whole = whole && table.name;

FreeTypeFunctions open_freetype()
{
    FreeTypeFunctions table;
    bool whole = false;
    if (void* handle = dlopen("libfreetype.so.6", RTLD_NOW | RTLD_LOCAL)) {
        whole = true;
        WAVORIUM_FREETYPE_FUNCTIONS(WAVORIUM_FONT_BIND)
    }
    if (!whole) {
        table = FreeTypeFunctions();
        table.FT_Init_FreeType = refuse_freetype;
    }
    return table;
}

FontconfigFunctions open_fontconfig()
{
    FontconfigFunctions table;
    bool whole = false;
    if (void* handle = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL)) {
        whole = true;
        WAVORIUM_FONTCONFIG_FUNCTIONS(WAVORIUM_FONT_BIND)
    }
    if (!whole) {
        table = FontconfigFunctions();
        table.FcInit = refuse_fontconfig;
    }
    return table;
}

#undef WAVORIUM_FONT_BIND

} // namespace

const FreeTypeFunctions& freetype()
{
    static const FreeTypeFunctions table = open_freetype();
    return table;
}

const FontconfigFunctions& fontconfig()
{
    static const FontconfigFunctions table = open_fontconfig();
    return table;
}

} // namespace platform::host
