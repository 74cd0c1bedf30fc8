// The registry's store file: its text form, reading, writing and the seed of a new device.
//
// The file ("\Windows\registry.dat") is text, one entry a line:
//   wavorium-registry 1
//   K <root> <key path below the root, "\" separated>
//   V <type> <data in hex, "-" when empty> <value name, empty for the default value>
// A V line belongs to the K line before it. Names are UTF-8 with "%XX" standing for '%', control
// characters and line breaks.
#include "registry/registry_store.h"
#include "core/host_text.h"
#include "win/registry.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Orders names by their case-folded characters, and where one name is the start of the other the
// shorter comes first, so "App" sorts before "apple". RegistryKey::child and child_or_new
// binary-search with this order, so it must agree with equal_no_case: two names that compare equal
// there must not be ordered here.
bool less_no_case(std::u16string_view a, std::u16string_view b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char16_t x = fold_case(a[i]), y = fold_case(b[i]);
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

// Keeps a name on one line of the store: a line feed becomes "%0A", and "50%" becomes "50%25" so
// that unescape cannot take a plain percent sign for an escape. Blanks stay as they are, which is
// why names and paths stand last on their lines.
std::string escape(std::u16string_view name)
{
    std::string utf8 = to_utf8(name);
    std::string out;
    static const char hex[] = "0123456789ABCDEF";
    // The bytes are read as unsigned: as signed chars, the UTF-8 bytes from 0x80 up would be
    // negative, pass the test for control characters and index the digit table below zero.
    for (unsigned char c : utf8) {
        if (c < 0x20 || c == '%' || c == 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Undoes escape on the bytes first and decodes the UTF-8 afterwards. A percent sign without two
// hex digits after it is kept as plain text, so "%4" at the end of a name stays "%4".
std::u16string unescape(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0
            && hex_digit(text[i + 2]) >= 0) {
            out += char(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return from_utf8(out);
}

// Reads two digits a byte, so "4100" gives 0x41, 0x00. An odd length or a character that is no hex
// digit fails, and data may then hold the bytes read so far; the caller must drop it.
bool parse_hex(std::string_view text, std::vector<uint8_t>& data)
{
    data.clear();
    if (text == "-")
        return true;
    if (text.size() % 2 != 0)
        return false;
    data.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = hex_digit(text[i]), lo = hex_digit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        data.push_back(uint8_t(hi * 16 + lo));
    }
    return true;
}

// The next blank-separated word of a line, and the rest after one blank.
bool take_word(std::string_view& line, std::string_view& word)
{
    // Only one blank is taken off, so a name that begins with a blank keeps it. Two blanks in a
    // row give an empty word, which counts as failure.
    size_t blank = line.find(' ');
    if (blank == std::string_view::npos) {
        word = line;
        line = {};
    } else {
        word = line.substr(0, blank);
        line = line.substr(blank + 1);
    }
    return !word.empty();
}

bool parse_number(std::string_view word, unsigned long& value)
{
    // Ten digits are enough for the largest DWORD, 4294967295; longer words are refused before any
    // arithmetic.
    if (word.empty() || word.size() > 10)
        return false;
    value = 0;
    for (char c : word) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + unsigned(c - '0');
    }
    return true;
}

void save_key(const RegistryKey& key, int root, const std::u16string& path, std::string& out)
{
    // A root without values needs no line, since load makes every root anyway. A key below a root
    // is written even when it holds nothing, or it would be gone after the next load.
    if (!path.empty() || !key.values.empty()) {
        out += "K " + std::to_string(root) + " " + escape(path) + "\n";
        static const char hex[] = "0123456789abcdef";
        for (const RegistryValue& value : key.values) {
            out += "V " + std::to_string(value.type) + " ";
            // The dash keeps the field from being empty: take_word would refuse an empty word and
            // load would drop the value.
            if (value.data.empty())
                out += '-';
            for (uint8_t b : value.data) {
                out += hex[b >> 4];
                out += hex[b & 15];
            }
            out += " " + escape(value.name) + "\n";
        }
    }
    // Children follow after the key's own values, because a V line belongs to the last K line
    // before it. Each child's line carries its full path from the root, such as
    // "SOFTWARE\Microsoft".
    for (const auto& child : key.children)
        save_key(*child, root, path.empty() ? child->name : path + u"\\" + child->name, out);
}

} // namespace

bool write_file_atomically(const std::string& path, const std::string& text)
{
    // The temporary lies in the same folder, so the rename stays within one file system and
    // readers see either the old file or the whole new one. Its name is fixed, so two writers of
    // one path must not run at once; Store::commit is called with the registry lock held for this.
    std::string temp = path + ".new";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    size_t done = 0;
    bool ok = true;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            ok = false;
            break;
        }
        done += size_t(n);
    }
    // The close stands first in the condition so that it runs even after a failed write. Its
    // result counts too, as some file systems report a write error only there, and the old file
    // must not be replaced then.
    ok = (::close(fd) == 0) && ok;
    if (ok)
        ok = ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

// Call this only while no one can be writing the file, as it would remove a temporary still in
// use.
void remove_stale_temporaries(const std::string& path)
{
    ::unlink((path + ".new").c_str());
    size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    // Without a slash, npos + 1 wraps to 0 and the whole path is the file name.
    std::string prefix = path.substr(slash + 1) + ".";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> stale;
    while (dirent* e = ::readdir(dir)) {
        std::string_view name(e->d_name);
        // For registry.dat the prefix has 13 characters, so a match needs at least 18:
        // "registry.dat.123.new" leaves "123" to check, while "registry.dat.new" with its 16 is
        // passed over here.
        if (name.size() <= prefix.size() + 4 || name.substr(0, prefix.size()) != prefix
            || name.substr(name.size() - 4) != ".new")
            continue;
        std::string_view pid = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        if (pid.find_first_not_of("0123456789") == std::string_view::npos)
            stale.emplace_back(name);
    }
    ::closedir(dir);
    // The names are copied and removed after the listing is closed, so the folder does not change
    // while it is being read.
    for (const std::string& name : stale)
        ::unlink((folder + "/" + name).c_str());
}

namespace {

void set_text(RegistryKey* key, std::u16string_view name, std::u16string_view text)
{
    std::u16string data(text);
    // The size counts bytes and includes the closing zero that REG_SZ data carries: "ab" is stored
    // as (2 + 1) * 2 = 6 bytes.
    key->set_value(name, REG_SZ, reinterpret_cast<const uint8_t*>(data.c_str()), (data.size() + 1) * 2);
}

// Walks down from key, making the parts that do not exist yet and reusing the others. Empty parts
// are skipped, so a doubled or leading backslash does no harm, and an empty path answers key
// itself, which is how load reaches a root's own values.
RegistryKey* make_path(RegistryKey* key, std::u16string_view path)
{
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos)
            end = path.size();
        if (end > start)
            key = key->child_or_new(path.substr(start, end - start));
        start = end + 1;
    }
    return key;
}

} // namespace

