// The device folder, its seeding, its setting file, its runtime folder and device-path resolution.
#include "core/device.h"
#include "core/button_pictures.h"
#include "core/host_text.h"
#include "core/platform_programs.h"
#include "core/system_sounds.h"
#include "registry/registry_store.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

[[noreturn]] void device_failure(const std::string& what)
{
    std::fprintf(stderr, "wavorium platform: %s\n", what.c_str());
    std::fflush(stderr);
    ::_exit(70);
}

bool make_folders(const std::string& path, mode_t mode)
{
    if (path.empty())
        return false;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !make_folders(path.substr(0, slash), mode))
        return false;
    if (::mkdir(path.c_str(), mode) == 0 || errno == EEXIST)
        return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return false;
}

std::string default_device_folder()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data == '/')
        return std::string(data) + "/wavorium/device";
    const char* home = std::getenv("HOME");
    if (!home || !*home)
        device_failure("neither WAVORIUM_DEVICE nor HOME is set");
    return std::string(home) + "/.local/share/wavorium/device";
}

std::string find_device_folder()
{
    const char* named = std::getenv("WAVORIUM_DEVICE");
    std::string folder = (named && *named) ? std::string(named) : default_device_folder();
    if (!make_folders(folder, 0755))
        device_failure("cannot create the device folder " + folder);
    char real[PATH_MAX];
    if (!::realpath(folder.c_str(), real))
        device_failure("cannot resolve the device folder " + folder);
    std::string root(real);
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    if (root == "/")
        device_failure("the host's root folder cannot be a device");
    return root;
}

uint64_t fnv1a(const std::string& text)
{
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// A folder of our own: created 0700 when missing; refused when it is a link, not a folder, or
// belongs to another user; its mode is tightened when it is ours but open to others.
// False when the folder vanished meanwhile (the last process of its device removed it).
bool own_private_folder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        device_failure("cannot create the runtime folder " + path + ": " + std::strerror(errno));
    struct stat st;
    int looked = ::lstat(path.c_str(), &st);
    if (looked != 0 && errno == ENOENT)
        return false;
    if (looked != 0 || !S_ISDIR(st.st_mode))
        device_failure("the runtime folder " + path + " is not a folder");
    if (st.st_uid != ::getuid())
        device_failure("the runtime folder " + path + " belongs to another user");
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0)
        device_failure("cannot make the runtime folder " + path + " private");
    return true;
}

// The longest name a socket of the runtime folder has, with the name it is bound under first
// ("wm-<pid>.sock~"), and the host's limit of a socket path.
constexpr size_t longest_socket_name = 20;
constexpr size_t socket_path_limit = sizeof(sockaddr_un::sun_path) - 1;

// The folder that holds the runtime folders: $XDG_RUNTIME_DIR/wavorium, else a folder in the
// user's own cache folder ($XDG_CACHE_HOME or ~/.cache), which no other user can make first.
// Only when that path is too long for the sockets inside it does "/tmp/<uid>-wavorium" serve,
// and it is refused when another user made it.
std::string runtime_base()
{
    struct stat st;
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && *xdg == '/' && ::stat(xdg, &st) == 0 && S_ISDIR(st.st_mode))
        return std::string(xdg) + "/wavorium";
    std::string cache;
    if (const char* named = std::getenv("XDG_CACHE_HOME"); named && *named == '/')
        cache = named;
    else if (const char* home = std::getenv("HOME"); home && *home == '/')
        cache = std::string(home) + "/.cache";
    std::string base = cache + "/wavorium";
    if (!cache.empty() && base.size() + 18 + longest_socket_name <= socket_path_limit
        && make_folders(cache, 0700))
        return base;
    return "/tmp/" + std::to_string(::getuid()) + "-wavorium";
}

// The device lock: every process of the device holds it shared from its start to its end; the
// last one takes it alone at its end and removes the runtime folder.
int g_device_lock = -1;
pid_t g_device_lock_owner = 0;
const std::string* g_held_runtime_folder = nullptr; // never destroyed: used during exit

