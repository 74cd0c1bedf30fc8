// The device's package installer: copies a product's files into the device and calls the
// product's setup library around installing and removing them.
//
//     installer install FOLDER          FOLDER is a host folder holding a package (package.txt)
//     installer uninstall "PROVIDER PRODUCT"
//
// It runs on the device WAVORIUM_DEVICE names and shows no window. An install checks the whole
// package description before it changes anything, writes every file under a temporary name
// beside its target and renames them over their targets only once all are written, so a failure
// leaves the previous install whole. What it installed is kept in "\Windows\PROVIDER PRODUCT.installed"
// (the list an uninstall removes); "InstlDir" under HKEY_LOCAL_MACHINE\Software\Apps\PROVIDER PRODUCT
// names the install folder. Exit status 0 on success, else non-zero with the reason on standard
// error.
#include "core/device.h"
#include "core/host_text.h"
#include "shell/special_folders.h"
#include "win/kernel.h"
#include "win/registry.h"
#include "win/setup.h"
#include "win/shell.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

// The suffix of a file written beside its target before it replaces it.
const char16_t temporary_suffix[] = u".~new";

// Exit statuses.
constexpr int exit_failed = 1; // something went wrong while changing the device
constexpr int exit_refused = 2; // refused before any change
// Returned for a malformed command line, and by uninstall for a product name that could not be a
// file name.
constexpr int exit_usage = 64;

// A value of package.txt together with the line it came from, so a later check can still name that
// line. A number of 0 means no usable value was stored, which read_package tests before it looks
// at the value.
struct Line {
    int number = 0;
    std::u16string value;
};

// What read_package gathers from package.txt. The rest of the install relies on its file and setup
// paths being normalised to "\" and checked, which holds only when read_package returned true.
struct Package {
    std::string host_folder;
    Line provider, product, folder, setup;
    std::vector<Line> files; // paths under the install folder, "\" separated
    // Stays empty when the folder line is absent or does not expand to a device path; the checks
    // that need a target folder are then skipped.
    std::u16string install_folder; // the device path of the expanded folder
};

// What an install left on the device, as kept in the list file.
struct InstalledList {
    // Required: read_list treats a list without a folder as no install at all.
    std::u16string folder;
    std::u16string setup; // device path of the installed setup library
    std::vector<std::u16string> made; // folders the installs created
    std::vector<std::u16string> files;
};

// Device paths and names are UTF-16, while host paths, messages and the text files are UTF-8. Text
// passes through here on its way out and through from_utf8 on its way in.
std::string narrow(const std::u16string& text)
{
    return to_utf8(text);
}

std::string error_text(int error)
{
    return std::strerror(error);
}

void report(const std::string& text)
{
    std::fprintf(stderr, "installer: %s\n", text.c_str());
}

