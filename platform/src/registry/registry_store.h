// The registry's store: a tree of keys and values kept in one file in the device.
#pragma once

#include "win/types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct RegistryValue {
    std::u16string name; // empty: the key's default value
    DWORD type = 0;
    std::vector<uint8_t> data;
};

struct RegistryKey {
    std::u16string name;
    std::vector<std::unique_ptr<RegistryKey>> children; // kept in name order, without regard to case
    std::vector<RegistryValue> values; // in the order they were first set

    RegistryKey* child(std::u16string_view name) const;
    // The child of that name, created when missing (created is set then).
    RegistryKey* child_or_new(std::u16string_view name, bool* created = nullptr);
    bool remove_child(std::u16string_view name);
    RegistryValue* value(std::u16string_view name);
    void set_value(std::u16string_view name, DWORD type, const uint8_t* data, size_t size);
    bool remove_value(std::u16string_view name);
};

// The five roots, indexed by the low bits of their HKEY value (0 classes root ... 5 current config).
constexpr int registry_root_count = 6;

struct RegistryTree {
    std::unique_ptr<RegistryKey> roots[registry_root_count];

    RegistryTree();
    // Replaces the tree with the keys and values of a store file's text; lines that do not
    // parse are skipped.
    void load(std::string_view text);
    std::string save() const;
};

// Root index of a predefined HKEY, or -1.
int registry_root_index(HKEY key);

// Writes the registry of a new device (the shell's hardware-button list and the sound types of
// HKEY_CLASSES_ROOT) into the device folder at device_root, when it has none yet.
bool seed_registry(const std::string& device_root);

// Replaces a host file by the text in one step: the temporary file path + ".new", then a rename.
// Call under the lock that keeps every writer of the file apart.
bool write_file_atomically(const std::string& path, const std::string& text);
// Removes what killed writers left beside the file: path + ".new" and the older
// "<name>.<pid>.new" files. Call under the same lock.
void remove_stale_temporaries(const std::string& path);

// The host path of the store file of the device at device_root.
std::string registry_file(const std::string& device_root);

} // namespace platform
