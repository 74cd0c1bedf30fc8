// The registry calls over the device's store file, shared by every process of the device.
//
// Every call first compares the store file's identity (inode, size, times) with what it read last
// and reads it again when another process replaced it. A change takes the device's registry lock
// (a lock file in the runtime folder), reads the latest file, applies the change and replaces the
// file atomically, so changes of two processes never overwrite each other.
#include "win/registry.h"
#include "core/device.h"
#include "core/host_text.h"
#include "core/kernel_object.h"
#include "registry/registry_store.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr size_t max_key_name = 255;
constexpr size_t max_value_name = 16383;
constexpr size_t max_file_size = 64u << 20;

struct Stamp {
    ino_t inode = 0;
    off_t size = -1;
    struct timespec mtime = {};
    struct timespec ctime = {};
    bool operator==(const Stamp& o) const
    {
        return inode == o.inode && size == o.size && mtime.tv_sec == o.mtime.tv_sec
            && mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec
            && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

Stamp stamp_of(const struct stat& st)
{
    Stamp s;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.mtime = st.st_mtim;
    s.ctime = st.st_ctim;
    return s;
}

struct OpenKey {
    int root = 0;
    std::vector<std::u16string> path;
};

class Store {
public:
    std::mutex mutex;
    RegistryTree tree;
    std::map<uintptr_t, OpenKey> handles;

    Store()
        : m_file(registry_file(device_root()))
        , m_lock_file(runtime_path("registry.lock"))
    {
        // What a writer killed mid-save left; nobody writes while the lock is ours.
        WriteLock lock(m_lock_file);
        if (lock.held())
            remove_stale_temporaries(m_file);
    }

    // Brings the tree up to date with the file (call with the mutex held).
    void refresh()
    {
        int fd = ::open(m_file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            if (m_stamp.size != -2) {
                tree = RegistryTree();
                m_stamp = Stamp();
                m_stamp.size = -2; // no file
            }
            return;
        }
        struct stat st;
        if (::fstat(fd, &st) != 0 || stamp_of(st) == m_stamp) {
            ::close(fd);
            return;
        }
        std::string text;
        if (st.st_size > 0 && size_t(st.st_size) <= max_file_size) {
            text.resize(size_t(st.st_size));
            size_t done = 0;
            while (done < text.size()) {
                ssize_t n = ::read(fd, text.data() + done, text.size() - done);
                if (n <= 0)
                    break;
                done += size_t(n);
            }
            text.resize(done);
        }
        ::close(fd);
        tree.load(text);
        m_stamp = stamp_of(st);
    }

    // Holds the device's registry lock while a change is made.
    class WriteLock {
    public:
        explicit WriteLock(const std::string& path)
        {
            m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (m_fd >= 0)
                while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) { }
        }
        ~WriteLock()
        {
            if (m_fd >= 0)
                ::close(m_fd);
        }
        bool held() const { return m_fd >= 0; }

    private:
        int m_fd = -1;
    };

    // Takes the device's registry lock for a change and brings the tree up to date (call with the
    // mutex held); nullptr when the lock cannot be had.
    std::unique_ptr<WriteLock> begin_change()
    {
        auto lock = std::make_unique<WriteLock>(m_lock_file);
        if (!lock->held())
            return nullptr;
        refresh();
        return lock;
    }

    // Writes the tree (call with the mutex and the write lock held).
    LONG commit()
    {
        if (!write_file_atomically(m_file, tree.save())) {
            m_stamp = Stamp();
            refresh();
            return ERROR_CANTWRITE;
        }
        struct stat st;
        if (::stat(m_file.c_str(), &st) == 0)
            m_stamp = stamp_of(st);
        else
            m_stamp = Stamp();
        return ERROR_SUCCESS;
    }

    uintptr_t add_handle(OpenKey key)
    {
        uintptr_t h = m_next_handle;
        m_next_handle += 4;
        handles.emplace(h, std::move(key));
        return h;
    }

private:
    std::string m_file;
    std::string m_lock_file;
    Stamp m_stamp;
    uintptr_t m_next_handle = 0x1000;
};

Store& store()
{
    static Store* s = new Store; // never destroyed: keys may be used during exit
    return *s;
}

// The root and path a handle stands for.
LONG key_of_handle(Store& s, HKEY key, OpenKey& out)
{
    int root = registry_root_index(key);
    if (root >= 0) {
        out.root = root;
        out.path.clear();
        return ERROR_SUCCESS;
    }
    auto it = s.handles.find(reinterpret_cast<uintptr_t>(key));
    if (it == s.handles.end())
        return ERROR_INVALID_HANDLE;
    out = it->second;
    return ERROR_SUCCESS;
}

LONG split_sub_key(LPCWSTR sub_key, std::vector<std::u16string>& parts)
{
    std::u16string_view text = text_view(sub_key);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(u'\\', start);
        if (end == std::u16string_view::npos)
            end = text.size();
        if (end > start) {
            if (end - start > max_key_name)
                return ERROR_INVALID_PARAMETER;
            parts.emplace_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return ERROR_SUCCESS;
}

RegistryKey* find_key(Store& s, const OpenKey& key)
{
    RegistryKey* k = s.tree.roots[key.root].get();
    for (const auto& part : key.path) {
        k = k->child(part);
        if (!k)
            return nullptr;
    }
    return k;
}

// The live key of a handle (with the store up to date), or the error to report.
LONG live_key(Store& s, HKEY handle, RegistryKey*& key, OpenKey* open = nullptr)
{
    OpenKey k;
    LONG r = key_of_handle(s, handle, k);
    if (r != ERROR_SUCCESS)
        return r;
    key = find_key(s, k);
    if (!key)
        return ERROR_KEY_DELETED;
    if (open)
        *open = std::move(k);
    return ERROR_SUCCESS;
}

// The key a handle and a sub key path name: `base` is the handle's own key (live), `target` the
// key the path leads to from there (not looked up).
LONG named_key(Store& s, HKEY key, LPCWSTR sub_key, OpenKey& base, OpenKey& target)
{
    RegistryKey* live;
    if (LONG r = live_key(s, key, live, &base); r != ERROR_SUCCESS)
        return r;
    std::vector<std::u16string> parts;
    if (LONG r = split_sub_key(sub_key, parts); r != ERROR_SUCCESS)
        return r;
    target = base;
    target.path.insert(target.path.end(), parts.begin(), parts.end());
    return ERROR_SUCCESS;
}

// Opens a handle of the key a sub key path names below a handle, once `open` (given the store, the
// handle's key and the named key) succeeds; the store is locked and up to date meanwhile.
template <class Open> LONG open_below(HKEY key, LPCWSTR sub_key, PHKEY result, Open open)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    Store& s = store();
    std::lock_guard guard(s.mutex);
    s.refresh();
    OpenKey base, target;
    if (LONG r = named_key(s, key, sub_key, base, target); r != ERROR_SUCCESS)
        return r;
    if (LONG r = open(s, base, target); r != ERROR_SUCCESS)
        return r;
    *result = reinterpret_cast<HKEY>(s.add_handle(std::move(target)));
    return ERROR_SUCCESS;
}

// Runs `use` on the live key of a handle, with the store locked and up to date.
template <class Use> LONG with_key(HKEY handle, Use use)
{
    Store& s = store();
    std::lock_guard guard(s.mutex);
    s.refresh();
    RegistryKey* k;
    if (LONG r = live_key(s, handle, k); r != ERROR_SUCCESS)
        return r;
    return use(*k);
}

// Runs `change` on the live key of a handle under the device's registry lock, and writes the
// store when it succeeds.
template <class Change> LONG change_key(HKEY handle, Change change)
{
    Store& s = store();
    std::lock_guard guard(s.mutex);
    auto lock = s.begin_change();
    if (!lock)
        return ERROR_CANTWRITE;
    RegistryKey* k;
    if (LONG r = live_key(s, handle, k); r != ERROR_SUCCESS)
        return r;
    if (LONG r = change(*k); r != ERROR_SUCCESS)
        return r;
    return s.commit();
}

// Keys have no class and no time of their last change.
void report_no_class(LPWSTR class_name, LPDWORD class_size, LPFILETIME last_write_time)
{
    if (class_name && class_size && *class_size > 0)
        class_name[0] = 0;
    if (class_size)
        *class_size = 0;
    if (last_write_time)
        *last_write_time = FILETIME { 0, 0 };
}

std::u16string value_name_of(LPCWSTR name)
{
    return std::u16string(text_view(name));
}

LONG copy_value(const RegistryValue& value, LPDWORD type, LPBYTE data, LPDWORD data_size)
{
    if (type)
        *type = value.type;
    DWORD size = DWORD(value.data.size());
    if (!data_size)
        return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    if (!data) {
        *data_size = size;
        return ERROR_SUCCESS;
    }
    if (*data_size < size) {
        *data_size = size;
        return ERROR_MORE_DATA;
    }
    if (size)
        std::memcpy(data, value.data.data(), size);
    *data_size = size;
    return ERROR_SUCCESS;
}

LONG copy_name(const std::u16string& name, LPWSTR out, LPDWORD out_size)
{
    if (!out || !out_size)
        return ERROR_INVALID_PARAMETER;
    if (*out_size < name.size() + 1) {
        *out_size = DWORD(name.size());
        return ERROR_MORE_DATA;
    }
    std::memcpy(out, name.data(), name.size() * sizeof(char16_t));
    out[name.size()] = 0;
    *out_size = DWORD(name.size());
    return ERROR_SUCCESS;
}

} // namespace

} // namespace platform

