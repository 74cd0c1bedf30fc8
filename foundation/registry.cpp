// Registry access by full key path.
#include "foundation/registry.h"

#include <algorithm>

#include "foundation/text.h"
#include "win/registry.h"

namespace {

// Splits a textual key path into a predefined root and a subkey, opens that key for the length of
// one call, and reads, writes, deletes or lists what is in it. Each public operation except
// reg_split_root holds its own OpenKey, so the handle is closed on every return and nothing is
// shared between calls. Reads ask twice: a probe learns type and size, then a second query fetches
// the data. Failures come back as false or a shorter list, without the system's error code.
struct RootName {
    const char16_t* name;
    HKEY root;
};

const RootName root_names[] = {
    { u"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT },
    { u"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE },
    { u"HKEY_USERS", HKEY_USERS },
    { u"HKEY_CURRENT_USER", HKEY_CURRENT_USER },
    { u"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG },
};

// An open key, closed when the holder ends.
class OpenKey {
public:
    // By create-or-open with the given access, or by plain open when create is false.
    OpenKey(const std::u16string& full_key_path, REGSAM access, bool create)
    {
        HKEY root = nullptr;
        std::u16string sub_key = reg_split_root(full_key_path, root);
        // An unknown root leaves m_key null, the same state as a failed open, so callers need one
        // test of key() for both.
        if (!root)
            return;
        HKEY key = nullptr;
        LONG result;
        if (create) {
            // Required by the call but not looked at: a key just created and one that existed are
            // treated alike.
            DWORD disposition = 0;
            result = RegCreateKeyExW(root, sub_key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                nullptr, &key, &disposition);
        } else {
            result = RegOpenKeyExW(root, sub_key.c_str(), 0, access, &key);
        }
        if (result == ERROR_SUCCESS)
            m_key = key;
    }
    ~OpenKey()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    // A copy would close the same handle a second time.
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;

    HKEY key() const { return m_key; }

private:
    HKEY m_key { nullptr };
};

// What asking for a value with room for one byte tells: its type and, through ERROR_MORE_DATA,
// its size when it is larger.
struct Probe {
    LONG result = ERROR_SUCCESS;
    DWORD type = REG_NONE;
    DWORD size = 0;
};

Probe probe_value(HKEY key, const std::u16string& value_name)
{
    Probe probe;
    BYTE room[1] = { 0 };
    probe.size = sizeof(room);
    // size goes in as the room available and comes out as the size of the data. A DWORD takes four
    // bytes, so ERROR_MORE_DATA is the expected answer for it and not a failure.
    probe.result = RegQueryValueExW(key, value_name.c_str(), nullptr, &probe.type, room, &probe.size);
    return probe;
}

bool set_value(const std::u16string& full_key_path, const std::u16string& value_name, DWORD type,
    const void* data, DWORD size)
{
    OpenKey key(full_key_path, KEY_ALL_ACCESS, true);
    return key.key()
        && RegSetValueExW(key.key(), value_name.c_str(), 0, type, static_cast<const BYTE*>(data), size)
        == ERROR_SUCCESS;
}

} // namespace

std::u16string reg_split_root(const std::u16string& full_key_path, HKEY& root)
{
    for (const auto& entry : root_names) {
        std::u16string name(entry.name);
        if (!starts_with(full_key_path, name))
            continue;
        // The root name alone, or followed by its separator and the subkey path.
        if (full_key_path.size() == name.size()) {
            root = entry.root;
            return {};
        }
        // The unit behind the root name must be a separator, so "HKEY_USERSX\A" is not taken for
        // HKEY_USERS. "HKEY_USERS\A\B" gives that root and "A\B".
        if (full_key_path[name.size()] == u'\\') {
            root = entry.root;
            return full_key_path.substr(name.size() + 1);
        }
    }
    root = nullptr;
    return {};
}

bool reg_get_string(
    const std::u16string& full_key_path, const std::u16string& value_name, std::u16string& out)
{
    // Opens with create, so reading from a missing key creates it empty and then fails at the
    // value. out changes only when true is returned.
    OpenKey key(full_key_path, KEY_READ, true);
    if (!key.key())
        return false;
    Probe probe = probe_value(key.key(), value_name);
    if (probe.type != REG_SZ)
        return false;
    // Success with one byte of room means the data holds not even one whole UTF-16 unit, so the
    // text is empty.
    if (probe.result == ERROR_SUCCESS) {
        out.clear();
        return true;
    }
    if (probe.result != ERROR_MORE_DATA)
        return false;
    // Room for the reported size, rounded up to whole units, and a terminator.
    std::u16string buffer(probe.size / 2 + 2, u'\0');
    DWORD buffer_size = probe.size;
    DWORD type = REG_NONE;
    LONG result = RegQueryValueExW(
        key.key(), value_name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &buffer_size);
    // The value may have been replaced since the probe: a longer one no longer fits and fails the
    // query, and one of another type is rejected here.
    if (result != ERROR_SUCCESS || type != REG_SZ)
        return false;
    // Stored data need not end in a zero, so the length is bounded by the size returned as well as
    // by the first zero. "abc" with its terminator is 8 bytes, giving 4 units and length 3;
    // without it, 6 bytes give 3 units and the same length.
    std::size_t units = std::min<std::size_t>(buffer_size / 2, buffer.size());
    std::size_t length = 0;
    while (length < units && buffer[length] != 0)
        ++length;
    out.assign(buffer.data(), length);
    return true;
}

bool reg_set_string(
    const std::u16string& full_key_path, const std::u16string& value_name, const std::u16string& text)
{
    // The size is in bytes and includes the terminator: "abc" is written as 8 bytes.
    return set_value(
        full_key_path, value_name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * 2));
}

bool reg_delete_value(const std::u16string& full_key_path, const std::u16string& value_name)
{
    // Opens without create, so deleting from a missing key returns false and leaves no new key
    // behind.
    OpenKey key(full_key_path, KEY_ALL_ACCESS, false);
    return key.key() && RegDeleteValueW(key.key(), value_name.c_str()) == ERROR_SUCCESS;
}

bool reg_get_dword(const std::u16string& full_key_path, const std::u16string& value_name, uint32_t& out)
{
    OpenKey key(full_key_path, KEY_READ, true);
    if (!key.key())
        return false;
    Probe probe = probe_value(key.key(), value_name);
    if (probe.result != ERROR_MORE_DATA || probe.type != REG_DWORD)
        return false;
    DWORD value = 0;
    DWORD size = sizeof(value);
    DWORD type = REG_NONE;
    LONG result = RegQueryValueExW(
        key.key(), value_name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    // Type and size are checked again because the value can change between the two queries; out
    // keeps its old content on every failure.
    if (result != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(value))
        return false;
    out = value;
    return true;
}

bool reg_set_dword(const std::u16string& full_key_path, const std::u16string& value_name, uint32_t value)
{
    DWORD data = value;
    return set_value(full_key_path, value_name, REG_DWORD, &data, sizeof(data));
}

std::vector<std::u16string> reg_list_subkeys(const std::u16string& full_key_path)
{
    std::vector<std::u16string> names;
    OpenKey key(full_key_path, KEY_ENUMERATE_SUB_KEYS, false);
    if (!key.key())
        return names;
    for (DWORD index = 0;; ++index) {
        char16_t name[256] = {};
        // The call overwrites this with the length of the name found, so it must start at 255
        // again for each index.
        DWORD name_size = 255;
        LONG result = RegEnumKeyExW(key.key(), index, name, &name_size, nullptr, nullptr, nullptr, nullptr);
        // Running out of subkeys ends the loop here, and so does any other error; the names
        // gathered so far are returned either way.
        if (result != ERROR_SUCCESS)
            break;
        names.emplace_back(name, std::min<DWORD>(name_size, 255));
    }
    return names;
}