void remove_tree(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        if (DIR* dir = ::opendir(path.c_str())) {
            std::vector<std::string> names;
            while (dirent* e = ::readdir(dir))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    names.emplace_back(e->d_name);
            ::closedir(dir);
            for (const std::string& name : names)
                remove_tree(path + "/" + name);
        }
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

void remove_runtime_folder_if_last();

// Makes the runtime folder when missing and takes the device lock shared. A last process
// removing the folder meanwhile holds the lock alone: this one waits, finds the lock file
// gone, and makes the folder anew.
void hold_runtime_folder(const std::string& folder)
{
    for (int attempt = 0;; ++attempt) {
        if (attempt == 100)
            device_failure("cannot hold the runtime folder " + folder);
        if (!own_private_folder(folder))
            continue;
        std::string lock_path = folder + "/device.lock";
        int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == ENOENT)
                continue; // removed between the two calls
            device_failure("cannot open " + lock_path + ": " + std::strerror(errno));
        }
        while (::flock(fd, LOCK_SH) != 0 && errno == EINTR) { }
        struct stat held, named;
        if (::fstat(fd, &held) == 0 && held.st_nlink > 0 && ::stat(lock_path.c_str(), &named) == 0
            && named.st_ino == held.st_ino && named.st_dev == held.st_dev) {
            g_device_lock = fd;
            g_device_lock_owner = ::getpid();
            g_held_runtime_folder = new std::string(folder);
            std::atexit(remove_runtime_folder_if_last);
            return;
        }
        ::close(fd);
    }
}

std::string find_runtime_folder(const std::string& root)
{
    char key[32];
    std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(fnv1a(root)));
    std::string base = runtime_base();
    own_private_folder(base);
    std::string folder = base + "/" + key;
    hold_runtime_folder(folder);
    return folder;
}

const char* const seeded_folders[] = {
    "My Documents",
    "Windows",
    "Windows/StartUp",
    "Windows/Favorites",
    "Windows/Start Menu",
    "Windows/Start Menu/Programs",
    "Application Data",
    "Program Files",
    "Temp",
};

const char* const default_setting_text
    = R"(# Host-side settings of this Wavorium device (key = value; '#' starts a comment).
# screen: 240x320, 480x640, 320x240 or 640x480
screen = 240x320
# zoom: integer magnification of the presenter window
zoom = 2
# audio: sdl, file or null
audio = sdl
# audio_input: input of the file audio device: a host WAV file, tone:HZ, noise or silence
audio_input = tone:440
# oem_info: the device's OEM text
oem_info = Wavorium Linux Device
# display_power: yes or no, whether the display driver answers the power escapes
display_power = yes
# storage_card = <device folder> | <host folder>   (one line per card)
# storage_card = \Storage Card | /home/me/Music
# infrared_peer = <name> | <loopback TCP port>      (one line per peer)
# infrared_peer = Desktop | 6650
)";

bool write_whole_file(const std::string& path, const std::string& text)
{
    std::string temp = path + ".new";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ok = (::close(fd) == 0) && ok;
    if (ok)
        ok = ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

// The runtime folder of the device at root, made and held by the first process that needs it
// (a process that only reads and writes files, a headless decode, never does).
const std::string& held_runtime_folder(const std::string& root)
{
    static const std::string* folder = new std::string(find_runtime_folder(root));
    return *folder;
}

// Seeds a new device once: the setting file is written last, so its presence marks a device
// whose seeding finished. A lock in the runtime folder keeps two starting processes apart.
void seed_device(const std::string& root)
{
    std::string setting_file = root + "/device.ini";
    struct stat st;
    if (::stat(setting_file.c_str(), &st) == 0)
        return;
    const std::string& runtime = held_runtime_folder(root);
    std::string lock_path = runtime + "/seed.lock";
    int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0)
        device_failure("cannot open " + lock_path);
    while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) { }
    if (::stat(setting_file.c_str(), &st) != 0) {
        for (const char* folder : seeded_folders)
            if (!make_folders(root + "/" + folder, 0755))
                device_failure(std::string("cannot create the device folder \\") + folder);
        if (!write_system_sounds(root + "/Windows"))
            device_failure("cannot write the system sounds");
        if (!write_button_pictures(root + "/Windows"))
            device_failure("cannot write the button pictures");
        // The registry file is written under the registry's lock, as every change of it is.
        int registry_lock = ::open((runtime + "/registry.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (registry_lock < 0)
            device_failure("cannot open the registry lock");
        while (::flock(registry_lock, LOCK_EX) != 0 && errno == EINTR) { }
        bool seeded = seed_registry(root);
        ::close(registry_lock);
        if (!seeded)
            device_failure("cannot seed the registry");
        if (!write_whole_file(setting_file, default_setting_text))
            device_failure("cannot write " + setting_file);
    }
    ::flock(lock, LOCK_UN);
    ::close(lock);
}

struct DeviceState {
    std::string root;
};

// At the end of the device's last process: the runtime folder goes, under the device lock held
// alone. A child forked without a new program shares the lock of its parent and leaves it.
void remove_runtime_folder_if_last()
{
    if (g_device_lock < 0 || g_device_lock_owner != ::getpid())
        return;
    if (::flock(g_device_lock, LOCK_EX | LOCK_NB) == 0) {
        const std::string& folder = *g_held_runtime_folder;
        // The lock file goes last, so a process waiting on it sees it gone and starts anew.
        std::string lock_path = folder + "/device.lock";
        if (DIR* dir = ::opendir(folder.c_str())) {
            std::vector<std::string> names;
            while (dirent* e = ::readdir(dir))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0
                    && std::strcmp(e->d_name, "device.lock") != 0)
                    names.emplace_back(e->d_name);
            ::closedir(dir);
            for (const std::string& name : names)
                remove_tree(folder + "/" + name);
        }
        ::unlink(lock_path.c_str());
        ::rmdir(folder.c_str());
    }
    ::close(g_device_lock);
    g_device_lock = -1;
}

