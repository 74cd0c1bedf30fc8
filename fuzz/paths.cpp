// Fuzz target: macro expansion and the text functions on paths over arbitrary UTF-16 text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/path.h"

#include "fuzz_device.h"

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A device of its own (removed at exit), so that the shell's special folders can be asked.
    fuzz_support::device();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An odd last byte is dropped: 5 bytes make 2 units.
    std::u16string path(size / 2, u'\0');
    if (!path.empty())
        std::memcpy(path.data(), data, path.size() * 2);

    std::u16string expanded = expand_path(path);
    check(expanded.find(u'/') == std::u16string::npos);
    // Called on its own, macro expansion must agree with expand_path on the same text.
    check(expand_macros(path) == expanded);

    // The two parts must join to the original with nothing added, so a separator between them has
    // to belong to one of the parts.
    check(path_folder(path) + path_file_name(path) == path);
    int dot = find_extension_dot(path);
    // -1 stands for no extension; any other result must index a unit of the path.
    check(dot >= -1 && dot < static_cast<int>(path.size()) + 0);
    // For a.mp3 the dot is at 1, and a, the dot and mp3 must rebuild the path. Without a dot the
    // whole path is the name and the extension is empty.
    if (dot >= 0)
        check(path_without_extension(path) + u"." + path_extension(path) == path);
    else
        check(path_without_extension(path) == path && path_extension(path).empty());
    std::u16string stripped = strip_trailing_slash(path);
    // At most one unit may go, even when several slashes end the path.
    check(stripped.size() == path.size() || stripped.size() + 1 == path.size());
    std::u16string parent = path_parent(path);
    check(parent.size() <= path.size());
    path_name_only(path);
    change_extension(path, u"mp3");

    // With an odd count the name gets the extra unit: 5 units split into 2 and 3.
    std::size_t half = path.size() / 2;
    std::u16string folder = path.substr(0, half);
    std::u16string name = path.substr(half);
    std::u16string combined = combine_path(folder, name);
    // The one extra unit allows for a separator put between the parts; an empty folder must give
    // the name back unchanged.
    check(folder.empty() ? combined == name : combined.size() <= folder.size() + 1 + name.size());
    check(path_equal(path, path));
    path_is_under(folder, path);
    std::u16string root = path_root(path);
    check(root.empty() || root.back() == u'\\');
    normalize_path(path);
    append_char(path, u'x');
    return 0;
}
