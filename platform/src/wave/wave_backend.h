// The host side of the wave devices: the back-end choice, output sinks and input sources.
#pragma once

#include "win/mmsystem.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

using WaveClock = std::chrono::steady_clock;

struct WaveFormat {
    int channels = 0;
    int bits = 0;
    int rate = 0;
    int block_align() const { return channels * ((bits + 7) / 8); }
    int byte_rate() const { return block_align() * rate; }
    bool operator==(const WaveFormat&) const = default;
};

// What WAVORIUM_AUDIO (or the device setting file) asks of the wave devices. The syntax is
// documented in wave_config.cpp.
struct WaveConfig {
    enum class Kind { sdl, file, null };
    Kind kind = Kind::null;
    std::string out; // file device: host path of the output WAV ("{n}" = number of the device)
    std::string in; // file device: host path of an input WAV, or "tone:HZ", "noise", "silence"
    double pace = 1.0; // times real time; 0 means immediate
    int overrun = 0; // input: after every n filled headers, one header's worth of input is lost
};

// The configuration in force now (read from the environment at every open).
WaveConfig wave_config();

// Injected failures: true when this call of the given kind ("open", "start", "prepare") is
// to fail, counting down the budget the configuration gave.
bool wave_inject_failure(const char* what);

// Paces a stream to real time × factor: each call with a byte count answers when that many
// bytes are due to be done with.
class WavePacer {
public:
    WavePacer(double factor, int byte_rate)
        : m_factor(factor)
        , m_byte_rate(byte_rate)
    {
    }
    WaveClock::time_point advance(size_t bytes);
    void restart() { m_due = WaveClock::time_point(); }

private:
    double m_factor;
    int m_byte_rate;
    WaveClock::time_point m_due;
};

class WaveOutputBackend {
public:
    virtual ~WaveOutputBackend() = default;
    // Opens the host side for the format; false fails the open.
    virtual bool start(const WaveFormat& format) = 0;
    // Takes a chunk; answers the time until which the device waits before the chunk counts as played.
    virtual WaveClock::time_point write(const uint8_t* data, size_t bytes) = 0;
    virtual void set_paused(bool paused) { (void)paused; }
    // Drops what the host still holds (reset).
    virtual void flush() { }
};

class WaveInputBackend {
public:
    virtual ~WaveInputBackend() = default;
    virtual bool start(const WaveFormat& format) = 0;
    virtual void set_running(bool running) { (void)running; }
    // Captures up to `bytes` (whole frames); answers how many, and in `due` when to ask again.
    virtual size_t read(uint8_t* data, size_t bytes, WaveClock::time_point& due) = 0;
};

std::unique_ptr<WaveOutputBackend> make_file_output(const WaveConfig& config);
std::unique_ptr<WaveInputBackend> make_file_input(const WaveConfig& config);
std::unique_ptr<WaveOutputBackend> make_sdl_output();
std::unique_ptr<WaveInputBackend> make_sdl_input();

// A PCM WAV file read whole: its format and data. False for anything else.
bool read_pcm_wav(const std::string& host_path, WaveFormat& format, std::string& data);

// Converts interleaved PCM from one format to another (channels mixed or repeated, nearest
// sample for the rate); exact when the formats are equal.
std::string convert_pcm(const std::string& data, const WaveFormat& from, const WaveFormat& to);

} // namespace platform