// The carriage return counts as blank because std::getline leaves it at the end of a line that
// ends in CR LF. Text of blanks alone gives an empty string.
std::string trim(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Splits at either separator and keeps empty parts, which callers use as evidence: "\Windows\a"
// gives "", "Windows", "a", so an empty first part marks a path from the root, and "a//b" shows an
// empty part in the middle. An empty path gives one empty part.
std::vector<std::u16string> split_path(const std::u16string& path)
{
    std::vector<std::u16string> parts;
    std::u16string part;
    for (char16_t unit : path) {
        if (unit == u'\\' || unit == u'/') {
            parts.push_back(part);
            part.clear();
        } else {
            part.push_back(unit);
        }
    }
    parts.push_back(part);
    return parts;
}

// Puts the parts back together with "\" alone, so join(split_path(path)) turns "a/b" into "a\b"
// and changes nothing else.
std::u16string join(const std::vector<std::u16string>& parts)
{
    std::u16string path;
    for (size_t i = 0; i < parts.size(); ++i)
        path += (i ? u"\\" : u"") + parts[i];
    return path;
}

// The form in which names are compared and used as set keys, so that letter case does not matter.
// It works unit by unit and keeps the length, which lets callers use the size of the unfolded text
// as an offset into the folded one.
std::u16string folded(std::u16string_view text)
{
    std::u16string result(text);
    for (auto& unit : result)
        unit = fold_case(unit);
    return result;
}

// Why a path under the install folder is not acceptable; empty when it is.
std::string path_problem(const std::u16string& path)
{
    if (path.empty())
        return "an empty path";
    // Tested before the parts, since a leading separator would otherwise be reported as an empty
    // folder name.
    if (path[0] == u'\\' || path[0] == u'/')
        return "a path from the root, not under the install folder";
    // Refusing "." and ".." part by part is what keeps the joined path under the install folder on
    // the device, and under the package folder on the host.
    for (const auto& part : split_path(path)) {
        if (part == u".." || part == u".")
            return "a path that leaves the install folder (\"" + narrow(part) + "\")";
        if (part.empty())
            return "an empty folder name";
        if (!is_valid_name(part))
            return "a reserved character in \"" + narrow(part) + "\"";
    }
    // The array size counts the terminating zero, hence the - 1: the suffix is 5 units long. The
    // length test comes first so that the subtraction cannot wrap. A product file named
    // "a.txt.~new" would otherwise share its path with the temporary copy of "a.txt".
    if (path.size() >= std::size(temporary_suffix) - 1
        && folded(path.substr(path.size() - (std::size(temporary_suffix) - 1))) == temporary_suffix)
        return "a name ending in the installer's own suffix";
    return {};
}

// The device path of a folder description: a path macro at its start ("%program_files%")
// replaced, "/" turned into "\"; empty when it is not an absolute device path.
std::u16string expand_folder(const std::u16string& folder)
{
    // The macro names are written in lower case because they are compared with folded text.
    static const struct {
        const char16_t* macro;
        int csidl;
    } macros[] = {
        { u"%program_files%", CSIDL_PROGRAM_FILES },
        { u"%windows%", CSIDL_WINDOWS },
        { u"%my_documents%", CSIDL_PERSONAL },
        { u"%appdata%", CSIDL_APPDATA },
    };
    std::u16string path = folder;
    for (const auto& m : macros) {
        std::u16string macro(m.macro);
        if (folded(path.substr(0, macro.size())) == macro) {
            // Nothing is put between the special folder and the rest, so the description supplies
            // its own separator, as in "%program_files%\Product". The loop stops here: one macro
            // is replaced, and only at the start.
            path = special_folder_path(m.csidl) + path.substr(macro.size());
            break;
        }
    }
    // A path from the root begins with a separator, so its first part is empty: "\Apps\X" gives
    // "", "Apps", "X". A path such as "Apps\X" fails this test, and so does one that starts with
    // an unknown macro.
    std::vector<std::u16string> parts = split_path(path);
    if (parts.size() < 2 || !parts[0].empty())
        return {};
    for (size_t i = 1; i < parts.size(); ++i)
        if (!is_valid_name(parts[i]))
            return {};
    return join(parts);
}

// Failure is an empty string rather than an error code, so callers test for empty before they use
// the path. PathUse::create is passed where the last name may not exist yet, the default where
// something is looked up or removed.
std::string host_of(const std::u16string& device_path, PathUse use = PathUse::existing)
{
    std::string host;
    if (resolve_device_path(device_path, host, use) != ERROR_SUCCESS)
        return {};
    return host;
}

// Follows symbolic links, and counts any failure of stat as absent. An empty host path, the
// failure result of host_of, is absent too. The mode is written only when the result is true.
bool host_exists(const std::string& host, mode_t* mode = nullptr)
{
    struct stat st;
    if (host.empty() || ::stat(host.c_str(), &st) != 0)
        return false;
    if (mode)
        *mode = st.st_mode;
    return true;
}

// ---- The package description ----------------------------------------------------------------

bool read_package(const std::string& host_folder, Package& package, std::vector<std::string>& problems)
{
    package.host_folder = host_folder;
    // Problems are collected instead of stopping at the first, so one run reports everything that
    // is wrong with the package. Only an unreadable description ends the check early.
    std::ifstream in(host_folder + "/package.txt", std::ios::binary);
    if (!in) {
        problems.push_back(host_folder + "/package.txt: cannot be read");
        return false;
    }
    std::string text;
    int number = 0;
    std::map<std::u16string, std::pair<int, std::u16string>> seen; // folded path -> line, path
    while (std::getline(in, text)) {
        // Blank and comment lines are counted too, so the number matches what a text editor shows.
        ++number;
        std::string line = trim(text);
        if (line.empty() || line[0] == '#')
            continue;
        // The first "=" divides the line; later ones belong to the value, so "file = a=b.txt"
        // names the file "a=b.txt".
        size_t equals = line.find('=');
        auto problem = [&](const std::string& what) {
            problems.push_back("package.txt line " + std::to_string(number) + ": " + what);
        };
        if (equals == std::string::npos) {
            problem("not a \"key = value\" line");
            continue;
        }
        std::string key = trim(line.substr(0, equals));
        Line value { number, from_utf8(trim(line.substr(equals + 1))) };
        // The place for a key that may appear once; null for "file", which may repeat, and for
        // unknown keys.
        Line* single = key == "provider" ? &package.provider
            : key == "product"           ? &package.product
            : key == "folder"            ? &package.folder
            : key == "setup"             ? &package.setup
                                         : nullptr;
        if (single) {
            // The first line with a value wins. A repeat is reported with both line numbers and
            // does not overwrite it.
            if (single->number)
                problem("a second \"" + key + "\" line (the first is line " + std::to_string(single->number)
                    + ")");
            else if (value.value.empty())
                problem("an empty \"" + key + "\"");
            else
                *single = value;
        } else if (key == "file") {
            package.files.push_back(value);
        } else {
            problem("unknown key \"" + key + "\"");
        }
    }
    auto missing = [&](const Line& line, const char* key) {
        if (!line.number)
            problems.push_back(std::string("package.txt: no \"") + key + "\" line");
    };
    missing(package.provider, "provider");
    missing(package.product, "product");
    missing(package.folder, "folder");
    missing(package.setup, "setup");
    auto line_problem = [&](const Line& line, const std::string& what) {
        problems.push_back("package.txt line " + std::to_string(line.number) + ": " + what);
    };
    // Both names are joined as "PROVIDER PRODUCT", which becomes a file name in \Windows and a
    // registry key name. The test on number keeps a missing line from being reported a second time
    // here.
    for (const Line* name : { &package.provider, &package.product })
        if (name->number && (!is_valid_name(name->value) || name->value.find(u' ') == 0))
            line_problem(*name, "\"" + narrow(name->value) + "\" cannot be part of a file name");
    if (package.folder.number) {
        package.install_folder = expand_folder(package.folder.value);
        if (package.install_folder.empty())
            line_problem(
                package.folder, "\"" + narrow(package.folder.value) + "\" is not a folder of the device");
    }

    // Each file: a path that stays under the install folder, a file of the package, listed once,
    // and not where the device has a folder.
    std::set<std::u16string> folders; // folded folders the files lie in
    // Taken by reference because each accepted path is stored back in its normalised form, which
    // the install later uses for both the package file and the target.
    for (auto& file : package.files) {
        std::u16string path = join(split_path(file.value));
        // Checked before the path is joined to a host folder, so a path with ".." is turned down
        // without a look at the host's files.
        std::string problem = path_problem(path);
        if (!problem.empty()) {
            line_problem(file, problem);
            continue;
        }
        file.value = path;
        std::string host = host_folder + "/" + narrow(path);
        // Only the part after the package folder is changed: a backslash in the host folder's own
        // name is an ordinary character and has to stay.
        std::replace(host.begin() + long(host_folder.size()), host.end(), '\\', '/');
        mode_t mode = 0;
        if (!host_exists(host, &mode) || !S_ISREG(mode)) {
            line_problem(file, "the package has no file " + narrow(path));
            continue;
        }
        auto [it, inserted] = seen.emplace(folded(path), std::make_pair(file.number, path));
        if (!inserted) {
            line_problem(
                file, narrow(path) + " is listed twice (also line " + std::to_string(it->second.first) + ")");
            continue;
        }
        std::vector<std::u16string> parts = split_path(folded(path));
        // Records each folder above the file but not the file itself: "a\b\c.txt" adds "a" and
        // "a\b".
        for (size_t i = 1; i < parts.size(); ++i)
            folders.insert(join(std::vector<std::u16string>(parts.begin(), parts.begin() + long(i))));
        if (!package.install_folder.empty()) {
            // A file cannot be renamed over a folder, so this case is found here, before any
            // change, rather than in the middle of replacing the targets.
            std::string target = host_of(package.install_folder + u"\\" + path);
            if (host_exists(target, &mode) && S_ISDIR(mode))
                line_problem(file, "the device has a folder where " + narrow(path) + " goes");
        }
    }
    // Needs a pass of its own, since the clash may come from a later line: "data" listed as a file
    // and then "data\x.txt", which needs "data" to be a folder.
    for (const auto& [key, entry] : seen)
        if (folders.count(key))
            problems.push_back("package.txt line " + std::to_string(entry.first) + ": " + narrow(entry.second)
                + " is a file and the folder of another file");
    if (package.setup.number) {
        std::u16string path = join(split_path(package.setup.value));
        std::string problem = path_problem(path);
        std::string host = host_folder + "/" + narrow(path);
        std::replace(host.begin() + long(host_folder.size()), host.end(), '\\', '/');
        mode_t mode = 0;
        // The path test decides first, so an unacceptable path is reported as such even when a
        // host file happens to match it. The normalised path is stored only when both tests pass.
        if (!problem.empty())
            line_problem(package.setup, problem);
        else if (!host_exists(host, &mode) || !S_ISREG(mode))
            line_problem(package.setup, "the package has no setup library " + narrow(path));
        else
            package.setup.value = path;
    }
    // Covers everything in the vector, so the caller has to pass an empty one.
    return problems.empty();
}

// Converts only the relative path, so backslashes in the package folder's own name stay. The path
// is expected to have passed read_package.
std::string package_host_file(const Package& package, const std::u16string& path)
{
    std::string relative = narrow(path);
    std::replace(relative.begin(), relative.end(), '\\', '/');
    return package.host_folder + "/" + relative;
}

// ---- Files ----------------------------------------------------------------------------------

// Copies a host file to a new host file (created or truncated) with the source's mode, its data
// on the disk before it returns; false with errno set on any failure (the copy is then removed).
bool copy_host_file(const std::string& from, const std::string& to)
{
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st;
    if (::fstat(in, &st) != 0) {
        // close may change errno, so the cause of the failure is put aside and restored for the
        // caller's message.
        int error = errno;
        ::close(in);
        errno = error;
        return false;
    }
    // The mode given here is narrowed by the process's umask and is ignored when the file already
    // exists; the fchmod below sets the exact permission bits.
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        int error = errno;
        ::close(in);
        errno = error;
        return false;
    }
    bool ok = true;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        // A read of 0 bytes is the end of the file and a success; a negative result is an error.
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        // write may take less than it was given. If 65536 bytes were read and 40000 written, the
        // next turn writes the remaining 25536 from offset 40000.
        for (ssize_t done = 0; ok && done < got;) {
            ssize_t wrote = ::write(out, buffer.data() + done, size_t(got - done));
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0) {
                // A write that returns 0 sets no errno, so one is chosen here to give the caller a
                // reason to print.
                if (wrote == 0)
                    errno = ENOSPC;
                ok = false;
            } else {
                done += wrote;
            }
        }
        if (!ok)
            break;
    }
    // Saved at once, before the calls below can change errno. From here on the first error is the
    // one that is kept.
    int error = ok ? 0 : errno;
    if (ok && ::fchmod(out, st.st_mode & 0777) != 0)
        ok = false, error = errno;
    // The caller renames this copy over the real file. Without the data on the disk first, a power
    // loss after the rename could leave an incomplete file under the final name.
    if (ok && ::fsync(out) != 0)
        ok = false, error = errno;
    // close can report a write error that was held back, so its result counts. It is called
    // whether or not the copy succeeded, and an earlier error keeps precedence.
    if (::close(out) != 0 && ok)
        ok = false, error = errno;
    ::close(in);
    if (!ok) {
        ::unlink(to.c_str());
        // Set last, because close and unlink above may have changed errno.
        errno = error;
    }
    return ok;
}

