// waveOut: output devices that play queued headers in order on a thread of their own.
#include "wave/wave_device.h"

#include <cstring>
#include <deque>
#include <thread>
#include <vector>

namespace platform {

namespace {

// The playing thread in run() copies a piece of the first queued header under `mutex`, writes it
// to the back end with only `backend_mutex` held, and returns the header once its last piece is
// due. `resets` tells the thread that the queue was emptied while it was unlocked.
class WaveOutDevice {
public:
    std::recursive_mutex mutex;
    std::condition_variable_any wake;
    std::mutex backend_mutex; // taken after `mutex` when both are held
    HWAVEOUT handle = nullptr;
    WaveCallback callback;
    WaveFormat format;
    std::unique_ptr<WaveOutputBackend> backend;
    std::deque<WAVEHDR*> queue;
    size_t offset = 0; // bytes of the first queued header already handed to the host
    uint64_t position = 0; // bytes played since open or the last reset
    uint64_t resets = 0;
    bool paused = false;
    bool closing = false;
    // The low 16 bits are the gain of even channels and the high 16 bits that of odd ones; 0xFFFF
    // is full level.
    DWORD volume = 0xFFFFFFFF;
    std::thread thread;

    void run();
    // Under `mutex`: the first queued header is done.
    void finish_first();
    void return_all();
};

WaveHandleTable<WaveOutDevice>& devices()
{
    static auto* table = new WaveHandleTable<WaveOutDevice>(0x5700000);
    return *table;
}

// Scales samples in place. `data` must start at the first channel of a frame, because the channel
// is worked out from the index. With a gain of 32768, a 16-bit sample of 1000 becomes 500.
void apply_volume(uint8_t* data, size_t bytes, const WaveFormat& format, DWORD volume)
{
    if (volume == 0xFFFFFFFF)
        return;
    uint32_t gain[2] = { volume & 0xFFFF, volume >> 16 };
    if (format.bits == 8) {
        for (size_t i = 0; i < bytes; ++i) {
            uint32_t g = gain[(i % format.channels) & 1];
            // 8-bit samples are unsigned with silence at 128, so the distance from 128 is scaled:
            // at gain 32768, 200 becomes 128 + 36 = 164.
            data[i] = uint8_t(128 + (int(data[i]) - 128) * int(g) / 65535);
        }
        return;
    }
    size_t samples = bytes / 2;
    for (size_t i = 0; i < samples; ++i) {
        uint32_t g = gain[(i % format.channels) & 1];
        // Built from bytes, low one first, so neither the host's byte order nor the alignment of
        // `data` matters: 0x34, 0x12 gives 0x1234.
        int16_t s = int16_t(data[2 * i] | data[2 * i + 1] << 8);
        // The product fits an int even at the extremes: 32768 * 65535 is 2147450880, just under
        // the limit of 2147483647.
        int v = int(s) * int(g) / 65535;
        data[2 * i] = uint8_t(v & 0xFF);
        data[2 * i + 1] = uint8_t((v >> 8) & 0xFF);
    }
}

void WaveOutDevice::finish_first()
{
    // The next header must play from its first byte, so the offset goes back before the queue
    // moves on.
    offset = 0;
    wave_finish_first(*this, MM_WOM_DONE);
}

void WaveOutDevice::return_all()
{
    while (!queue.empty())
        finish_first();
}

void WaveOutDevice::run()
{
    size_t chunk_bytes = wave_chunk_bytes(format);
    std::vector<uint8_t> chunk;
    std::unique_lock<std::recursive_mutex> lock(mutex);
    while (!closing) {
        if (paused || queue.empty()) {
            wake.wait(lock);
            continue;
        }
        WAVEHDR* header = queue.front();
        // A header of length 0 is finished here with nothing written.
        if (offset >= header->dwBufferLength) {
            finish_first();
            continue;
        }
        // A header of 10000 bytes with chunks of 4096 goes out as 4096, 4096 and 1808.
        size_t n = std::min<size_t>(header->dwBufferLength - offset, chunk_bytes);
        // The copy keeps the application's samples unchanged by the volume. It also lets the write
        // go on without `mutex`, when a reset may hand the header back to the application.
        chunk.assign(reinterpret_cast<uint8_t*>(header->lpData) + offset,
            reinterpret_cast<uint8_t*>(header->lpData) + offset + n);
        apply_volume(chunk.data(), n, format, volume);
        // Advanced before unlocking: a reset during the write sets the offset to 0, and a later
        // addition would skip the start of the next header.
        offset += n;
        uint64_t epoch = resets;
        lock.unlock();
        WaveClock::time_point due;
        {
            std::lock_guard<std::mutex> guard(backend_mutex);
            due = backend->write(chunk.data(), n);
        }
        lock.lock();
        // After a reset `header` may no longer be queued and the position starts again from 0, so
        // these bytes are not counted.
        if (resets != epoch)
            continue;
        position += n;
        // The last piece's due time also delays the header's return. A pause or a new header does
        // not cut this wait short.
        wake.wait_until(lock, due, [&] { return closing || resets != epoch; });
        if (closing || resets != epoch)
            continue;
        // The header goes back only when it is still first and all its bytes have been handed
        // over; otherwise the loop takes its next piece.
        if (!queue.empty() && queue.front() == header && offset >= header->dwBufferLength)
            finish_first();
    }
}

} // namespace

} // namespace platform