const DeviceState& device_state()
{
    static const DeviceState* state = [] {
        auto* s = new DeviceState; // never destroyed: used during exit
        s->root = find_device_folder();
        seed_device(s->root);
        // Also on a device seeded before they came, and anew after a rebuild.
        place_platform_programs(s->root + "/Windows");
        return s;
    }();
    return *state;
}

std::string trim(const std::string& text)
{
    size_t a = text.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return {};
    size_t b = text.find_last_not_of(" \t\r\n");
    return text.substr(a, b - a + 1);
}

bool split_pair(const std::string& value, std::string& first, std::string& second)
{
    size_t bar = value.find('|');
    if (bar == std::string::npos)
        return false;
    first = trim(value.substr(0, bar));
    second = trim(value.substr(bar + 1));
    return !first.empty() && !second.empty();
}

bool is_separator(char16_t c)
{
    return c == u'\\' || c == u'/';
}

// The entry of a host folder whose name equals name without regard to case.
bool find_no_case(const std::string& folder, std::u16string_view name, std::string& found)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    bool ok = false;
    while (dirent* entry = ::readdir(dir)) {
        if (equal_no_case(from_utf8(entry->d_name), name)) {
            found = entry->d_name;
            ok = true;
            break;
        }
    }
    ::closedir(dir);
    return ok;
}

} // namespace

const std::string& device_root()
{
    return device_state().root;
}

const std::string& runtime_dir()
{
    return held_runtime_folder(device_state().root);
}

std::string runtime_path(const std::string& name)
{
    return runtime_dir() + "/" + name;
}

bool make_private_folder(const std::string& host_folder)
{
    return make_folders(host_folder, 0700);
}

std::string device_setting_file()
{
    return device_root() + "/device.ini";
}

void parse_device_settings(const std::string& text, DeviceSettings& settings)
{
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string key = trim(line.substr(0, equals));
        std::string value = trim(line.substr(equals + 1));
        for (char& c : key)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (key == "screen") {
            settings.screen_profile = value;
        } else if (key == "zoom") {
            int zoom = std::atoi(value.c_str());
            if (zoom >= 1 && zoom <= 8)
                settings.zoom = zoom;
        } else if (key == "audio") {
            if (value == "sdl" || value == "file" || value == "null")
                settings.audio = value;
        } else if (key == "audio_input") {
            settings.audio_file_input = value;
        } else if (key == "display_power") {
            if (value == "yes" || value == "no")
                settings.display_power = value == "yes";
        } else if (key == "oem_info") {
            settings.oem_info = value;
        } else if (key == "storage_card") {
            std::string folder, host;
            if (split_pair(value, folder, host)) {
                std::u16string name = from_utf8(folder);
                while (!name.empty() && is_separator(name.front()))
                    name.erase(0, 1);
                while (!name.empty() && is_separator(name.back()))
                    name.pop_back();
                while (host.size() > 1 && host.back() == '/')
                    host.pop_back();
                if (is_valid_name(name) && host[0] == '/')
                    settings.storage_cards.push_back({ u"\\" + name, host });
            }
        } else if (key == "infrared_peer") {
            std::string name, port;
            if (split_pair(value, name, port)) {
                int number = std::atoi(port.c_str());
                if (number > 0 && number < 65536)
                    settings.infrared_peers.push_back({ name, number });
            }
        }
        if (end == text.size())
            break;
    }
}