// Writes text to a host file through a temporary beside it and a rename.
bool write_host_file_whole(const std::string& path, const std::string& text)
{
    // In the same folder as the target, hence on the same file system, which rename needs to
    // replace the target in one step. A reader sees the old text or the new, not a part of it.
    std::string temporary = path + narrow(temporary_suffix);
    int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0)
        return false;
    bool ok = true;
    for (size_t done = 0; ok && done < text.size();) {
        ssize_t wrote = ::write(out, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        ok = wrote > 0;
        done += ok ? size_t(wrote) : 0;
    }
    int error = errno;
    ok = ok && ::fsync(out) == 0;
    error = ok ? 0 : (error ? error : errno);
    if (::close(out) != 0 && ok)
        ok = false, error = errno;
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0)
        ok = false, error = errno;
    if (!ok) {
        ::unlink(temporary.c_str());
        errno = error;
    }
    return ok;
}

// The files under a host folder, as device paths under the given device folder, sorted.
void list_files(const std::string& host, const std::u16string& device, std::vector<std::u16string>& files)
{
    // A folder that is missing or cannot be read simply adds nothing, and so does the empty path
    // host_of returns on failure.
    DIR* dir = ::opendir(host.c_str());
    if (!dir)
        return;
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    ::closedir(dir);
    // readdir gives names in no particular order; sorting makes the printed list repeatable.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        mode_t mode = 0;
        std::string child = host + "/" + name;
        // Passes over an entry that vanished meanwhile or a link that leads nowhere. Folders are
        // entered but not listed themselves, so an empty folder leaves no trace in the result.
        if (!host_exists(child, &mode))
            continue;
        if (S_ISDIR(mode))
            list_files(child, device + u"\\" + from_utf8(name), files);
        else
            files.push_back(device + u"\\" + from_utf8(name));
    }
}

