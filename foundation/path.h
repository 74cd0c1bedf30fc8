// Paths: the path macros and their expansion, the program and special-folder look-ups, and the
// text functions on paths (folder, name, extension, joining, comparison).
#pragma once

#include <string>

// A separator is "\" or "/"; file operations get paths through expand_path, which leaves only "\".

// The full device path of the running program's file.
std::u16string get_app_path();
// The path of a shell special folder by its CSIDL number; empty when the shell does not know it.
std::u16string get_special_folder(int csidl);

// Replaces a path macro at the very start ("%app_path%", "%my_documents%", ...) and turns every
// "/" into "\".
std::u16string expand_macros(const std::u16string& path);
std::u16string expand_path(const std::u16string& path);

// Drops one trailing separator.
std::u16string strip_trailing_slash(const std::u16string& path);
// Expanded, without one trailing separator, lower-cased: the form in which paths are compared.
std::u16string normalize_path(const std::u16string& path);
bool path_equal(const std::u16string& a, const std::u16string& b);
// The path's first units (as many as the folder has) equal the folder by path_equal.
bool path_is_under(const std::u16string& folder, const std::u16string& path);
// Up to and including the last separator; empty when there is none.
std::u16string path_folder(const std::u16string& path);
// After the last separator; the whole path when there is none.
std::u16string path_file_name(const std::u16string& path);
// Position of the last "." with no separator after it, else -1.
int find_extension_dot(const std::u16string& path);
std::u16string path_extension(const std::u16string& path);
std::u16string path_without_extension(const std::u16string& path);
// The parent folder, with its trailing separator, of the path without a trailing separator.
std::u16string path_parent(const std::u16string& path);
// The file name without folder and extension.
std::u16string path_name_only(const std::u16string& path);
std::u16string change_extension(const std::u16string& path, const std::u16string& extension);
// folder + "\" + name (one trailing separator of the folder dropped); the name alone when the
// folder is empty.
std::u16string combine_path(const std::u16string& folder, const std::u16string& name);
// The expanded path up to and including its first separator; empty when it has none.
std::u16string path_root(const std::u16string& path);
std::u16string append_char(const std::u16string& text, char16_t unit);