RegistryKey* RegistryKey::child(std::u16string_view child_name) const
{
    // The binary search relies on children being sorted by less_no_case. It yields the first child
    // not ordered before the name, which may be a different key, hence the check for equality.
    auto it = std::lower_bound(children.begin(), children.end(), child_name,
        [](const std::unique_ptr<RegistryKey>& k, std::u16string_view n) {
            return less_no_case(k->name, n);
        });
    if (it != children.end() && equal_no_case((*it)->name, child_name))
        return it->get();
    return nullptr;
}

RegistryKey* RegistryKey::child_or_new(std::u16string_view child_name, bool* created)
{
    auto it = std::lower_bound(children.begin(), children.end(), child_name,
        [](const std::unique_ptr<RegistryKey>& k, std::u16string_view n) {
            return less_no_case(k->name, n);
        });
    if (it != children.end() && equal_no_case((*it)->name, child_name)) {
        if (created)
            *created = false;
        return it->get();
    }
    auto key = std::make_unique<RegistryKey>();
    key->name = std::u16string(child_name);
    // The plain pointer is taken before the move empties key. It stays good when the list shifts
    // later, because the list holds pointers and the key itself does not move.
    RegistryKey* raw = key.get();
    // Inserting at the place the search found keeps the children sorted; appending instead would
    // break later lookups.
    children.insert(it, std::move(key));
    if (created)
        *created = true;
    return raw;
}

bool RegistryKey::remove_child(std::u16string_view child_name)
{
    for (auto it = children.begin(); it != children.end(); ++it) {
        if (equal_no_case((*it)->name, child_name)) {
            // Erasing the child destroys everything below it as well. The loop must end here, as
            // the iterator is no longer valid.
            children.erase(it);
            return true;
        }
    }
    return false;
}

// Values are not sorted but stay in the order they were added, which RegEnumValueW counts by, so
// this is a linear search. The default value is simply the one with an empty name. The pointer
// lasts only until a value is added or removed.
RegistryValue* RegistryKey::value(std::u16string_view value_name)
{
    for (RegistryValue& v : values)
        if (equal_no_case(v.name, value_name))
            return &v;
    return nullptr;
}

void RegistryKey::set_value(std::u16string_view value_name, DWORD type, const uint8_t* data, size_t size)
{
    RegistryValue* v = value(value_name);
    if (!v) {
        values.push_back({ std::u16string(value_name), type, {} });
        v = &values.back();
    }
    // An existing value keeps its place and the spelling of its name; only type and data are
    // replaced. Null data is fine with size 0, which stores an empty value.
    v->type = type;
    v->data.assign(data, data + size);
}

bool RegistryKey::remove_value(std::u16string_view value_name)
{
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (equal_no_case(it->name, value_name)) {
            values.erase(it);
            return true;
        }
    }
    return false;
}

