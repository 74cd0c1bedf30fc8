// What the wave output and input devices share: handles, callbacks, header flags and formats.
#pragma once

#include "wave/wave_backend.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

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

    // Finds the device of a handle, or answers MMSYSERR_INVALHANDLE.
    MMRESULT lookup(const void* handle, std::shared_ptr<Device>& device)
    {
        device = find(handle);
        return device ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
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

// Checks the arguments of an open. Answers the result where the call ends before a device is made
// (a refusal, or a format query that passed); nothing where the device is to be opened with `format`.
std::optional<MMRESULT> wave_open_answer(
    UINT device_id, const WAVEFORMATEX* wave_format, DWORD flags, const void* result, WaveFormat& format);

// Fills in the time of `bytes` played or captured in the unit the caller asks for (bytes where
// the unit is not served).
void wave_report_position(uint64_t bytes, const WaveFormat& format, MMTIME* time);

// What both device kinds report of themselves; the caller adds what is its own.
template <class Caps> MMRESULT wave_get_caps(UINT device_id, Caps* caps, UINT size, const char* name)
{
    if (device_id != 0 && device_id != WAVE_MAPPER)
        return MMSYSERR_BADDEVICEID;
    if (!caps || size < sizeof(Caps))
        return MMSYSERR_INVALPARAM;
    std::memset(caps, 0, sizeof *caps);
    caps->vDriverVersion = 0x0100;
    for (int i = 0; name[i] && i < MAXPNAMELEN - 1; ++i)
        caps->szPname[i] = char16_t(name[i]);
    caps->dwFormats = 0xFFF;
    caps->wChannels = 2;
    return MMSYSERR_NOERROR;
}

// The helpers below serve both device classes, which share these members: `mutex`, `wake`,
// `handle`, `callback`, `format`, `backend`, `queue`, `position`, `closing` and `thread`.

// Gives a new device its handle, starts its thread and reports it open.
template <class Device, class Handle>
MMRESULT wave_start_device(
    WaveHandleTable<Device>& table, const std::shared_ptr<Device>& device, Handle* result, UINT open_message)
{
    if (!device->backend->start(device->format))
        return MMSYSERR_NODRIVER;
    std::lock_guard<std::recursive_mutex> guard(device->mutex);
    device->handle = reinterpret_cast<Handle>(table.insert(device));
    *result = device->handle;
    device->thread = std::thread([raw = device.get()] { raw->run(); });
    device->callback.deliver(device->handle, open_message, 0);
    return MMSYSERR_NOERROR;
}

// Closes a device whose queue is empty; `halt` stops it first, under its mutex.
template <class Device, class Halt>
MMRESULT wave_close_device(WaveHandleTable<Device>& table, HANDLE handle, UINT close_message, Halt halt)
{
    std::shared_ptr<Device> device;
    if (MMRESULT error = table.lookup(handle, device))
        return error;
    {
        std::lock_guard<std::recursive_mutex> guard(device->mutex);
        if (device->closing)
            return MMSYSERR_INVALHANDLE;
        if (!device->queue.empty())
            return WAVERR_STILLPLAYING;
        halt(*device);
        device->closing = true;
        device->wake.notify_all();
    }
    if (device->thread.get_id() == std::this_thread::get_id())
        device->thread.detach();
    else
        device->thread.join();
    device->callback.deliver(handle, close_message, 0);
    table.remove(handle);
    return MMSYSERR_NOERROR;
}

// Marks a header prepared or no longer prepared. A prepared input header needs a buffer; an output
// header may go without one when it holds no bytes.
template <class Device>
MMRESULT wave_mark_prepared(
    WaveHandleTable<Device>& table, HANDLE handle, WAVEHDR* header, UINT size, bool prepare, bool input)
{
    std::shared_ptr<Device> device;
    if (MMRESULT error = table.lookup(handle, device))
        return error;
    if (!header || size < sizeof(WAVEHDR)
        || (prepare && !header->lpData && (input || header->dwBufferLength)))
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::recursive_mutex> guard(device->mutex);
    DWORD flags = load_flags(header);
    if (flags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    if (prepare && wave_inject_failure("prepare"))
        return MMSYSERR_NOMEM;
    store_flags(header, prepare ? flags | WHDR_PREPARED : flags & ~DWORD(WHDR_PREPARED));
    return MMSYSERR_NOERROR;
}

// Queues a prepared header for the device thread. An input header must have room, and starts
// empty.
template <class Device>
MMRESULT wave_queue_header(
    WaveHandleTable<Device>& table, HANDLE handle, WAVEHDR* header, UINT size, bool input)
{
    std::shared_ptr<Device> device;
    if (MMRESULT error = table.lookup(handle, device))
        return error;
    if (!header || size < sizeof(WAVEHDR) || (input && header->dwBufferLength == 0))
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::recursive_mutex> guard(device->mutex);
    if (device->closing)
        return MMSYSERR_INVALHANDLE;
    DWORD flags = load_flags(header);
    if (!(flags & WHDR_PREPARED))
        return WAVERR_UNPREPARED;
    if (flags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    if (input)
        header->dwBytesRecorded = 0;
    store_flags(header, (flags & ~DWORD(WHDR_DONE)) | WHDR_INQUEUE);
    device->queue.push_back(header);
    device->wake.notify_all();
    return MMSYSERR_NOERROR;
}

// Under the device's mutex: takes the first queued header off the queue, marks it done and
// reports it with `message`.
template <class Device> void wave_finish_first(Device& device, UINT message)
{
    WAVEHDR* header = device.queue.front();
    device.queue.pop_front();
    store_flags(header, (load_flags(header) & ~DWORD(WHDR_INQUEUE)) | WHDR_DONE);
    device.callback.deliver(device.handle, message, DWORD_PTR(header));
}

template <class Device>
MMRESULT wave_get_position(WaveHandleTable<Device>& table, HANDLE handle, MMTIME* time, UINT size)
{
    std::shared_ptr<Device> device;
    if (MMRESULT error = table.lookup(handle, device))
        return error;
    if (!time || size < sizeof(MMTIME))
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::recursive_mutex> guard(device->mutex);
    wave_report_position(device->position, device->format, time);
    return MMSYSERR_NOERROR;
}

// Chunks of about 20 ms, whole frames, that the device threads hand to the host at a time.
inline size_t wave_chunk_bytes(const WaveFormat& format)
{
    return std::max<size_t>(
        format.block_align(), format.byte_rate() / 50 / format.block_align() * format.block_align());
}

} // namespace platform