using namespace platform;

UINT waveOutGetNumDevs()
{
    return 1;
}

MMRESULT waveOutGetDevCaps(UINT device_id, LPWAVEOUTCAPSW caps, UINT size)
{
    MMRESULT result = wave_get_caps(device_id, caps, size, "Wavorium audio output");
    // The caller's structure is touched only after the shared helper has accepted it.
    if (result == MMSYSERR_NOERROR)
        caps->dwSupport = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME;
    return result;
}

MMRESULT waveOutOpen(LPHWAVEOUT result, UINT device_id, LPCWAVEFORMATEX wave_format, DWORD_PTR callback,
    DWORD_PTR instance, DWORD flags)
{
    WaveFormat format;
    if (std::optional<MMRESULT> answer = wave_open_answer(device_id, wave_format, flags, result, format))
        return *answer;
    WaveConfig config = wave_config();
    auto device = std::make_shared<WaveOutDevice>();
    device->format = format;
    device->callback = WaveCallback { flags & CALLBACK_TYPEMASK, callback, instance };
    device->backend = config.kind == WaveConfig::Kind::sdl ? make_sdl_output() : make_file_output(config);
    return wave_start_device(devices(), device, result, MM_WOM_OPEN);
}

MMRESULT waveOutClose(HWAVEOUT handle)
{
    // An output device has nothing to stop once its queue is empty.
    return wave_close_device(devices(), handle, MM_WOM_CLOSE, [](WaveOutDevice&) {});
}

MMRESULT waveOutPrepareHeader(HWAVEOUT handle, LPWAVEHDR header, UINT size)
{
    return wave_mark_prepared(devices(), handle, header, size, true, false);
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT handle, LPWAVEHDR header, UINT size)
{
    return wave_mark_prepared(devices(), handle, header, size, false, false);
}

MMRESULT waveOutWrite(HWAVEOUT handle, LPWAVEHDR header, UINT size)
{
    // The last flag is false for output; waveInAddBuffer passes true to the same helper.
    return wave_queue_header(devices(), handle, header, size, false);
}

MMRESULT waveOutPause(HWAVEOUT handle)
{
    std::shared_ptr<WaveOutDevice> device;
    if (MMRESULT error = devices().lookup(handle, device))
        return error;
    std::lock_guard<std::recursive_mutex> guard(device->mutex);
    // The back end hears only of real changes. No wake is needed, since run() tests `paused`
    // before it takes another piece.
    if (!device->paused) {
        device->paused = true;
        std::lock_guard<std::mutex> backend_guard(device->backend_mutex);
        device->backend->set_paused(true);
    }
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutRestart(HWAVEOUT handle)
{
    std::shared_ptr<WaveOutDevice> device;
    if (MMRESULT error = devices().lookup(handle, device))
        return error;
    std::lock_guard<std::recursive_mutex> guard(device->mutex);
    if (device->paused) {
        device->paused = false;
        std::lock_guard<std::mutex> backend_guard(device->backend_mutex);
        device->backend->set_paused(false);
        // The thread may be asleep with no time limit because of the pause, so it has to be woken.
        device->wake.notify_all();
    }
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT handle)
{
    std::shared_ptr<WaveOutDevice> device;
    if (MMRESULT error = devices().lookup(handle, device))
        return error;
    std::lock_guard<std::recursive_mutex> guard(device->mutex);
    // Changed before `mutex` is released, so a thread coming back from a write sees the reset and
    // leaves the new position alone. Taking `backend_mutex` below waits for a write in progress
    // before the flush.
    ++device->resets;
    {
        std::lock_guard<std::mutex> backend_guard(device->backend_mutex);
        device->backend->flush();
    }
    device->return_all();
    device->position = 0;
    device->wake.notify_all();
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetPosition(HWAVEOUT handle, LPMMTIME time, UINT size)
{
    return wave_get_position(devices(), handle, time, size);
}

MMRESULT waveOutSetVolume(HWAVEOUT handle, DWORD volume)
{
    std::shared_ptr<WaveOutDevice> device;
    if (MMRESULT error = devices().lookup(handle, device))
        return error;
    std::lock_guard<std::recursive_mutex> guard(device->mutex);
    // Takes effect from the next piece that run() copies; pieces already written keep the old
    // level.
    device->volume = volume;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetVolume(HWAVEOUT handle, LPDWORD volume)
{
    std::shared_ptr<WaveOutDevice> device;
    if (MMRESULT error = devices().lookup(handle, device))
        return error;
    // The handle is checked first, so a bad handle with a null pointer reports the handle's error.
    if (!volume)
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::recursive_mutex> guard(device->mutex);
    *volume = device->volume;
    return MMSYSERR_NOERROR;
}
