// Path macros and their expansion, the program and special-folder look-ups, and path texts.
#include "foundation/path.h"

#include <algorithm>
#include <vector>

#include "foundation/fatal_error.h"
#include "foundation/text.h"
#include "win/kernel.h"
#include "win/shell.h"

namespace {

// Expands a macro at the start of a path, turns slashes into backslashes, and takes paths apart as
// plain text without asking whether the file exists. Equality runs through normalize_path, so both
// sides are expanded, stripped of one trailing separator and lower-cased before they are compared.
// The cutting functions rest on last_separator and find_extension_dot and accept both separators,
// so they also work on text that was not expanded. The values behind the program macros are
// computed on first use and kept for the life of the process, while special folders are asked of
// the shell at each expansion.
constexpr DWORD path_buffer_size = 1024;

bool is_separator(char16_t unit)
{
    return unit == u'\\' || unit == u'/';
}

std::size_t last_separator(const std::u16string& path)
{
    auto back = path.find_last_of(u'\\');
    auto slash = path.find_last_of(u'/');
    // npos is the largest size value, so std::max would pick it whenever one kind of separator is
    // absent; these two returns prevent that. In "a\b/c" the positions are 1 and 3, and 3 is
    // returned. With neither kind present the result is npos.
    if (back == std::u16string::npos)
        return slash;
    if (slash == std::u16string::npos)
        return back;
    return std::max(back, slash);
}

// The three program values, taken once per process when a program macro is first expanded (not
// at every first expansion, so that the log, which opens its file through expand_path, can report
// a fatal error raised while they are being computed).
struct ProgramValues {
    std::u16string full_name;
    std::u16string folder;
    std::u16string name;
};

const ProgramValues& program_values()
{
    static const ProgramValues values = [] {
        ProgramValues v;
        v.full_name = get_app_path();
        // The folder loses its separator because text after the macro brings its own: for
        // "\App\run.exe" the folder is "\App", and "%app_path%/skin" becomes "\App\skin".
        v.folder = strip_trailing_slash(path_folder(v.full_name));
        v.name = path_file_name(v.full_name);
        return v;
    }();
    return values;
}

enum class MacroKind { full_name, folder, name, special };

struct Macro {
    const char16_t* text;
    MacroKind kind;
    // Read for MacroKind::special alone; the other rows carry 0.
    int csidl;
};

// The first row that matches wins. Each text has "%" only at its two ends, so none is the
// beginning of another and the order of rows does not matter.
constexpr Macro macros[] = {
    { u"%app_full_name%", MacroKind::full_name, 0 },
    { u"%app_path%", MacroKind::folder, 0 },
    { u"%app_name%", MacroKind::name, 0 },
    { u"%my_documents%", MacroKind::special, CSIDL_PERSONAL },
    { u"%windows%", MacroKind::special, CSIDL_WINDOWS },
    { u"%startup%", MacroKind::special, CSIDL_STARTUP },
    { u"%favorites%", MacroKind::special, CSIDL_FAVORITES },
    { u"%programs%", MacroKind::special, CSIDL_PROGRAMS },
    { u"%start_menu%", MacroKind::special, CSIDL_STARTMENU },
    { u"%appdata%", MacroKind::special, CSIDL_APPDATA },
    { u"%program_files%", MacroKind::special, CSIDL_PROGRAM_FILES },
};

} // namespace

std::u16string get_app_path()
{
    std::vector<char16_t> buffer(path_buffer_size, 0);
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), path_buffer_size);
    // A length that fills the whole buffer means the name was cut off, so the longest path
    // accepted is 1023 units.
    if (length >= path_buffer_size)
        fatal_error(u"get_app_path()", u"path is more then MAX_PATH long");
    return std::u16string(buffer.data(), length);
}

std::u16string get_special_folder(int csidl)
{
    LPITEMIDLIST items = nullptr;
    if (SHGetSpecialFolderLocation(nullptr, csidl, &items) != S_OK || !items) {
        // The shell allocates the item list and the caller must free it, so it is released on the
        // failure path too, if one was handed out.
        if (items)
            CoTaskMemFree(items);
        return {};
    }
    std::vector<char16_t> buffer(path_buffer_size, 0);
    BOOL found = SHGetPathFromIDListW(items, buffer.data());
    CoTaskMemFree(items);
    if (!found)
        return {};
    // Forces a terminator into the last unit, because the string constructor below scans for a
    // zero and must stop inside the buffer.
    buffer[path_buffer_size - 1] = 0;
    return std::u16string(buffer.data());
}