const DeviceSettings& device_settings()
{
    static const DeviceSettings* settings = [] {
        auto* s = new DeviceSettings;
        std::string text;
        if (FILE* f = std::fopen(device_setting_file().c_str(), "rb")) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() < (1u << 20))
                text.append(buffer, n);
            std::fclose(f);
        }
        parse_device_settings(text, *s);
        if (const char* audio = std::getenv("WAVORIUM_AUDIO"); audio && *audio)
            s->audio = audio;
        if (const char* screen = std::getenv("WAVORIUM_SCREEN"); screen && *screen)
            s->screen_profile = screen;
        return s;
    }();
    return *settings;
}

bool is_valid_name(std::u16string_view name)
{
    if (name.empty() || name == u"." || name == u"..")
        return false;
    for (char16_t c : name) {
        if (c < 0x20)
            return false;
        switch (c) {
        case u'\\':
        case u'/':
        case u':':
        case u'*':
        case u'?':
        case u'"':
        case u'<':
        case u'>':
        case u'|':
            return false;
        default:
            break;
        }
    }
    return true;
}

DWORD resolve_device_path(std::u16string_view device_path, std::string& host_path, PathUse use)
{
    // Split into components; "." is skipped and ".." removes the one before it.
    std::vector<std::u16string_view> parts;
    size_t i = 0;
    bool any = false;
    while (i < device_path.size()) {
        if (is_separator(device_path[i])) {
            any = true;
            ++i;
            continue;
        }
        size_t j = i;
        while (j < device_path.size() && !is_separator(device_path[j]))
            ++j;
        std::u16string_view part = device_path.substr(i, j - i);
        i = j;
        any = true;
        if (part == u".")
            continue;
        if (part == u"..") {
            if (parts.empty())
                return ERROR_PATH_NOT_FOUND;
            parts.pop_back();
            continue;
        }
        if (!is_valid_name(part))
            return ERROR_INVALID_NAME;
        parts.push_back(part);
    }
    if (!any)
        return ERROR_PATH_NOT_FOUND;
    (void)use; // every component is checked above, so a created name is valid too

    std::string host = device_root();
    size_t first = 0;
    if (!parts.empty()) {
        for (const StorageCardMount& mount : device_settings().storage_cards) {
            if (equal_no_case(std::u16string_view(mount.device_folder).substr(1), parts[0])) {
                host = mount.host_folder;
                first = 1;
                break;
            }
        }
    }
    for (size_t k = first; k < parts.size(); ++k) {
        std::string name = to_utf8(parts[k]);
        std::string candidate = host + "/" + name;
        struct stat st;
        bool exists = ::lstat(candidate.c_str(), &st) == 0;
        if (!exists) {
            std::string found;
            if (find_no_case(host, parts[k], found)) {
                candidate = host + "/" + found;
                exists = ::lstat(candidate.c_str(), &st) == 0;
            }
        }
        bool last = k + 1 == parts.size();
        if (!last) {
            struct stat target;
            if (!exists || ::stat(candidate.c_str(), &target) != 0 || !S_ISDIR(target.st_mode))
                return ERROR_PATH_NOT_FOUND;
        }
        host = candidate;
    }
    host_path = host;
    return ERROR_SUCCESS;
}

std::u16string device_path_of_host(const std::string& host_path)
{
    auto relative = [&](const std::string& base, std::u16string prefix) -> std::u16string {
        if (host_path == base)
            return prefix.empty() ? u"\\" : prefix;
        if (host_path.size() > base.size() && host_path.compare(0, base.size(), base) == 0
            && host_path[base.size()] == '/') {
            std::u16string rest = from_utf8(host_path.substr(base.size()));
            for (char16_t& c : rest)
                if (c == u'/')
                    c = u'\\';
            return prefix + rest;
        }
        return {};
    };
    for (const StorageCardMount& mount : device_settings().storage_cards) {
        std::u16string p = relative(mount.host_folder, mount.device_folder);
        if (!p.empty())
            return p;
    }
    return relative(device_root(), u"");
}

} // namespace platform
