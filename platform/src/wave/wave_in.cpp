// waveIn: input devices that fill queued headers in order on a thread of their own.
#include "wave/wave_device.h"

#include <cstring>
#include <deque>
#include <thread>
#include <vector>

namespace platform {

namespace {

class WaveInDevice {
public:
    std::recursive_mutex mutex;
    std::condition_variable_any wake;
    std::mutex backend_mutex; // taken after `mutex` when both are held
    HWAVEIN handle = nullptr;
    WaveCallback callback;
    WaveFormat format;
    std::unique_ptr<WaveInputBackend> backend;
    std::deque<WAVEHDR*> queue;
    uint64_t position = 0; // bytes captured since open or the last reset
    uint64_t runs = 0; // changes at every start, stop and reset
    bool started = false;
    bool closing = false;
    bool immediate = false; // input is produced only while a header waits for it
    int overrun = 0;
    int filled = 0;
    size_t drop_bytes = 0;
    std::thread thread;

    void run();
    // Under `mutex`: the first queued header is done.
    void finish_first();
    void deposit(const uint8_t* data, size_t bytes);
    void halt();
};

WaveHandleTable<WaveInDevice>& devices()
{
    static auto* table = new WaveHandleTable<WaveInDevice>(0x5710000);
    return *table;
}

void WaveInDevice::finish_first()
{
    WAVEHDR* header = queue.front();
    queue.pop_front();
    store_flags(header, (load_flags(header) & ~DWORD(WHDR_INQUEUE)) | WHDR_DONE);
    callback.deliver(handle, MM_WIM_DATA, DWORD_PTR(header));
}

void WaveInDevice::deposit(const uint8_t* data, size_t bytes)
{
    size_t used = 0;
    while (used < bytes) {
        if (drop_bytes) {
            size_t n = std::min(drop_bytes, bytes - used);
            drop_bytes -= n;
            used += n;
            continue;
        }
        if (queue.empty())
            return; // no header waits: the rest is lost
        WAVEHDR* header = queue.front();
        size_t n = std::min<size_t>(header->dwBufferLength - header->dwBytesRecorded, bytes - used);
        std::memcpy(header->lpData + header->dwBytesRecorded, data + used, n);
        header->dwBytesRecorded += DWORD(n);
        used += n;
        position += n;
        if (header->dwBytesRecorded == header->dwBufferLength) {
            finish_first();
            if (overrun > 0 && ++filled % overrun == 0)
                drop_bytes = header->dwBufferLength;
        }
    }
}

void WaveInDevice::halt()
{
    ++runs;
    if (started) {
        started = false;
        std::lock_guard<std::mutex> guard(backend_mutex);
        backend->set_running(false);
    }
}

void WaveInDevice::run()
{
    size_t chunk_bytes = std::max<size_t>(
        format.block_align(), format.byte_rate() / 50 / format.block_align() * format.block_align());
    std::vector<uint8_t> chunk(chunk_bytes);
    std::unique_lock<std::recursive_mutex> lock(mutex);
    while (!closing) {
        if (!started || (immediate && queue.empty())) {
            wake.wait(lock);
            continue;
        }
        uint64_t epoch = runs;
        lock.unlock();
        WaveClock::time_point due;
        size_t n;
        {
            std::lock_guard<std::mutex> guard(backend_mutex);
            n = backend->read(chunk.data(), chunk_bytes, due);
        }
        lock.lock();
        if (closing || runs != epoch)
            continue;
        deposit(chunk.data(), n);
        wake.wait_until(lock, due, [&] { return closing || runs != epoch; });
    }
}

MMRESULT lookup(HWAVEIN handle, std::shared_ptr<WaveInDevice>& device)
{
    device = devices().find(handle);
    return device ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

} // namespace

} // namespace platform

using namespace platform;

UINT waveInGetNumDevs()
{
    return 1;
}

MMRESULT waveInGetDevCaps(UINT device_id, LPWAVEINCAPSW caps, UINT size)
{
    if (device_id != 0 && device_id != WAVE_MAPPER)
        return MMSYSERR_BADDEVICEID;
    if (!caps || size < sizeof(WAVEINCAPSW))
        return MMSYSERR_INVALPARAM;
    std::memset(caps, 0, sizeof *caps);
    caps->vDriverVersion = 0x0100;
    const char* name = "Wavorium audio input";
    for (int i = 0; name[i] && i < MAXPNAMELEN - 1; ++i)
        caps->szPname[i] = char16_t(name[i]);
    caps->dwFormats = 0xFFF;
    caps->wChannels = 2;
    return MMSYSERR_NOERROR;
}

MMRESULT waveInOpen(LPHWAVEIN result, UINT device_id, LPCWAVEFORMATEX wave_format, DWORD_PTR callback,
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
    auto device = std::make_shared<WaveInDevice>();
    device->format = format;
    device->callback.type = flags & CALLBACK_TYPEMASK;
    device->callback.target = callback;
    device->callback.instance = instance;
    device->immediate = config.kind != WaveConfig::Kind::sdl && config.pace <= 0;
    device->overrun = config.kind == WaveConfig::Kind::sdl ? 0 : config.overrun;
    device->backend = config.kind == WaveConfig::Kind::sdl ? make_sdl_input() : make_file_input(config);
    if (!device->backend->start(format))
        return MMSYSERR_NODRIVER;
    std::lock_guard<std::recursive_mutex> guard(device->mutex);
    device->handle = reinterpret_cast<HWAVEIN>(devices().insert(device));
    *result = device->handle;
    device->thread = std::thread([raw = device.get()] { raw->run(); });
    device->callback.deliver(device->handle, MM_WIM_OPEN, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInClose(HWAVEIN handle)
{
    std::shared_ptr<WaveInDevice> device;
    if (MMRESULT error = lookup(handle, device))
        return error;
    {
        std::lock_guard<std::recursive_mutex> guard(device->mutex);
        if (device->closing)
            return MMSYSERR_INVALHANDLE;
        if (!device->queue.empty())
            return WAVERR_STILLPLAYING;
        device->halt();
        device->closing = true;
        device->wake.notify_all();
    }
    if (device->thread.get_id() == std::this_thread::get_id())
        device->thread.detach();
    else
        device->thread.join();
    device->callback.deliver(handle, MM_WIM_CLOSE, 0);
    devices().remove(handle);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInPrepareHeader(HWAVEIN handle, LPWAVEHDR header, UINT size)
{
    std::shared_ptr<WaveInDevice> device;
    if (MMRESULT error = lookup(handle, device))
        return error;
    if (!header || size < sizeof(WAVEHDR) || !header->lpData)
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

MMRESULT waveInUnprepareHeader(HWAVEIN handle, LPWAVEHDR header, UINT size)
{
    std::shared_ptr<WaveInDevice> device;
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

MMRESULT waveInAddBuffer(HWAVEIN handle, LPWAVEHDR header, UINT size)
{
    std::shared_ptr<WaveInDevice> device;
    if (MMRESULT error = lookup(handle, device))
        return error;
    if (!header || size < sizeof(WAVEHDR) || header->dwBufferLength == 0)
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::recursive_mutex> guard(device->mutex);
    if (device->closing)
        return MMSYSERR_INVALHANDLE;
    DWORD flags = load_flags(header);
    if (!(flags & WHDR_PREPARED))
        return WAVERR_UNPREPARED;
    if (flags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    header->dwBytesRecorded = 0;
    store_flags(header, (flags & ~DWORD(WHDR_DONE)) | WHDR_INQUEUE);
    device->queue.push_back(header);
    device->wake.notify_all();
    return MMSYSERR_NOERROR;
}

MMRESULT waveInStart(HWAVEIN handle)
{
    std::shared_ptr<WaveInDevice> device;
    if (MMRESULT error = lookup(handle, device))
        return error;
    std::lock_guard<std::recursive_mutex> guard(device->mutex);
    if (device->started)
        return MMSYSERR_NOERROR;
    if (wave_inject_failure("start"))
        return MMSYSERR_NOMEM;
    ++device->runs;
    device->started = true;
    {
        std::lock_guard<std::mutex> backend_guard(device->backend_mutex);
        device->backend->set_running(true);
    }
    device->wake.notify_all();
    return MMSYSERR_NOERROR;
}

MMRESULT waveInStop(HWAVEIN handle)
{
    std::shared_ptr<WaveInDevice> device;
    if (MMRESULT error = lookup(handle, device))
        return error;
    std::lock_guard<std::recursive_mutex> guard(device->mutex);
    device->halt();
    // The header being filled comes back with what it holds; empty ones stay queued.
    if (!device->queue.empty() && device->queue.front()->dwBytesRecorded > 0)
        device->finish_first();
    device->wake.notify_all();
    return MMSYSERR_NOERROR;
}

MMRESULT waveInReset(HWAVEIN handle)
{
    std::shared_ptr<WaveInDevice> device;
    if (MMRESULT error = lookup(handle, device))
        return error;
    std::lock_guard<std::recursive_mutex> guard(device->mutex);
    device->halt();
    while (!device->queue.empty())
        device->finish_first();
    device->position = 0;
    device->wake.notify_all();
    return MMSYSERR_NOERROR;
}

MMRESULT waveInGetPosition(HWAVEIN handle, LPMMTIME time, UINT size)
{
    std::shared_ptr<WaveInDevice> device;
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