// ---- The list of installed files -------------------------------------------------------------

std::u16string list_device_path(const std::u16string& application)
{
    // The application becomes part of a file name, so it must not hold a separator. read_package
    // checks the provider and product, and uninstall checks the whole name.
    return u"\\Windows\\" + application + u".installed";
}

// Reads what write_list wrote. Values are added to the list passed in, so it should be a fresh
// one. False means no list, or one without a folder; callers take both as "not installed".
bool read_list(const std::u16string& application, InstalledList& list)
{
    std::ifstream in(host_of(list_device_path(application)), std::ios::binary);
    if (!in)
        return false;
    std::string text;
    while (std::getline(in, text)) {
        std::string line = trim(text);
        size_t equals = line.find('=');
        // Comments, blank lines and lines without "=" are passed over, and unknown keys are
        // ignored below, so reading is more lenient than read_package.
        if (line.empty() || line[0] == '#' || equals == std::string::npos)
            continue;
        std::string key = trim(line.substr(0, equals));
        std::u16string value = from_utf8(trim(line.substr(equals + 1)));
        if (key == "folder")
            list.folder = value;
        else if (key == "setup")
            list.setup = value;
        else if (key == "made")
            list.made.push_back(value);
        else if (key == "file")
            list.files.push_back(value);
    }
    return !list.folder.empty();
}

