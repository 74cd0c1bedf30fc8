// waveOut: output devices that play queued headers in order on a thread of their own.
#include "wave/wave_device.h"

#include <cstring>
#include <deque>
#include <thread>
#include <vector>

namespace platform {

namespace {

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

void apply_volume(uint8_t* data, size_t bytes, const WaveFormat& format, DWORD volume)
{
    if (volume == 0xFFFFFFFF)
        return;
    uint32_t gain[2] = { volume & 0xFFFF, volume >> 16 };
    if (format.bits == 8) {
        for (size_t i = 0; i < bytes; ++i) {
            uint32_t g = gain[(i % format.channels) & 1];
            data[i] = uint8_t(128 + (int(data[i]) - 128) * int(g) / 65535);
        }
        return;
    }
    size_t samples = bytes / 2;
    for (size_t i = 0; i < samples; ++i) {
        uint32_t g = gain[(i % format.channels) & 1];
        int16_t s = int16_t(data[2 * i] | data[2 * i + 1] << 8);
        int v = int(s) * int(g) / 65535;
        data[2 * i] = uint8_t(v & 0xFF);
        data[2 * i + 1] = uint8_t((v >> 8) & 0xFF);
    }
}

void WaveOutDevice::finish_first()
{
    WAVEHDR* header = queue.front();
    queue.pop_front();
    offset = 0;
    store_flags(header, (load_flags(header) & ~DWORD(WHDR_INQUEUE)) | WHDR_DONE);
    callback.deliver(handle, MM_WOM_DONE, DWORD_PTR(header));
}

void WaveOutDevice::return_all()
{
    while (!queue.empty())
        finish_first();
}

void WaveOutDevice::run()
{
    // Chunks of about 20 ms, whole frames.
    size_t chunk_bytes = std::max<size_t>(
        format.block_align(), format.byte_rate() / 50 / format.block_align() * format.block_align());
    std::vector<uint8_t> chunk;
    std::unique_lock<std::recursive_mutex> lock(mutex);
    while (!closing) {
        if (paused || queue.empty()) {
            wake.wait(lock);
            continue;
        }
        WAVEHDR* header = queue.front();
        if (offset >= header->dwBufferLength) {
            finish_first();
            continue;
        }
        size_t n = std::min<size_t>(header->dwBufferLength - offset, chunk_bytes);
        chunk.assign(reinterpret_cast<uint8_t*>(header->lpData) + offset,
            reinterpret_cast<uint8_t*>(header->lpData) + offset + n);
        apply_volume(chunk.data(), n, format, volume);
        offset += n;
        uint64_t epoch = resets;
        lock.unlock();
        WaveClock::time_point due;
        {
            std::lock_guard<std::mutex> guard(backend_mutex);
            due = backend->write(chunk.data(), n);
        }
        lock.lock();
        if (resets != epoch)
            continue;
        position += n;
        wake.wait_until(lock, due, [&] { return closing || resets != epoch; });
        if (closing || resets != epoch)
            continue;
        if (!queue.empty() && queue.front() == header && offset >= header->dwBufferLength)
            finish_first();
    }
}

// Validates a handle and a header argument.
MMRESULT lookup(HWAVEOUT handle, std::shared_ptr<WaveOutDevice>& device)
{
    device = devices().find(handle);
    return device ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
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
    if (device_id != 0 && device_id != WAVE_MAPPER)
        return MMSYSERR_BADDEVICEID;
    if (!caps || size < sizeof(WAVEOUTCAPSW))
        return MMSYSERR_INVALPARAM;
    std::memset(caps, 0, sizeof *caps);
    caps->vDriverVersion = 0x0100;
    const char* name = "Wavorium audio output";
    for (int i = 0; name[i] && i < MAXPNAMELEN - 1; ++i)
        caps->szPname[i] = char16_t(name[i]);
    caps->dwFormats = 0xFFF;
    caps->wChannels = 2;
    caps->dwSupport = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutOpen(LPHWAVEOUT result, UINT device_id, LPCWAVEFORMATEX wave_format, DWORD_PTR callback,
    DWORD_PTR instance, DWORD flags)
{
    if (device_id != 0 && device_id != WAVE_MAPPER)
        return MMSYSERR_BADDEVICEID;
    WaveFormat format;
    if (!wave_format_valid(wave_format, format))
        return WAVERR_BADFORMAT;
    if (!wave_callback_supported(flags))
        return MMSYSERR_INVALFLAG;
    if (flags & WAVE_FORMAT_QUERY)
        return MMSYSERR_NOERROR;
    if (!result)
        return MMSYSERR_INVALPARAM;
    if (wave_inject_failure("open"))
        return MMSYSERR_ALLOCATED;
    WaveConfig config = wave_config();
    auto device = std::make_shared<WaveOutDevice>();
    device->format = format;
    device->callback.type = flags & CALLBACK_TYPEMASK;
    device->callback.target = callback;
    device->callback.instance = instance;
    device->backend = config.kind == WaveConfig::Kind::sdl ? make_sdl_output() : make_file_output(config);
    if (!device->backend->start(format))
        return MMSYSERR_NODRIVER;
    std::lock_guard<std::recursive_mutex> guard(device->mutex);
    device->handle = reinterpret_cast<HWAVEOUT>(devices().insert(device));
    *result = device->handle;
    device->thread = std::thread([raw = device.get()] { raw->run(); });
    device->callback.deliver(device->handle, MM_WOM_OPEN, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT handle)
{
    std::shared_ptr<WaveOutDevice> device;
    if (MMRESULT error = lookup(handle, device))
        return error;
    {
        std::lock_guard<std::recursive_mutex> guard(device->mutex);
        if (device->closing)
            return MMSYSERR_INVALHANDLE;
        if (!device->queue.empty())
            return WAVERR_STILLPLAYING;
        device->closing = true;
        device->wake.notify_all();
    }
    if (device->thread.get_id() == std::this_thread::get_id())
        device->thread.detach();
    else
        device->thread.join();
    device->callback.deliver(handle, MM_WOM_CLOSE, 0);
    devices().remove(handle);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT handle, LPWAVEHDR header, UINT size)
{
    std::shared_ptr<WaveOutDevice> device;
    if (MMRESULT error = lookup(handle, device))
        return error;
    if (!header || size < sizeof(WAVEHDR) || (!header->lpData && header->dwBufferLength))
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::recursive_mutex> guard(device->mutex);
    DWORD flags = load_flags(header);
    if (flags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    if (wave_inject_failure("prepare"))
        return MMSYSERR_NOMEM;
    store_flags(header, flags | WHDR_PREPARED);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT handle, LPWAVEHDR header, UINT size)
{
    std::shared_ptr<WaveOutDevice> device;
    if (MMRESULT error = lookup(handle, device))
        return error;
    if (!header || size < sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::recursive_mutex> guard(device->mutex);
    DWORD flags = load_flags(header);
    if (flags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    store_flags(header, flags & ~DWORD(WHDR_PREPARED));
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT handle, LPWAVEHDR header, UINT size)
{
    std::shared_ptr<WaveOutDevice> device;
    if (MMRESULT error = lookup(handle, device))
        return error;
    if (!header || size < sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::recursive_mutex> guard(device->mutex);
    if (device->closing)
        return MMSYSERR_INVALHANDLE;
    DWORD flags = load_flags(header);
    if (!(flags & WHDR_PREPARED))
        return WAVERR_UNPREPARED;
    if (flags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    store_flags(header, (flags & ~DWORD(WHDR_DONE)) | WHDR_INQUEUE);
    device->queue.push_back(header);
    device->wake.notify_all();
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutPause(HWAVEOUT handle)
{
    std::shared_ptr<WaveOutDevice> device;
    if (MMRESULT error = lookup(handle, device))
        return error;
    std::lock_guard<std::recursive_mutex> guard(device->mutex);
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
    if (MMRESULT error = lookup(handle, device))
        return error;
    std::lock_guard<std::recursive_mutex> guard(device->mutex);
    if (device->paused) {
        device->paused = false;
        std::lock_guard<std::mutex> backend_guard(device->backend_mutex);
        device->backend->set_paused(false);
        device->wake.notify_all();
    }
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT handle)
{
    std::shared_ptr<WaveOutDevice> device;
    if (MMRESULT error = lookup(handle, device))
        return error;
    std::lock_guard<std::recursive_mutex> guard(device->mutex);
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
    std::shared_ptr<WaveOutDevice> device;
    if (MMRESULT error = lookup(handle, device))
        return error;
    if (!time || size < sizeof(MMTIME))
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::recursive_mutex> guard(device->mutex);
    uint64_t bytes = device->position;
    switch (time->wType) {
    case TIME_SAMPLES:
        time->u.sample = DWORD(bytes / device->format.block_align());
        break;
    case TIME_MS:
        time->u.ms = DWORD(bytes * 1000 / device->format.byte_rate());
        break;
    default:
        time->wType = TIME_BYTES;
        time->u.cb = DWORD(bytes);
        break;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutSetVolume(HWAVEOUT handle, DWORD volume)
{
    std::shared_ptr<WaveOutDevice> device;
    if (MMRESULT error = lookup(handle, device))
        return error;
    std::lock_guard<std::recursive_mutex> guard(device->mutex);
    device->volume = volume;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetVolume(HWAVEOUT handle, LPDWORD volume)
{
    std::shared_ptr<WaveOutDevice> device;
    if (MMRESULT error = lookup(handle, device))
        return error;
    if (!volume)
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::recursive_mutex> guard(device->mutex);
    *volume = device->volume;
    return MMSYSERR_NOERROR;
}
