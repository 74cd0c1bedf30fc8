// Find handles: the entries of a folder that match a pattern, in name order.
#include "core/device.h"
#include "core/host_text.h"
#include "files/file_object.h"
#include "files/host_error.h"
#include "win/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

namespace platform {

namespace {

class FindObject : public KernelObject {
public:
    KernelType type() const override { return KernelType::find; }
    // All matches are gathered by FindFirstFileW, so FindNextFileW only walks this list and later
    // changes in the folder don't show. next is the index of the entry to hand out next.
    std::vector<WIN32_FIND_DATAW> entries;
    size_t next = 0;
};

// '*' matches any run of units, '?' any one unit; letters without regard to case.
bool matches(std::u16string_view pattern, std::u16string_view name)
{
    // star is the place of the last '*' and resume the first unit of the name that it doesn't
    // cover yet. On a mismatch the star takes one unit more and matching restarts behind it. For
    // "a*c" and "abcac", the first 'c' leaves "ac" over, so the star grows until the last 'c' ends
    // both texts. Only the last star needs remembering, so there is no recursion.
    size_t p = 0, n = 0, star = std::u16string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || fold_case(pattern[p]) == fold_case(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            resume = n;
        } else if (star != std::u16string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    // The name is used up; what remains of the pattern may only be stars, which match nothing as
    // well.
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

// As the device does, a pattern ending in ".*" also matches names without an extension.
bool matches_name(std::u16string_view pattern, std::u16string_view name)
{
    if (matches(pattern, name))
        return true;
    // "*.*" is tried again as "*", so it finds "README"; "read.*" becomes "read" and does not.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == u".*"
        && name.find(u'.') == std::u16string_view::npos)
        return matches(pattern.substr(0, pattern.size() - 2), name);
    return false;
}

bool has_wildcards(std::u16string_view text)
{
    return text.find_first_of(u"*?") != std::u16string_view::npos;
}

// Host names that are not UTF-8 have no device name and are not listed.
bool is_utf8(std::string_view name)
{
    // Bytes that don't survive the way to UTF-16 and back unchanged are not valid UTF-8. Listing
    // such a name would give the program one that leads to no file.
    return to_utf8(from_utf8(name)) == name;
}

// A folder's entry as listed: folders and regular files; a symbolic link, live or dangling, is an
// empty file of its own and is never followed. FIFOs, sockets and devices are left out.
bool stat_listed(const std::string& host, struct stat& st)
{
    if (::lstat(host.c_str(), &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode)) {
        // The link is recast as a regular file with its own permission bits, so that attributes_of
        // and the size code need no case for links.
        st.st_mode = S_IFREG | (st.st_mode & 0777);
        st.st_size = 0;
        return true;
    }
    return S_ISDIR(st.st_mode) || S_ISREG(st.st_mode);
}

// A symbolic link inside the device (the device root and the storage cards' host folders may be
// links of the host's set-up).
bool is_link_in_device(const std::string& host)
{
    struct stat st;
    if (::lstat(host.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || host == device_root())
        return false;
    // A card's host folder may be a link too and must still be entered, so it is excluded by its
    // exact host path.
    for (const StorageCardMount& mount : device_settings().storage_cards)
        if (mount.host_folder == host)
            return false;
    return true;
}

bool fill_entry(const std::string& host, std::u16string_view name, WIN32_FIND_DATAW& data, DWORD extra,
    bool listing = false)
{
    // The longest name accepted has MAX_PATH - 1 units, which leaves room for the terminating zero
    // that the memset below provides.
    if (name.size() >= MAX_PATH)
        return false;
    struct stat st;
    // A listing doesn't follow links. Without it stat_entry does, which a storage card needs when
    // its host folder is a link: the card must show as a folder.
    if (!(listing ? stat_listed(host, st) : stat_entry(host, st)))
        return false;
    std::memset(&data, 0, sizeof data);
    data.dwFileAttributes = attributes_of(st) | extra;
    data.ftCreationTime = creation_time_of(host, st);
    data.ftLastAccessTime = file_time_of(st.st_atim);
    data.ftLastWriteTime = file_time_of(st.st_mtim);
    uint64_t size = S_ISDIR(st.st_mode) ? 0 : uint64_t(st.st_size);
    data.nFileSizeHigh = DWORD(size >> 32);
    data.nFileSizeLow = DWORD(size & 0xFFFFFFFFu);
    std::memcpy(data.cFileName, name.data(), name.size() * sizeof(char16_t));
    return true;
}

// The order for std::sort, so it must be strict: equal names give false. A name that is the start
// of another comes first, since its terminator is the smaller unit.
bool less_by_name(const WIN32_FIND_DATAW& a, const WIN32_FIND_DATAW& b)
{
    for (size_t i = 0;; ++i) {
        char16_t x = fold_case(a.cFileName[i]), y = fold_case(b.cFileName[i]);
        if (x != y)
            return x < y;
        if (x == 0)
            break;
    }
    // Names that differ in letter case only (possible on a host folder): a stable order still.
    for (size_t i = 0;; ++i) {
        if (a.cFileName[i] != b.cFileName[i])
            return a.cFileName[i] < b.cFileName[i];
        if (a.cFileName[i] == 0)
            return false;
    }
}

HANDLE fail(DWORD error)
{
    set_error(error);
    return INVALID_HANDLE_VALUE;
}

} // namespace

} // namespace platform

using namespace platform;

HANDLE FindFirstFileW(LPCWSTR file_name, LPWIN32_FIND_DATAW find_data)
{
    if (!file_name || !find_data)
        return fail(ERROR_INVALID_PARAMETER);
    std::u16string_view path = text_view(file_name);
    size_t slash = path.find_last_of(u"\\/");
    // The folder keeps its closing separator: "\Docs\*.txt" splits into "\Docs\" and "*.txt". A
    // name without a separator has an empty folder, which is read as the root below.
    std::u16string_view folder
        = slash == std::u16string_view::npos ? std::u16string_view() : path.substr(0, slash + 1);
    std::u16string_view pattern = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
    if (pattern.empty())
        return fail(ERROR_FILE_NOT_FOUND);
    auto find = std::make_shared<FindObject>();
    if (!has_wildcards(pattern)) {
        std::string host;
        if (DWORD r = resolve_device_path(path, host, PathUse::existing); r != ERROR_SUCCESS)
            return fail(r);
        if (pattern == u"." || pattern == u"..")
            return fail(ERROR_FILE_NOT_FOUND);
        // The name comes from the resolved host path and not from the caller's text.
        std::u16string name = from_utf8(host.substr(host.find_last_of('/') + 1));
        bool card = false;
        // A card's host folder may have quite another name than the device shows, so the device's
        // name replaces it, without its first character.
        for (const StorageCardMount& mount : device_settings().storage_cards) {
            if (mount.host_folder == host) {
                name = mount.device_folder.substr(1);
                card = true;
            }
        }
        WIN32_FIND_DATAW entry;
        if (!fill_entry(host, name, entry, card ? FILE_ATTRIBUTE_TEMPORARY : 0, !card))
            return fail(ERROR_FILE_NOT_FOUND);
        find->entries.push_back(entry);
    } else {
        for (char16_t c : pattern)
            if (c < 0x20 || c == u':' || c == u'"' || c == u'<' || c == u'>' || c == u'|')
                return fail(ERROR_INVALID_NAME);
        std::string host;
        if (DWORD r = resolve_device_path(folder.empty() ? u"\\" : folder, host, PathUse::existing);
            r != ERROR_SUCCESS)
            return fail(r);
        if (is_link_in_device(host)) // listed as a file: never entered
            return fail(ERROR_PATH_NOT_FOUND);
        DIR* dir = ::opendir(host.c_str());
        if (!dir)
            return fail(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : error_from_errno(errno));
        // readdir returns null both at the end and on an error, and only errno tells which, so it
        // has to be 0 before the call.
        errno = 0;
        while (dirent* e = ::readdir(dir)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0 || !is_utf8(e->d_name))
                continue;
            std::u16string name = from_utf8(e->d_name);
            if (!is_valid_name(name) || !matches_name(pattern, name))
                continue;
            WIN32_FIND_DATAW entry;
            // An entry that vanished since readdir, or is of a kind not listed, is left out
            // without failing the search.
            if (fill_entry(host + "/" + e->d_name, name, entry, 0, true))
                find->entries.push_back(entry);
            // The stat calls in fill_entry may leave errno set, which would look like a failed
            // readdir after the last entry.
            errno = 0;
        }
        // Kept before closedir, which may change errno.
        const int read_error = errno;
        ::closedir(dir);
        if (read_error != 0) // the folder went away while it was read
            return fail(read_error == ENOENT ? ERROR_PATH_NOT_FOUND : error_from_errno(read_error));
        // The cards' folders are not read as part of the root's own entries, so they are added
        // here.
        if (host == device_root()) {
            for (const StorageCardMount& mount : device_settings().storage_cards) {
                std::u16string name = mount.device_folder.substr(1);
                // A real entry of the root with the card's name wins, so no name is listed twice.
                // Looking through the matches is enough: the same name passes the same pattern.
                bool shadowed = std::any_of(find->entries.begin(), find->entries.end(),
                    [&](const WIN32_FIND_DATAW& d) { return equal_no_case(text_view(d.cFileName), name); });
                WIN32_FIND_DATAW entry;
                if (!shadowed && matches_name(pattern, name)
                    && fill_entry(mount.host_folder, name, entry, FILE_ATTRIBUTE_TEMPORARY))
                    find->entries.push_back(entry);
            }
        }
        // readdir promises no order. Sorting comes after the cards are added so that they fall
        // into place among the others.
        std::sort(find->entries.begin(), find->entries.end(), less_by_name);
    }
    if (find->entries.empty())
        return fail(ERROR_FILE_NOT_FOUND);
    *find_data = find->entries[0];
    // Entry 0 has just been handed out. An empty list never becomes a handle, so a search without
    // matches has nothing to close.
    find->next = 1;
    set_error(ERROR_SUCCESS);
    return kernel_insert(find);
}

BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW find_data)
{
    auto object = kernel_get<FindObject>(find, KernelType::find);
    if (!object)
        return FALSE;
    if (!find_data) {
        set_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The index stays at the end, so further calls keep giving the same answer.
    if (object->next >= object->entries.size()) {
        set_error(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *find_data = object->entries[object->next++];
    return TRUE;
}

BOOL FindClose(HANDLE find)
{
    // The type is checked first, so a handle of another kind, such as a file, is not closed by
    // this call.
    if (!kernel_lookup(find, KernelType::find))
        return FALSE;
    return kernel_remove(find) ? TRUE : FALSE;
}