// The format is the "key = value" form read_list understands, with "made" and "file" repeated once
// per path. The first line starts with "#" so that reading skips it.
bool write_list(const std::u16string& application, const InstalledList& list)
{
    std::string text = "# What the installer put on the device for " + narrow(application)
        + "; \"installer uninstall\" removes it.\n";
    text += "folder = " + narrow(list.folder) + "\n";
    text += "setup = " + narrow(list.setup) + "\n";
    for (const auto& folder : list.made)
        text += "made = " + narrow(folder) + "\n";
    for (const auto& file : list.files)
        text += "file = " + narrow(file) + "\n";
    std::string host = host_of(list_device_path(application), PathUse::create);
    return !host.empty() && write_host_file_whole(host, text);
}

// ---- The setup library -----------------------------------------------------------------------

template <typename Entry> Entry bind(HMODULE library, const char* name)
{
    FARPROC address = GetProcAddressA(library, name);
    Entry entry = nullptr;
    // Copies the pointer's bytes to turn the general function pointer into the typed one without a
    // cast between unrelated function types. An entry the library lacks stays null, which load
    // tests for.
    std::memcpy(&entry, &address, sizeof entry);
    return entry;
}

// The setup library, loaded from its own copy in \Temp so that the product's files can change
// under it; the copy goes with the object.
class SetupLibrary {
public:
    // The library is unloaded before its file is removed. The entry pointers below point into it,
    // so they may be called only while this object lives.
    ~SetupLibrary()
    {
        if (m_library)
            FreeLibrary(m_library);
        if (!m_copy.empty())
            ::unlink(m_copy.c_str());
    }

    // Empty, or why the library cannot be used.
    std::string load(const std::string& host_file)
    {
        // The process id keeps the names of two running installers apart; process 1234 uses
        // "\Temp\setup-1234.dll".
        std::u16string device = u"\\Temp\\setup-" + from_utf8(std::to_string(::getpid())) + u".dll";
        m_copy = host_of(device, PathUse::create);
        if (m_copy.empty())
            return "the device has no \\Temp folder";
        if (!copy_host_file(host_file, m_copy)) {
            std::string reason = error_text(errno);
            // Nothing is left for the destructor to remove, as copy_host_file cleans up after its
            // own failure. The reason is taken from errno first, before other calls can change it.
            m_copy.clear();
            return "it cannot be copied into \\Temp (" + reason + ")";
        }
        // If loading fails, m_copy stays set, so the destructor still removes the copy.
        m_library = LoadLibraryW(device.c_str());
        if (!m_library)
            return "it does not load (error " + std::to_string(GetLastError()) + ")";
        install_init = bind<INSTALL_INIT_ENTRY>(m_library, "Install_Init");
        install_exit = bind<INSTALL_EXIT_ENTRY>(m_library, "Install_Exit");
        uninstall_init = bind<UNINSTALL_INIT_ENTRY>(m_library, "Uninstall_Init");
        uninstall_exit = bind<UNINSTALL_EXIT_ENTRY>(m_library, "Uninstall_Exit");
        // All four entries are required whichever command runs. An install therefore refuses a
        // library without the uninstall entries before anything changes, and the message names
        // every missing entry at once.
        std::string lacking;
        for (auto [present, name] : { std::pair { bool(install_init), "Install_Init" },
                 std::pair { bool(install_exit), "Install_Exit" },
                 std::pair { bool(uninstall_init), "Uninstall_Init" },
                 std::pair { bool(uninstall_exit), "Uninstall_Exit" } })
            if (!present)
                lacking += (lacking.empty() ? "" : ", ") + std::string(name);
        if (!lacking.empty())
            return "it lacks the entry " + lacking;
        return {};
    }

    INSTALL_INIT_ENTRY install_init = nullptr;
    INSTALL_EXIT_ENTRY install_exit = nullptr;
    UNINSTALL_INIT_ENTRY uninstall_init = nullptr;
    UNINSTALL_EXIT_ENTRY uninstall_exit = nullptr;

private:
    HMODULE m_library = nullptr;
    std::string m_copy;
};