using namespace platform;

LONG RegCreateKeyExW(HKEY key, LPCWSTR sub_key, DWORD, LPWSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES,
    PHKEY result, LPDWORD disposition)
{
    return open_below(key, sub_key, result, [&](Store& s, const OpenKey& open, const OpenKey& target) {
        bool created = false;
        if (!find_key(s, target)) {
            auto lock = s.begin_change();
            if (!lock)
                return LONG(ERROR_CANTWRITE);
            RegistryKey* k = find_key(s, open);
            if (!k)
                return LONG(ERROR_KEY_DELETED);
            for (size_t i = open.path.size(); i < target.path.size(); ++i) {
                bool made = false;
                k = k->child_or_new(target.path[i], &made);
                created = created || made;
            }
            if (created)
                if (LONG r = s.commit(); r != ERROR_SUCCESS)
                    return r;
        }
        if (disposition)
            *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        return LONG(ERROR_SUCCESS);
    });
}

LONG RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD, REGSAM, PHKEY result)
{
    return open_below(key, sub_key, result, [&](Store& s, const OpenKey&, const OpenKey& target) {
        return find_key(s, target) ? LONG(ERROR_SUCCESS) : LONG(ERROR_FILE_NOT_FOUND);
    });
}

LONG RegCloseKey(HKEY key)
{
    if (registry_root_index(key) >= 0)
        return ERROR_SUCCESS;
    Store& s = store();
    std::lock_guard guard(s.mutex);
    return s.handles.erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueExW(HKEY key, LPCWSTR value_name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD data_size)
{
    return with_key(key, [&](RegistryKey& k) {
        RegistryValue* value = k.value(value_name_of(value_name));
        if (!value)
            return LONG(ERROR_FILE_NOT_FOUND);
        return copy_value(*value, type, data, data_size);
    });
}

LONG RegSetValueExW(HKEY key, LPCWSTR value_name, DWORD, DWORD type, const BYTE* data, DWORD data_size)
{
    if (!data && data_size)
        return ERROR_INVALID_PARAMETER;
    std::u16string name = value_name_of(value_name);
    if (name.size() > max_value_name)
        return ERROR_INVALID_PARAMETER;
    return change_key(key, [&](RegistryKey& k) {
        k.set_value(name, type, data, data_size);
        return LONG(ERROR_SUCCESS);
    });
}

LONG RegDeleteValueW(HKEY key, LPCWSTR value_name)
{
    return change_key(key, [&](RegistryKey& k) {
        return k.remove_value(value_name_of(value_name)) ? LONG(ERROR_SUCCESS) : LONG(ERROR_FILE_NOT_FOUND);
    });
}

LONG RegDeleteKeyW(HKEY key, LPCWSTR sub_key)
{
    Store& s = store();
    std::lock_guard guard(s.mutex);
    auto lock = s.begin_change();
    if (!lock)
        return ERROR_CANTWRITE;
    OpenKey open, target;
    if (LONG r = named_key(s, key, sub_key, open, target); r != ERROR_SUCCESS)
        return r;
    if (target.path.empty())
        return ERROR_ACCESS_DENIED; // a root cannot be deleted
    if (!find_key(s, target))
        return ERROR_FILE_NOT_FOUND;
    std::u16string last = target.path.back();
    target.path.pop_back();
    find_key(s, target)->remove_child(last);
    return s.commit();
}

LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD name_size, LPDWORD, LPWSTR class_name,
    LPDWORD class_size, LPFILETIME last_write_time)
{
    return with_key(key, [&](RegistryKey& k) {
        if (index >= k.children.size())
            return LONG(ERROR_NO_MORE_ITEMS);
        if (LONG r = copy_name(k.children[index]->name, name, name_size); r != ERROR_SUCCESS)
            return r;
        report_no_class(class_name, class_size, last_write_time);
        return LONG(ERROR_SUCCESS);
    });
}

LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR value_name, LPDWORD value_name_size, LPDWORD, LPDWORD type,
    LPBYTE data, LPDWORD data_size)
{
    return with_key(key, [&](RegistryKey& k) {
        if (index >= k.values.size())
            return LONG(ERROR_NO_MORE_ITEMS);
        const RegistryValue& value = k.values[index];
        if (LONG r = copy_name(value.name, value_name, value_name_size); r != ERROR_SUCCESS)
            return r;
        return copy_value(value, type, data, data_size);
    });
}

LONG RegQueryInfoKeyW(HKEY key, LPWSTR class_name, LPDWORD class_size, LPDWORD, LPDWORD sub_keys,
    LPDWORD max_sub_key_length, LPDWORD max_class_length, LPDWORD values, LPDWORD max_value_name_length,
    LPDWORD max_value_length, LPDWORD security_descriptor_size, LPFILETIME last_write_time)
{
    return with_key(key, [&](RegistryKey& k) {
        report_no_class(class_name, class_size, last_write_time);
        DWORD longest_key = 0, longest_name = 0, longest_value = 0;
        for (const auto& child : k.children)
            longest_key = std::max(longest_key, DWORD(child->name.size()));
        for (const auto& value : k.values) {
            longest_name = std::max(longest_name, DWORD(value.name.size()));
            longest_value = std::max(longest_value, DWORD(value.data.size()));
        }
        if (sub_keys)
            *sub_keys = DWORD(k.children.size());
        if (max_sub_key_length)
            *max_sub_key_length = longest_key;
        if (max_class_length)
            *max_class_length = 0;
        if (values)
            *values = DWORD(k.values.size());
        if (max_value_name_length)
            *max_value_name_length = longest_name;
        if (max_value_length)
            *max_value_length = longest_value;
        if (security_descriptor_size)
            *security_descriptor_size = 0;
        return LONG(ERROR_SUCCESS);
    });
}

LONG RegFlushKey(HKEY key)
{
    Store& s = store();
    std::lock_guard guard(s.mutex);
    OpenKey open;
    return key_of_handle(s, key, open);
}
