// FreeType and fontconfig, opened with dlopen when the first font is made, so that a process that
// draws no text never loads them. The functions the platform calls are bound into tables and reached by
// their own names: a file includes this header in place of the libraries' headers and calls them as
// before. While a library cannot be opened, its initialiser fails (FT_Init_FreeType answers an error,
// FcInit false) and nothing else of it is reached.
#pragma once

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

// Every FreeType function the platform calls.
#define WAVORIUM_FREETYPE_FUNCTIONS(F)                                                                       \
    F(FT_Done_Face)                                                                                          \
    F(FT_Get_Sfnt_Table)                                                                                     \
    F(FT_Init_FreeType)                                                                                      \
    F(FT_Load_Char)                                                                                          \
    F(FT_New_Face)                                                                                           \
    F(FT_Outline_Embolden)                                                                                   \
    F(FT_Render_Glyph)                                                                                       \
    F(FT_Set_Char_Size)                                                                                      \
    F(FT_Set_Transform)

// Every fontconfig function the platform calls.
#define WAVORIUM_FONTCONFIG_FUNCTIONS(F)                                                                     \
    F(FcConfigSubstitute)                                                                                    \
    F(FcDefaultSubstitute)                                                                                   \
    F(FcFini)                                                                                                \
    F(FcFontMatch)                                                                                           \
    F(FcInit)                                                                                                \
    F(FcPatternAddBool)                                                                                      \
    F(FcPatternAddInteger)                                                                                   \
    F(FcPatternAddString)                                                                                    \
    F(FcPatternCreate)                                                                                       \
    F(FcPatternDestroy)                                                                                      \
    F(FcPatternGetInteger)                                                                                   \
    F(FcPatternGetString)

namespace platform::host {

struct FreeTypeFunctions {
#define WAVORIUM_FONT_MEMBER(name) decltype(&::name) name = nullptr;
    WAVORIUM_FREETYPE_FUNCTIONS(WAVORIUM_FONT_MEMBER)
};

struct FontconfigFunctions {
    WAVORIUM_FONTCONFIG_FUNCTIONS(WAVORIUM_FONT_MEMBER)
#undef WAVORIUM_FONT_MEMBER
};

// The tables, each library opened at the first call.
const FreeTypeFunctions& freetype();
const FontconfigFunctions& fontconfig();

} // namespace platform::host

// The names, for the files that call the libraries (the loader itself binds the tables under them).
#ifndef WAVORIUM_FONT_TABLES_ONLY
#define FT_Done_Face ::platform::host::freetype().FT_Done_Face
#define FT_Get_Sfnt_Table ::platform::host::freetype().FT_Get_Sfnt_Table
#define FT_Init_FreeType ::platform::host::freetype().FT_Init_FreeType
#define FT_Load_Char ::platform::host::freetype().FT_Load_Char
#define FT_New_Face ::platform::host::freetype().FT_New_Face
#define FT_Outline_Embolden ::platform::host::freetype().FT_Outline_Embolden
#define FT_Render_Glyph ::platform::host::freetype().FT_Render_Glyph
#define FT_Set_Char_Size ::platform::host::freetype().FT_Set_Char_Size
#define FT_Set_Transform ::platform::host::freetype().FT_Set_Transform
#define FcConfigSubstitute ::platform::host::fontconfig().FcConfigSubstitute
#define FcDefaultSubstitute ::platform::host::fontconfig().FcDefaultSubstitute
#define FcFini ::platform::host::fontconfig().FcFini
#define FcFontMatch ::platform::host::fontconfig().FcFontMatch
#define FcInit ::platform::host::fontconfig().FcInit
#define FcPatternAddBool ::platform::host::fontconfig().FcPatternAddBool
#define FcPatternAddInteger ::platform::host::fontconfig().FcPatternAddInteger
#define FcPatternAddString ::platform::host::fontconfig().FcPatternAddString
#define FcPatternCreate ::platform::host::fontconfig().FcPatternCreate
#define FcPatternDestroy ::platform::host::fontconfig().FcPatternDestroy
#define FcPatternGetInteger ::platform::host::fontconfig().FcPatternGetInteger
#define FcPatternGetString ::platform::host::fontconfig().FcPatternGetString
#endif
