// libpng, opened with dlopen when the first PNG is written, so that a process that takes no
// screenshot never loads it. The functions the platform calls are bound into a table and reached by
// their own names: a file includes this header in place of <png.h> and calls them as before (a macro
// of libpng's that calls one counts: png_jmpbuf). While libpng cannot be opened, making a write
// structure answers null, destroying one does nothing, and nothing else is reached.
#pragma once

#include <png.h>

// Every libpng function the platform calls.
#define WAVORIUM_PNG_FUNCTIONS(F)                                                                            \
    F(png_create_info_struct)                                                                                \
    F(png_create_write_struct)                                                                               \
    F(png_destroy_write_struct)                                                                              \
    F(png_init_io)                                                                                           \
    F(png_set_IHDR)                                                                                          \
    F(png_set_longjmp_fn)                                                                                    \
    F(png_write_end)                                                                                         \
    F(png_write_info)                                                                                        \
    F(png_write_row)

namespace platform::host {

struct PngFunctions {
#define WAVORIUM_PNG_MEMBER(name) decltype(&::name) name = nullptr;
    WAVORIUM_PNG_FUNCTIONS(WAVORIUM_PNG_MEMBER)
#undef WAVORIUM_PNG_MEMBER
};

// The table, libpng opened at the first call.
const PngFunctions& libpng();

} // namespace platform::host

// The names, for the files that call libpng (the loader itself binds the table under them).
#ifndef WAVORIUM_PNG_TABLE_ONLY
#define png_create_info_struct ::platform::host::libpng().png_create_info_struct
#define png_create_write_struct ::platform::host::libpng().png_create_write_struct
#define png_destroy_write_struct ::platform::host::libpng().png_destroy_write_struct
#define png_init_io ::platform::host::libpng().png_init_io
#define png_set_IHDR ::platform::host::libpng().png_set_IHDR
#define png_set_longjmp_fn ::platform::host::libpng().png_set_longjmp_fn
#define png_write_end ::platform::host::libpng().png_write_end
#define png_write_info ::platform::host::libpng().png_write_info
#define png_write_row ::platform::host::libpng().png_write_row
#endif