std::u16string expand_macros(const std::u16string& path)
{
    std::u16string result;
    std::size_t rest = 0;
    for (const auto& macro : macros) {
        std::u16string text(macro.text);
        if (!starts_with(path, text))
            continue;
        switch (macro.kind) {
        case MacroKind::full_name:
            result = program_values().full_name;
            break;
        case MacroKind::folder:
            result = program_values().folder;
            break;
        case MacroKind::name:
            result = program_values().name;
            break;
        case MacroKind::special:
            // An unknown folder gives an empty text here, so the macro disappears and what follows
            // it stands alone.
            result = get_special_folder(macro.csidl);
            break;
        }
        // Marks where the text after the macro starts; it stays 0 without a macro, so the whole
        // path is copied. With the program name "run.exe", "%app_name%/a" gives rest 10 and the
        // result "run.exe\a". The loop below converts slashes in the copied part alone, not in the
        // substituted value.
        rest = text.size();
        break;
    }
    result.reserve(result.size() + path.size() - rest);
    for (std::size_t i = rest; i < path.size(); ++i)
        result.push_back(path[i] == u'/' ? u'\\' : path[i]);
    return result;
}

std::u16string expand_path(const std::u16string& path)
{
    return expand_macros(path);
}

std::u16string strip_trailing_slash(const std::u16string& path)
{
    // A path that is a lone separator becomes empty.
    if (!path.empty() && is_separator(path.back()))
        return path.substr(0, path.size() - 1);
    return path;
}

std::u16string normalize_path(const std::u16string& path)
{
    // Expansion comes first because the substituted folder may have capitals or a trailing
    // separator of its own, which the two later steps must still see.
    return to_lower(strip_trailing_slash(expand_macros(path)));
}

bool path_equal(const std::u16string& a, const std::u16string& b)
{
    return normalize_path(a) == normalize_path(b);
}

bool path_is_under(const std::u16string& folder, const std::u16string& path)
{
    if (path.size() < folder.size())
        return false;
    return path_equal(path.substr(0, folder.size()), folder);
}

std::u16string path_folder(const std::u16string& path)
{
    auto position = last_separator(path);
    if (position == std::u16string::npos)
        return {};
    return path.substr(0, position + 1);
}

std::u16string path_file_name(const std::u16string& path)
{
    auto position = last_separator(path);
    if (position == std::u16string::npos)
        return path;
    return path.substr(position + 1);
}

int find_extension_dot(const std::u16string& path)
{
    auto dot = path.find_last_of(u'.');
    if (dot == std::u16string::npos)
        return -1;
    auto separator = last_separator(path);
    // A dot before the last separator belongs to a folder: in "v1.2\readme" the dot is at 2 and
    // the separator at 4, so there is no extension. A leading dot does count, so ".cfg" gives 0
    // and its name without extension is empty.
    if (separator != std::u16string::npos && separator > dot)
        return -1;
    return static_cast<int>(dot);
}

std::u16string path_extension(const std::u16string& path)
{
    int dot = find_extension_dot(path);
    if (dot < 0)
        return {};
    return path.substr(static_cast<std::size_t>(dot) + 1);
}

std::u16string path_without_extension(const std::u16string& path)
{
    int dot = find_extension_dot(path);
    if (dot < 0)
        return path;
    return path.substr(0, static_cast<std::size_t>(dot));
}

std::u16string path_parent(const std::u16string& path)
{
    // Without the strip, "\a\b\" would be returned unchanged, since path_folder cuts after the
    // last separator; stripped first, it gives "\a\".
    return path_folder(strip_trailing_slash(path));
}

std::u16string path_name_only(const std::u16string& path)
{
    return path_without_extension(path_file_name(path));
}

std::u16string change_extension(const std::u16string& path, const std::u16string& extension)
{
    // The extension is passed without its dot. A path that has none gains one: "skin" with "ini"
    // gives "skin.ini".
    return path_without_extension(path) + u"." + extension;
}

std::u16string combine_path(const std::u16string& folder, const std::u16string& name)
{
    if (folder.empty())
        return name;
    // The root folder "\" is stripped to nothing and gets its separator back from the join, so "\"
    // and "a" give "\a".
    return strip_trailing_slash(folder) + u"\\" + name;
}

std::u16string path_root(const std::u16string& path)
{
    std::u16string expanded = expand_path(path);
    auto position = expanded.find_first_of(u"\\/");
    if (position == std::u16string::npos)
        return {};
    return expanded.substr(0, position + 1);
}

std::u16string append_char(const std::u16string& text, char16_t unit)
{
    std::u16string result(text);
    result.push_back(unit);
    return result;
}
