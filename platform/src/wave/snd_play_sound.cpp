// sndPlaySoundW: a device WAV file played through waveOut, waiting for it or in the background.
#include "wave/wave_device.h"

#include "core/device.h"

#include <thread>

namespace platform {

namespace {

// One sound plays at a time; a new one (or a null name) stops the one in progress.
struct SoundPlayer {
    std::mutex mutex;
    std::condition_variable done;
    HWAVEOUT device = nullptr;
    // A done message that carries an older number than this is ignored.
    uint64_t serial = 0;
    bool finished = true;
};

SoundPlayer& player()
{
    // Never destroyed, as a detached thread may still be playing while the process runs its static
    // destructors.
    static auto* instance = new SoundPlayer;
    return *instance;
}

void CALLBACK sound_callback(HANDLE, UINT message, DWORD_PTR instance, DWORD_PTR, DWORD_PTR)
{
    if (message != MM_WOM_DONE)
        return;
    SoundPlayer& p = player();
    std::lock_guard<std::mutex> guard(p.mutex);
    // With serial at 2, a late done message from sound 1 must not mark sound 2 finished.
    if (p.serial == instance) {
        p.finished = true;
        p.done.notify_all();
    }
}

void stop_current()
{
    SoundPlayer& p = player();
    HWAVEOUT device;
    {
        std::lock_guard<std::mutex> guard(p.mutex);
        device = p.device;
    }
    // Called with the mutex released: the reset returns the playing header as done, and
    // sound_callback takes the same non-recursive mutex.
    if (device)
        waveOutReset(device);
}

// Plays the data to its end (or until another sound stops it), then closes the device.
void play(std::string data, WaveFormat format)
{
    SoundPlayer& p = player();
    WAVEFORMATEX wfx {};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = WORD(format.channels);
    wfx.nSamplesPerSec = DWORD(format.rate);
    wfx.wBitsPerSample = WORD(format.bits);
    // 16-bit stereo at 44100 Hz gives 2 * 2 = 4 bytes a frame and 176400 bytes a second.
    wfx.nBlockAlign = WORD(format.block_align());
    wfx.nAvgBytesPerSec = DWORD(format.byte_rate());
    uint64_t serial;
    HWAVEOUT device = nullptr;
    {
        std::lock_guard<std::mutex> guard(p.mutex);
        serial = ++p.serial;
        p.finished = false;
    }
    if (waveOutOpen(
            &device, WAVE_MAPPER, &wfx, DWORD_PTR(&sound_callback), DWORD_PTR(serial), CALLBACK_FUNCTION)
        != MMSYSERR_NOERROR)
        return;
    WAVEHDR header {};
    header.lpData = data.data();
    header.dwBufferLength = DWORD(data.size());
    {
        std::lock_guard<std::mutex> guard(p.mutex);
        p.device = device;
    }
    waveOutPrepareHeader(device, &header, sizeof header);
    if (waveOutWrite(device, &header, sizeof header) == MMSYSERR_NOERROR) {
        std::unique_lock<std::mutex> lock(p.mutex);
        // The predicate is tested before sleeping, so a done message that came before this lock is
        // not missed.
        p.done.wait(lock, [&] { return p.finished || p.serial != serial; });
    }
    {
        std::lock_guard<std::mutex> guard(p.mutex);
        // A newer sound may have stored its own device here, which must stay.
        if (p.device == device)
            p.device = nullptr;
    }
    // Takes back a header still queued before it is unprepared; header and data are locals and
    // must outlive their use by the device.
    waveOutReset(device);
    waveOutUnprepareHeader(device, &header, sizeof header);
    waveOutClose(device);
}

} // namespace

} // namespace platform

using namespace platform;

BOOL sndPlaySoundW(LPCWSTR sound, UINT flags)
{
    // Runs before any check, so the old sound stops even when the new one is refused.
    stop_current();
    if (!sound)
        return TRUE;
    if (flags & SND_MEMORY)
        return FALSE;
    std::u16string name(sound);
    std::string host_path;
    if (resolve_device_path(name, host_path, PathUse::existing) != ERROR_SUCCESS)
        return FALSE;
    WaveFormat format;
    std::string data;
    if (!read_pcm_wav(host_path, format, data))
        return FALSE;
    if (flags & SND_ASYNC) {
        std::thread(play, std::move(data), format).detach();
        return TRUE;
    }
    play(std::move(data), format);
    return TRUE;
}
