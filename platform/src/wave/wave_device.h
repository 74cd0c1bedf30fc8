// What the wave output and input devices share: handles, callbacks, header flags and formats.
#pragma once

#include "wave/wave_backend.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

namespace platform {

// Handles of open wave devices: numbers never reused, so a stale handle never finds a device.
template <class Device> class WaveHandleTable {
public:
    explicit WaveHandleTable(uintptr_t tag)
        : m_tag(tag)
    {
    }

    uintptr_t insert(std::shared_ptr<Device> device)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        uintptr_t handle = m_tag + (++m_next << 4);
        m_devices[handle] = std::move(device);
        return handle;
    }

    std::shared_ptr<Device> find(const void* handle)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        auto it = m_devices.find(reinterpret_cast<uintptr_t>(handle));
        return it == m_devices.end() ? nullptr : it->second;
    }

    void remove(const void* handle)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_devices.erase(reinterpret_cast<uintptr_t>(handle));
    }

private:
    std::mutex m_mutex;
    uintptr_t m_tag;
    uintptr_t m_next = 0;
    std::map<uintptr_t, std::shared_ptr<Device>> m_devices;
};

// Where a device reports its events.
struct WaveCallback {
    DWORD type = CALLBACK_NULL;
    DWORD_PTR target = 0;
    DWORD_PTR instance = 0;

    void deliver(HANDLE device, UINT message, DWORD_PTR param) const;
};

// CALLBACK_NULL, CALLBACK_THREAD and CALLBACK_FUNCTION are served; other kinds are refused.
bool wave_callback_supported(DWORD flags);

// Header flags are read by the owner while the device thread finishes headers: the device sets
// them with release ordering after the header's counts.
inline DWORD load_flags(const WAVEHDR* header)
{
    return __atomic_load_n(&header->dwFlags, __ATOMIC_ACQUIRE);
}
inline void store_flags(WAVEHDR* header, DWORD flags)
{
    __atomic_store_n(&header->dwFlags, flags, __ATOMIC_RELEASE);
}

// Checks a PCM format a program may open: 8 or 16 bits, 1 to 8 channels, a sane rate and
// a consistent block align.
bool wave_format_valid(const WAVEFORMATEX* format, WaveFormat& out);

} // namespace platform
