// The SDL2 wave back end: the host's default output and microphone, converted by SDL to the opened format.
#include "wave/wave_backend.h"

#include <SDL2/SDL.h>

#include <mutex>

namespace platform {

namespace {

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
    wanted.callback = nullptr;
    return wanted;
}

// Output is queued up to this far ahead of what the host plays.
constexpr double queue_ahead_seconds = 0.1;

class SdlOutput : public WaveOutputBackend {
public:
    ~SdlOutput() override
    {
        if (m_device)
            SDL_CloseAudioDevice(m_device);
    }

    bool start(const WaveFormat& format) override
    {
        if (!sdl_audio_ready())
            return false;
        m_format = format;
        SDL_AudioSpec want = host_format(format);
        SDL_AudioSpec have;
        m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!m_device)
            return false;
        SDL_PauseAudioDevice(m_device, 0);
        return true;
    }

    WaveClock::time_point write(const uint8_t* data, size_t bytes) override
    {
        SDL_QueueAudio(m_device, data, Uint32(bytes));
        double queued = double(SDL_GetQueuedAudioSize(m_device)) / m_format.byte_rate();
        double wait = queued > queue_ahead_seconds ? queued - queue_ahead_seconds : 0;
        return WaveClock::now()
            + std::chrono::duration_cast<WaveClock::duration>(std::chrono::duration<double>(wait));
    }

    void set_paused(bool paused) override { SDL_PauseAudioDevice(m_device, paused ? 1 : 0); }

    void flush() override { SDL_ClearQueuedAudio(m_device); }

private:
    SDL_AudioDeviceID m_device = 0;
    WaveFormat m_format;
};

class SdlInput : public WaveInputBackend {
public:
    ~SdlInput() override
    {
        if (m_device)
            SDL_CloseAudioDevice(m_device);
    }

    bool start(const WaveFormat& format) override
    {
        if (!sdl_audio_ready())
            return false;
        m_format = format;
        SDL_AudioSpec want = host_format(format);
        SDL_AudioSpec have;
        m_device = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
        return m_device != 0;
    }

    void set_running(bool running) override
    {
        SDL_PauseAudioDevice(m_device, running ? 0 : 1);
        if (!running)
            SDL_ClearQueuedAudio(m_device);
    }

    size_t read(uint8_t* data, size_t bytes, WaveClock::time_point& due) override
    {
        bytes -= bytes % m_format.block_align();
        size_t got = SDL_DequeueAudio(m_device, data, Uint32(bytes));
        got -= got % m_format.block_align();
        due = WaveClock::now() + std::chrono::milliseconds(got < bytes ? 10 : 0);
        return got;
    }

private:
    SDL_AudioDeviceID m_device = 0;
    WaveFormat m_format;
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