// Every root always has a key object, so find_key and save_key use them without a null check.
RegistryTree::RegistryTree()
{
    for (auto& root : roots)
        root = std::make_unique<RegistryKey>();
}

// Replaces the whole tree, so pointers to its keys die here; open handles survive a reload because
// they keep a path, not a pointer. Lines that cannot be read are skipped and the rest still loads.
void RegistryTree::load(std::string_view text)
{
    for (auto& root : roots)
        root = std::make_unique<RegistryKey>();
    RegistryKey* current = nullptr;
    size_t start = 0;
    bool first_line = true;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (first_line) {
            first_line = false;
            if (line != "wavorium-registry 1")
                return; // not a store of ours: an empty registry
            continue;
        }
        std::string_view word;
        if (!take_word(line, word))
            continue;
        if (word == "K") {
            // Cleared before the line is checked, so the values after a bad K line are dropped
            // instead of landing in the key before it.
            current = nullptr;
            std::string_view root_word;
            unsigned long root;
            if (!take_word(line, root_word) || !parse_number(root_word, root) || root >= registry_root_count)
                continue;
            current = make_path(roots[root].get(), unescape(line));
        } else if (word == "V" && current) {
            std::string_view type_word, data_word;
            unsigned long type;
            std::vector<uint8_t> data;
            if (!take_word(line, type_word) || !parse_number(type_word, type) || !take_word(line, data_word)
                || !parse_hex(data_word, data))
                continue;
            current->set_value(unescape(line), DWORD(type), data.data(), data.size());
        }
    }
}

std::string RegistryTree::save() const
{
    // This must stay the same text that load compares its first line with, or every saved store
    // would load as empty.
    std::string out = "wavorium-registry 1\n";
    for (int i = 0; i < registry_root_count; ++i)
        save_key(*roots[i], i, u"", out);
    return out;
}

// Maps the predefined handles 0x80000000 to 0x80000005, except 0x80000004, to the indexes 0 to 5:
// HKEY_LOCAL_MACHINE, 0x80000002, gives 2. The handles Store gives out start at 0x1000 and answer
// -1, which must not be used as an index.
int registry_root_index(HKEY key)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(key);
    if (value >= 0x80000000u && value <= 0x80000005u && value != 0x80000004u)
        return int(value - 0x80000000u);
    return -1;
}

std::string registry_file(const std::string& device_root)
{
    return device_root + "/Windows/registry.dat";
}

bool seed_registry(const std::string& device_root)
{
    std::string path = registry_file(device_root);
    struct stat st;
    // An existing store is left as it is, so changes made on the device survive later calls.
    if (::stat(path.c_str(), &st) == 0)
        return true;
    RegistryTree tree;
    RegistryKey* machine = tree.roots[registry_root_index(HKEY_LOCAL_MACHINE)].get();
    RegistryKey* keys = make_path(machine, u"SOFTWARE\\Microsoft\\Shell\\Keys");
    // Each button's "Icon" names its picture in \Windows (core/button_pictures.h).
    static const char16_t* const buttons[][3] = {
        { u"40C1", u"Button 1", u"\\Windows\\appbutton1.bmp,0" },
        { u"40C2", u"Button 2", u"\\Windows\\appbutton2.bmp,0" },
        { u"40C3", u"Button 3", u"\\Windows\\appbutton3.bmp,0" },
        { u"40C4", u"Button 4", u"\\Windows\\appbutton4.bmp,0" },
        { u"40C5", u"Record", u"\\Windows\\appbutton5.bmp,0" },
    };
    for (const auto& button : buttons) {
        RegistryKey* key = keys->child_or_new(button[0]);
        set_text(key, u"", button[1]);
        set_text(key, u"Name", button[1]);
        set_text(key, u"Icon", button[2]);
    }
    RegistryKey* classes = tree.roots[registry_root_index(HKEY_CLASSES_ROOT)].get();
    static const char16_t* const types[][3] = {
        { u".wav", u"wavfile", u"Sound" },
        { u".mp3", u"mp3file", u"MP3 audio" },
        { u".m3u", u"m3ufile", u"Playlist" },
        { u".ogg", u"oggfile", u"Ogg audio" },
        { u".wma", u"wmafile", u"Windows Media audio" },
    };
    // Each extension's default value names a class key, which holds the description, the open
    // command and the icon: ".wav" leads to "wavfile" and its Shell\Open\Command. The quotes
    // around %1 keep a path with blanks one argument.
    for (const auto& type : types) {
        set_text(classes->child_or_new(type[0]), u"", type[1]);
        RegistryKey* file_class = classes->child_or_new(type[1]);
        set_text(file_class, u"", type[2]);
        set_text(make_path(file_class, u"Shell\\Open\\Command"), u"", u"\"\\Windows\\wmplayer.exe\" \"%1\"");
        set_text(file_class->child_or_new(u"DefaultIcon"), u"", u"\\Windows\\wmplayer.exe,-1");
    }
    return write_file_atomically(path, tree.save());
}

} // namespace platform