// ---- Registry --------------------------------------------------------------------------------

std::u16string application_key(const std::u16string& application)
{
    return u"Software\\Apps\\" + application;
}

// Creates the key or opens the one a previous install left, then overwrites the value. The result
// is a registry error code, with ERROR_SUCCESS when both steps worked.
LONG write_install_folder(const std::u16string& application, const std::u16string& folder)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    LONG result = RegCreateKeyExW(HKEY_LOCAL_MACHINE, application_key(application).c_str(), 0, nullptr, 0,
        KEY_ALL_ACCESS, nullptr, &key, &disposition);
    if (result != ERROR_SUCCESS)
        return result;
    // The size is in bytes and includes the terminating zero: "\Program Files\X" has 16 units, so
    // (16 + 1) * 2 = 34 bytes.
    result = RegSetValueExW(key, u"InstlDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
        DWORD((folder.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
    return result;
}

// One installer at a time changes a device.
class DeviceLock {
public:
    // Waits here while another installer holds the lock, instead of failing.
    DeviceLock()
    {
        m_fd = ::open(runtime_path("installer.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    // Closing the descriptor releases the lock. The lock file itself stays for the next run.
    ~DeviceLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

private:
    int m_fd = -1;
};

// ---- Install ---------------------------------------------------------------------------------

struct StagedFile {
    std::u16string device; // the target
    std::string target; // its host path
    std::string temporary; // host path of the new copy beside it
};

// Creates the missing folders of a device path (the path itself included); the ones it created
// are added to made. False when one cannot be created.
bool make_folders(const std::u16string& folder, std::vector<std::u16string>& made, std::string& reason)
{
    std::vector<std::u16string> parts = split_path(folder);
    std::u16string path;
    // Starts at 1 because the first part is the empty one before the leading "\". For "\Apps\X" it
    // looks at "\Apps" and then "\Apps\X", so a parent exists before its child is made.
    for (size_t i = 1; i < parts.size(); ++i) {
        path += u"\\" + parts[i];
        mode_t mode = 0;
        std::string host = host_of(path);
        if (host_exists(host, &mode)) {
            if (!S_ISDIR(mode)) {
                reason = narrow(path) + " is a file";
                return false;
            }
            continue;
        }
        host = host_of(path, PathUse::create);
        if (host.empty() || ::mkdir(host.c_str(), 0755) != 0) {
            reason = "cannot create " + narrow(path) + (host.empty() ? "" : " (" + error_text(errno) + ")");
            return false;
        }
        // Added as soon as the folder exists, so when a later one fails the caller still knows
        // which folders to take away again.
        made.push_back(path);
    }
    return true;
}

// Works on a copy, which it sorts longest path first: a folder's path is longer than its parent's,
// so the inner one goes before the outer. rmdir refuses a folder with content, so the user's files
// and the folders around them stay.
void remove_made_folders(std::vector<std::u16string> made)
{
    std::sort(made.begin(), made.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    for (const auto& folder : made) {
        std::string host = host_of(folder);
        if (!host.empty())
            ::rmdir(host.c_str()); // only when empty
    }
}

// Runs in stages: check the package, take the lock, ask the setup library, write temporaries,
// rename, drop outdated files, record the result, tell the library. Up to the first rename a
// failure goes through undo and the old files are untouched; after it, failures are counted and
// the work goes on.
int install(const std::string& package_folder)
{
    Package package;
    std::vector<std::string> problems;
    if (!read_package(package_folder, package, problems)) {
        for (const auto& problem : problems)
            report(problem);
        report("nothing was changed");
        return exit_refused;
    }
    std::u16string application = package.provider.value + u" " + package.product.value;
    const std::u16string& folder = package.install_folder;
    // Declared before the setup library, so it is released after the library is unloaded and its
    // copy removed.
    DeviceLock lock;

    // Read before anything changes, because write_list later replaces the file. Its contents
    // decide which old files to remove and which created folders to remember.
    InstalledList previous;
    bool previously_installed = read_list(application, previous);

    SetupLibrary setup;
    std::string problem = setup.load(package_host_file(package, package.setup.value));
    if (!problem.empty()) {
        report("package.txt line " + std::to_string(package.setup.number) + ": the setup library "
            + narrow(package.setup.value) + " cannot be used: " + problem);
        report("nothing was changed");
        return exit_refused;
    }
    if (int answer = setup.install_init(nullptr, TRUE, previously_installed, folder.c_str()); answer != 0) {
        report("the setup library stopped the install (Install_Init answered " + std::to_string(answer)
            + "); nothing was changed");
        return exit_failed;
    }

    // Every file is written beside its target first.
    std::vector<StagedFile> staged;
    // Holds the folders of this run alone, apart from previous.made, so that undo does not touch
    // folders of an earlier install.
    std::vector<std::u16string> made;
    // For use before the first rename only, since it removes temporaries and cannot bring back a
    // replaced target. staged holds just the finished copies; one that failed halfway was already
    // removed by copy_host_file.
    auto undo = [&](const std::string& reason, WORD failed_files) {
        report(reason);
        for (const auto& file : staged)
            ::unlink(file.temporary.c_str());
        remove_made_folders(made);
        // The previous install is whole again: its Today item and such come back.
        if (previously_installed)
            setup.install_exit(nullptr, folder.c_str(), 0, failed_files, 0, 0, 0);
        report(previously_installed ? "the previous install is kept as it was" : "nothing was installed");
        return exit_failed;
    };
    std::string reason;
    if (!make_folders(folder, made, reason))
        return undo(reason, WORD(package.files.size()));
    for (const auto& file : package.files) {
        StagedFile stage;
        stage.device = folder + u"\\" + file.value;
        // Dropping the last part leaves the folder the file goes into, which may be deeper than
        // the install folder.
        std::vector<std::u16string> parts = split_path(stage.device);
        parts.pop_back();
        if (!make_folders(join(parts), made, reason))
            return undo(reason, WORD(package.files.size() - staged.size()));
        // Counted as failed are the files not yet staged, the current one included: with 10 files
        // and 3 staged, the library is told 7.
        stage.target = host_of(stage.device, PathUse::create);
        if (stage.target.empty())
            return undo("cannot write " + narrow(stage.device), WORD(package.files.size() - staged.size()));
        stage.temporary = stage.target + narrow(temporary_suffix);
        if (!copy_host_file(package_host_file(package, file.value), stage.temporary))
            return undo("cannot write " + narrow(stage.device) + ": " + error_text(errno),
                WORD(package.files.size() - staged.size()));
        staged.push_back(stage);
    }

    // All written: each replaces its target.
    WORD failed_files = 0, failed_keys = 0;
    // There is no way back from here. A rename that fails leaves its old target in place, and the
    // loop goes on so that the other files still arrive.
    for (const auto& file : staged) {
        if (::rename(file.temporary.c_str(), file.target.c_str()) != 0) {
            report("cannot replace " + narrow(file.device) + ": " + error_text(errno));
            ::unlink(file.temporary.c_str());
            ++failed_files;
        }
    }

    InstalledList list;
    list.folder = folder;
    list.setup = folder + u"\\" + package.setup.value;
    // Folders made by earlier installs are carried over. Without this, an update that creates no
    // folder would forget them and an uninstall would leave them behind.
    list.made = previous.made;
    for (const auto& path : made)
        if (std::find(list.made.begin(), list.made.end(), path) == list.made.end())
            list.made.push_back(path);
    std::set<std::u16string> now;
    // Includes files whose rename failed, so an older copy still standing at that path remains on
    // record for the uninstall.
    for (const auto& file : staged) {
        list.files.push_back(file.device);
        now.insert(folded(file.device));
    }
    // Files of the previous install that this package no longer has, and the folders made for
    // them that are left empty.
    for (const auto& old : previous.files) {
        // Compared folded: if the old list has "Readme.txt" and the package now has "readme.txt",
        // both name the same device file, and deleting the old name would delete the file just
        // installed.
        if (now.count(folded(old)))
            continue;
        std::string host = host_of(old);
        // A file that is already gone is what was wanted, so ENOENT is no error. Other failures
        // are reported but not counted among the failed files.
        if (!host.empty() && ::unlink(host.c_str()) != 0 && errno != ENOENT)
            report(
                "cannot remove " + narrow(old) + ", which the package no longer has: " + error_text(errno));
    }
    // Tries every recorded folder, but those that still hold files survive. The ones that did go
    // are then dropped from the list, so it names only folders that exist.
    remove_made_folders(list.made);
    std::erase_if(
        list.made, [](const std::u16string& made_folder) { return !host_exists(host_of(made_folder)); });
    if (!write_list(application, list)) {
        report("cannot write the list of installed files " + narrow(list_device_path(application)) + ": "
            + error_text(errno));
        ++failed_files;
    }
    if (LONG result = write_install_folder(application, folder); result != ERROR_SUCCESS) {
        report("cannot write InstlDir under HKEY_LOCAL_MACHINE\\" + narrow(application_key(application))
            + " (error " + std::to_string(result) + ")");
        // Counted apart from the files because Install_Exit takes the two numbers separately.
        ++failed_keys;
    }
    // Told the outcome even when some steps failed. The first count is a constant 0, since a
    // folder that could not be made has already ended the install through undo.
    int answer = setup.install_exit(nullptr, folder.c_str(), 0, failed_files, failed_keys, 0, 0);
    if (answer != 0)
        report("the setup library reported a failure (Install_Exit answered " + std::to_string(answer) + ")");
    if (failed_files || failed_keys || answer != 0)
        return exit_failed;
    std::printf("installed %zu file%s of %s into %s\n", staged.size(), staged.size() == 1 ? "" : "s",
        narrow(application).c_str(), narrow(folder).c_str());
    return 0;
}

// ---- Uninstall -------------------------------------------------------------------------------

int uninstall(const std::u16string& application)
{
    // The name becomes a file name of \Windows: it may not name a path.
    if (!is_valid_name(application)) {
        report("\"" + narrow(application) + "\" is not the name of an installed product");
        return exit_usage;
    }
    DeviceLock lock;
    InstalledList list;
    // The list is the sole evidence of an install; without it there is nothing to say which files
    // to remove.
    if (!read_list(application, list)) {
        report(narrow(application) + " is not installed on this device");
        return exit_refused;
    }
    SetupLibrary setup;
    // The installed library is itself among what may be deleted below. Running from the copy in
    // \Temp keeps Uninstall_Exit callable afterwards.
    if (std::string problem = setup.load(host_of(list.setup)); !problem.empty()) {
        report("the setup library " + narrow(list.setup) + " cannot be used: " + problem
            + "; nothing was changed");
        return exit_refused;
    }
    if (int answer = setup.uninstall_init(nullptr, list.folder.c_str()); answer != 0) {
        report("the setup library stopped the removal (Uninstall_Init answered " + std::to_string(answer)
            + "); nothing was changed");
        return exit_failed;
    }
    int failures = 0;
    for (const auto& file : list.files) {
        std::string host = host_of(file);
        // A file the user has already deleted does not count as a failure. Other errors are
        // counted and the loop continues, so as much as possible is removed.
        if (!host.empty() && ::unlink(host.c_str()) != 0 && errno != ENOENT) {
            report("cannot remove " + narrow(file) + ": " + error_text(errno));
            ++failures;
        }
    }
    // What the install did not put there stays: the settings file, logs, the user's files.
    std::vector<std::u16string> kept;
    std::vector<std::u16string> roots = list.made;
    // The install folder may have existed before the install, in which case it is not in made; it
    // is searched for remaining files all the same.
    roots.push_back(list.folder);
    // Shortest first, so an outer folder is in outer before the folders inside it are tested.
    std::sort(roots.begin(), roots.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
    std::vector<std::u16string> outer; // the folders not inside another of the list
    for (const auto& root : roots) {
        bool inside = std::any_of(outer.begin(), outer.end(), [&](const auto& o) {
            // The added "\" makes whole names match. With o = "\Apps\Foo" (9 units) the first 10
            // units must equal "\apps\foo\", so "\Apps\Foo\data" is inside but "\Apps\Foobar" is
            // not. The second test catches the same folder listed twice, as when the installer
            // made the install folder itself. Without this, files would be printed more than once.
            return folded(root).compare(0, o.size() + 1, folded(o) + u"\\") == 0 || folded(root) == folded(o);
        });
        if (!inside)
            outer.push_back(root);
    }
    for (const auto& root : outer)
        list_files(host_of(root), root, kept);
    remove_made_folders(list.made);
    LONG deleted = RegDeleteKeyW(HKEY_LOCAL_MACHINE, application_key(application).c_str());
    // A key that is already absent is as good as deleted.
    if (deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND) {
        report("cannot delete HKEY_LOCAL_MACHINE\\" + narrow(application_key(application)) + " (error "
            + std::to_string(deleted) + ")");
        ++failures;
    }
    // The list goes last and only when nothing failed, so a product with leftovers still counts as
    // installed.
    if (failures == 0) {
        std::string host = host_of(list_device_path(application));
        if (!host.empty())
            ::unlink(host.c_str());
    }
    // Called even after failures, as the library's closing step; its answer does not affect the
    // exit status.
    setup.uninstall_exit(nullptr);
    std::printf("removed %s\n", narrow(application).c_str());
    for (const auto& file : kept)
        std::printf("kept %s (not installed by the installer)\n", narrow(file).c_str());
    return failures ? exit_failed : 0;
}

int usage()
{
    std::fprintf(stderr,
        "usage: installer install FOLDER\n"
        "       installer uninstall \"PROVIDER PRODUCT\"\n");
    return exit_usage;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return usage();
    std::string command = argv[1];
    if (command == "install") {
        std::string folder = argv[2];
        // Removes trailing slashes, as "/" is added when paths are built and shown: "pkg//"
        // becomes "pkg". The size test keeps the root folder "/" from becoming empty.
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        return install(folder);
    }
    if (command == "uninstall")
        return uninstall(from_utf8(argv[2]));
    return usage();
}
