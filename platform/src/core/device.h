// The emulated device: its folder on the host, its settings, its runtime folder and the mapping
// of device paths ("\My Documents\a.wav") to host paths. Only the platform sees host paths.
#pragma once

#include "win/types.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct StorageCardMount {
    std::u16string device_folder; // "\Storage Card"
    std::string host_folder;
};

struct InfraredPeer {
    std::string name;
    int port = 0; // loopback TCP port of the peer's OBEX service
};

// Host-side choices kept in the device setting file in the device root.
struct DeviceSettings {
    std::string screen_profile = "240x320"; // "240x320", "480x640", "320x240", "640x480"
    int zoom = 2;
    std::string audio = "sdl"; // "sdl", "file", "null"
    std::string audio_file_input; // file device: input WAV or "tone:HZ", "noise", "silence"
    std::string oem_info = "Wavorium Linux Device";
    std::vector<StorageCardMount> storage_cards;
    std::vector<InfraredPeer> infrared_peers;
    bool display_power = true; // the display driver's power escapes
};

// The host folder of the device root, without a trailing slash. The first call creates and
// seeds a missing device (the folders of a new device, its system sounds, its registry).
// WAVORIUM_DEVICE names the folder; without it $XDG_DATA_HOME/wavorium/device (or
// ~/.local/share/wavorium/device).
const std::string& device_root();

// The device's settings, read once from the setting file.
const DeviceSettings& device_settings();

// The private runtime folder of this device (mode 0700, keyed by the device folder) for window
// tables, named objects, shared memory and sockets; made and held from the process's first use.
const std::string& runtime_dir();

enum class PathUse {
    existing, // the path must name something that may or may not exist; each component resolved
    create, // the last component will be created: its name is checked for invalid characters
};

// Maps a device path (absolute, "\" or "/" separated) to its host path. Components resolve
// exactly, else by a case-insensitive scan of their folder; "." is skipped, ".." goes up but
// never above the root (refused). Storage-card folders map to their host folders. Returns
// ERROR_SUCCESS or the error the calling API reports (ERROR_PATH_NOT_FOUND, ERROR_INVALID_NAME).
DWORD resolve_device_path(std::u16string_view device_path, std::string& host_path, PathUse use);

// The device path of a host path inside the device or a storage card (empty when it lies
// outside).
std::u16string device_path_of_host(const std::string& host_path);

// A name the device accepts for a new file or folder: not empty, none of \ / : * ? " < > |
// and no control characters.
bool is_valid_name(std::u16string_view name);

// The host path of the device setting file ("device.ini" in the device root).
std::string device_setting_file();

// Reads a setting file's text into settings (unknown keys and bad lines are skipped).
void parse_device_settings(const std::string& text, DeviceSettings& settings);

// The host path of a file in the runtime folder ("registry.lock" -> "<runtime>/registry.lock").
std::string runtime_path(const std::string& name);

// Creates a host folder with mode 0700 (and its missing parents) when it does not exist.
bool make_private_folder(const std::string& host_folder);

} // namespace platform
