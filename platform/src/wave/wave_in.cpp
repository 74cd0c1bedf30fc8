// waveIn: input devices that fill queued headers in order on a thread of their own.
#include "wave/wave_device.h"

#include <cstring>
#include <deque>
#include <thread>
#include <vector>

namespace platform {

namespace {

// The application's calls change this state under `mutex`, while the capture thread in run() reads
// the back end with only `backend_mutex` held, then retakes `mutex` and copies the bytes into
// queued headers through deposit(). `runs` tells the thread whether a chunk it read while unlocked
// still belongs to the current recording.
class WaveInDevice {
public:
    std::recursive_mutex mutex;
    // The `_any` variant is needed because std::condition_variable cannot wait on a recursive
    // mutex.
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
    // When positive, one header's length of input is thrown away after this many full headers; 0
    // turns that off.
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
    wave_finish_first(*this, MM_WIM_DATA);
}

// Needs `mutex`. One chunk may span headers: with two empty 1000-byte headers and 1764 bytes, the
// first takes 1000 and is finished, and the second keeps 764 until the next chunk.
void WaveInDevice::deposit(const uint8_t* data, size_t bytes)
{
    size_t used = 0;
    while (used < bytes) {
        // Bytes due to be dropped go before a header is looked at, and they do not count in
        // `position`.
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
            // With `overrun` at 3, the 3rd, 6th and 9th full headers each start a drop. Headers
            // that waveInStop returns part full are not counted.
            if (overrun > 0 && ++filled % overrun == 0)
                drop_bytes = header->dwBufferLength;
        }
    }
}

void WaveInDevice::halt()
{
    // Changes even when the device is already stopped, so a chunk being read right now is
    // discarded by run().
    ++runs;
    if (started) {
        started = false;
        std::lock_guard<std::mutex> guard(backend_mutex);
        backend->set_running(false);
    }
}

void WaveInDevice::run()
{
    size_t chunk_bytes = wave_chunk_bytes(format);
    std::vector<uint8_t> chunk(chunk_bytes);
    std::unique_lock<std::recursive_mutex> lock(mutex);
    while (!closing) {
        // In immediate mode the thread must not read without a header, since deposit() would lose
        // those bytes. The wait has no predicate, so the loop tests everything again after each
        // wake.
        if (!started || (immediate && queue.empty())) {
            wake.wait(lock);
            continue;
        }
        uint64_t epoch = runs;
        // The read runs without `mutex`, so that calls on the device need not wait for the back
        // end.
        lock.unlock();
        WaveClock::time_point due;
        size_t n;
        {
            std::lock_guard<std::mutex> guard(backend_mutex);
            n = backend->read(chunk.data(), chunk_bytes, due);
        }
        lock.lock();
        // A stop, start or reset came during the read: the chunk belongs to an earlier run and
        // must not reach a header queued since.
        if (closing || runs != epoch)
            continue;
        deposit(chunk.data(), n);
        // Paces the capture. A notify for a newly queued header does not end this wait early; only
        // closing or a change of `runs` does.
        wake.wait_until(lock, due, [&] { return closing || runs != epoch; });
    }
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
    return wave_get_caps(device_id, caps, size, "Wavorium audio input");
}

MMRESULT waveInOpen(LPHWAVEIN result, UINT device_id, LPCWAVEFORMATEX wave_format, DWORD_PTR callback,
    DWORD_PTR instance, DWORD flags)
{
    WaveFormat format;
    // An answer here ends the open before any device exists; without one, the open goes on with
    // `format`.
    if (std::optional<MMRESULT> answer = wave_open_answer(device_id, wave_format, flags, result, format))
        return *answer;
    WaveConfig config = wave_config();
    auto device = std::make_shared<WaveInDevice>();
    device->format = format;
    device->callback = WaveCallback { flags & CALLBACK_TYPEMASK, callback, instance };
    // File input with no positive pace has no clock of its own, so the headers set its speed.
    device->immediate = config.kind != WaveConfig::Kind::sdl && config.pace <= 0;
    device->overrun = config.kind == WaveConfig::Kind::sdl ? 0 : config.overrun;
    device->backend = config.kind == WaveConfig::Kind::sdl ? make_sdl_input() : make_file_input(config);
    // Every field must be set before this call, as the thread and other callers may use the device
    // from then on.
    return wave_start_device(devices(), device, result, MM_WIM_OPEN);
}

MMRESULT waveInClose(HWAVEIN handle)
{
    return wave_close_device(devices(), handle, MM_WIM_CLOSE, [](WaveInDevice& device) { device.halt(); });
}

MMRESULT waveInPrepareHeader(HWAVEIN handle, LPWAVEHDR header, UINT size)
{
    // The first flag selects prepare or unprepare, the second marks the input direction.
    return wave_mark_prepared(devices(), handle, header, size, true, true);
}

MMRESULT waveInUnprepareHeader(HWAVEIN handle, LPWAVEHDR header, UINT size)
{
    return wave_mark_prepared(devices(), handle, header, size, false, true);
}

MMRESULT waveInAddBuffer(HWAVEIN handle, LPWAVEHDR header, UINT size)
{
    return wave_queue_header(devices(), handle, header, size, true);
}

MMRESULT waveInStart(HWAVEIN handle)
{
    std::shared_ptr<WaveInDevice> device;
    if (MMRESULT error = devices().lookup(handle, device))
        return error;
    std::lock_guard<std::recursive_mutex> guard(device->mutex);
    // A second start leaves `runs` alone, so the chunk being read is kept.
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
    // While stopped, the thread sleeps with no time limit and starts to read only after a wake.
    device->wake.notify_all();
    return MMSYSERR_NOERROR;
}

MMRESULT waveInStop(HWAVEIN handle)
{
    std::shared_ptr<WaveInDevice> device;
    if (MMRESULT error = devices().lookup(handle, device))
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
    if (MMRESULT error = devices().lookup(handle, device))
        return error;
    std::lock_guard<std::recursive_mutex> guard(device->mutex);
    // Halting comes first, so that input read before the reset is dropped. Unlike waveInStop,
    // every header then comes back, the empty ones too.
    device->halt();
    while (!device->queue.empty())
        device->finish_first();
    device->position = 0;
    device->wake.notify_all();
    return MMSYSERR_NOERROR;
}

MMRESULT waveInGetPosition(HWAVEIN handle, LPMMTIME time, UINT size)
{
    return wave_get_position(devices(), handle, time, size);
}
