// The SDL2 wave back end: the host's default output and microphone, converted by SDL to the opened format.
#include "host/sdl_library.h"
#include "wave/wave_backend.h"

#include <mutex>

namespace platform {

namespace {

// Initialises SDL audio once for both directions and all threads. A failure is remembered and not
// tried again.
bool sdl_audio_ready()
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0; });
    return ready;
}

SDL_AudioSpec host_format(const WaveFormat& format)
{
    SDL_AudioSpec wanted;
    SDL_zero(wanted);
    wanted.freq = format.rate;
    wanted.format = format.bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    wanted.channels = Uint8(format.channels);
    wanted.samples = 1024;
    // Without a callback SDL works in queue mode, which SDL_QueueAudio and SDL_DequeueAudio need.
    wanted.callback = nullptr;
    return wanted;
}

// Output is queued up to this far ahead of what the host plays.
constexpr double queue_ahead_seconds = 0.1;

// An SDL audio device of one direction, open from `open` until its owner goes.
class SdlDevice {
public:
    ~SdlDevice()
    {
        if (id)
            SDL_CloseAudioDevice(id);
    }

    bool open(const WaveFormat& wanted, int capture)
    {
        if (!sdl_audio_ready())
            return false;
        format = wanted;
        SDL_AudioSpec want = host_format(wanted);
        SDL_AudioSpec have;
        // No allowed changes are passed, so SDL converts to `want` itself and the sizes computed
        // from `format` hold. A null name picks the default device, and an id of 0 means failure.
        id = SDL_OpenAudioDevice(nullptr, capture, &want, &have, 0);
        return id != 0;
    }

    SDL_AudioDeviceID id = 0;
    WaveFormat format;
};

class SdlOutput : public WaveOutputBackend {
public:
    bool start(const WaveFormat& format) override
    {
        if (!m_host.open(format, 0))
            return false;
        // SDL opens devices paused. Output must run at once, while input stays paused until
        // set_running().
        SDL_PauseAudioDevice(m_host.id, 0);
        return true;
    }

    WaveClock::time_point write(const uint8_t* data, size_t bytes) override
    {
        SDL_QueueAudio(m_host.id, data, Uint32(bytes));
        double queued = double(SDL_GetQueuedAudioSize(m_host.id)) / m_host.format.byte_rate();
        // At 176400 bytes a second, 26460 queued bytes are 0.15 s, so the caller is told to wait
        // 0.05 s. At 0.1 s or less it may write again at once.
        double wait = queued > queue_ahead_seconds ? queued - queue_ahead_seconds : 0;
        return WaveClock::now()
            + std::chrono::duration_cast<WaveClock::duration>(std::chrono::duration<double>(wait));
    }

    void set_paused(bool paused) override { SDL_PauseAudioDevice(m_host.id, paused ? 1 : 0); }

    void flush() override { SDL_ClearQueuedAudio(m_host.id); }

private:
    SdlDevice m_host;
};

class SdlInput : public WaveInputBackend {
public:
    bool start(const WaveFormat& format) override { return m_host.open(format, 1); }

    void set_running(bool running) override
    {
        SDL_PauseAudioDevice(m_host.id, running ? 0 : 1);
        // Cleared after pausing, so the next start does not begin with old input.
        if (!running)
            SDL_ClearQueuedAudio(m_host.id);
    }

    size_t read(uint8_t* data, size_t bytes, WaveClock::time_point& due) override
    {
        // Only whole frames are asked for: with 4-byte frames, 1023 becomes 1020.
        bytes -= bytes % m_host.format.block_align();
        size_t got = SDL_DequeueAudio(m_host.id, data, Uint32(bytes));
        got -= got % m_host.format.block_align();
        // A short read means the host has no more yet, so the next try comes 10 ms later; a full
        // read is followed at once.
        due = WaveClock::now() + std::chrono::milliseconds(got < bytes ? 10 : 0);
        return got;
    }

private:
    SdlDevice m_host;
};

} // namespace

std::unique_ptr<WaveOutputBackend> make_sdl_output()
{
    return std::make_unique<SdlOutput>();
}

std::unique_ptr<WaveInputBackend> make_sdl_input()
{
    return std::make_unique<SdlInput>();
}

} // namespace platform
