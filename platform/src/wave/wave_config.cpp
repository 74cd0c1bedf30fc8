// The wave back-end choice, injected failures, pacing and the small PCM helpers of the file device.
//
// WAVORIUM_AUDIO chooses the back end and overrides the device setting file:
//   sdl                    the host's default output and microphone (SDL2)
//   null[:OPTIONS]         output discarded, input silence
//   file[:OPTIONS]         the file device
// OPTIONS is a comma-separated list (host paths must not hold commas):
//   out=PATH     each opened output device appends what it plays to the WAV file PATH (created
//                when missing; a file of another format is started anew); "{n}" in PATH is
//                replaced by the number of the output device opened by this process (1, 2, ...)
//   in=SOURCE    input: PATH of a PCM WAV file (converted to the opened format, then silence),
//                tone:HZ (a sine at half scale), noise, or silence (the default)
//   pace=MODE    realtime (the default), xK (K times real time, e.g. x8, x0.5) or immediate
//   fail=WHAT[:N]  the next N calls (all of them without N) fail: open (waveOutOpen and
//                waveInOpen: MMSYSERR_ALLOCATED), start (waveInStart: MMSYSERR_NOMEM), prepare
//                (waveOutPrepareHeader and waveInPrepareHeader: MMSYSERR_NOMEM); may repeat
//   overrun=N    input: after every N filled headers the next header's worth of input is lost
// Example: WAVORIUM_AUDIO=file:in=/tmp/speech.wav,out=/tmp/played{n}.wav,pace=x4,fail=start:1
// Without the variable the device setting file's audio choice holds ("file" takes its input
// from the setting audio_file_input).
#include "wave/wave_backend.h"

#include "core/device.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

namespace platform {

namespace {

// What the failure budgets were taken from and what is left of them (-1: every call). Never
// destroyed: a sound playing in the background may still open a device while the process ends.
struct FailureBudgets {
    std::mutex mutex;
    std::string source;
    std::map<std::string, long> budgets;
};

FailureBudgets& failure_budgets()
{
    static auto* budgets = new FailureBudgets;
    return *budgets;
}

void split_options(const std::string& text, WaveConfig& config, std::map<std::string, long>* budgets)
{
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        std::string item = text.substr(start, end - start);
        start = end + 1;
        size_t eq = item.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = item.substr(0, eq);
        std::string value = item.substr(eq + 1);
        if (key == "out") {
            config.out = value;
        } else if (key == "in") {
            config.in = value;
        } else if (key == "pace") {
            if (value == "immediate")
                config.pace = 0;
            else if (value == "realtime")
                config.pace = 1;
            else if (!value.empty() && value[0] == 'x') {
                double k = std::atof(value.c_str() + 1);
                config.pace = k > 0 ? k : 1;
            }
        } else if (key == "overrun") {
            config.overrun = std::max(0, std::atoi(value.c_str()));
        } else if (key == "fail" && budgets) {
            size_t colon = value.find(':');
            std::string what = value.substr(0, colon);
            long n = colon == std::string::npos ? -1 : std::atol(value.c_str() + colon + 1);
            (*budgets)[what] = n;
        }
    }
}

std::string audio_choice()
{
    const char* env = std::getenv("WAVORIUM_AUDIO");
    if (env)
        return env;
    const DeviceSettings& settings = device_settings();
    if (settings.audio == "file")
        return "file:in=" + settings.audio_file_input;
    return settings.audio;
}

} // namespace

WaveConfig wave_config()
{
    WaveConfig config;
    std::string choice = audio_choice();
    size_t colon = choice.find(':');
    std::string kind = choice.substr(0, colon);
    if (kind == "sdl")
        config.kind = WaveConfig::Kind::sdl;
    else if (kind == "file")
        config.kind = WaveConfig::Kind::file;
    else
        config.kind = WaveConfig::Kind::null;
    std::string options = colon == std::string::npos ? std::string() : choice.substr(colon + 1);
    split_options(options, config, nullptr);
    if (config.kind == WaveConfig::Kind::null) {
        config.out.clear();
        config.in.clear();
    }
    return config;
}

bool wave_inject_failure(const char* what)
{
    std::string choice = audio_choice();
    FailureBudgets& f = failure_budgets();
    std::lock_guard<std::mutex> guard(f.mutex);
    if (choice != f.source) {
        f.source = choice;
        f.budgets.clear();
        WaveConfig ignored;
        size_t colon = choice.find(':');
        if (colon != std::string::npos && choice.compare(0, colon, "sdl") != 0)
            split_options(choice.substr(colon + 1), ignored, &f.budgets);
    }
    auto it = f.budgets.find(what);
    if (it == f.budgets.end() || it->second == 0)
        return false;
    if (it->second > 0)
        --it->second;
    return true;
}

WaveClock::time_point WavePacer::advance(size_t bytes)
{
    WaveClock::time_point now = WaveClock::now();
    if (m_factor <= 0 || m_byte_rate <= 0)
        return now;
    if (m_due < now)
        m_due = now;
    double seconds = double(bytes) / m_byte_rate / m_factor;
    m_due += std::chrono::duration_cast<WaveClock::duration>(std::chrono::duration<double>(seconds));
    return m_due;
}

namespace {

uint32_t le32(const unsigned char* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const unsigned char* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

} // namespace

bool read_pcm_wav(const std::string& host_path, WaveFormat& format, std::string& data)
{
    std::ifstream in(host_path, std::ios::binary);
    if (!in)
        return false;
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const unsigned char* p = reinterpret_cast<const unsigned char*>(file.data());
    size_t size = file.size();
    if (size < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0)
        return false;
    bool have_format = false;
    uint64_t pos = 12;
    while (pos + 8 <= size) {
        uint32_t chunk = le32(p + pos + 4);
        uint64_t body = pos + 8;
        if (std::memcmp(p + pos, "fmt ", 4) == 0) {
            if (chunk < 16 || body + 16 > size)
                return false;
            if (le16(p + body) != WAVE_FORMAT_PCM)
                return false;
            format.channels = le16(p + body + 2);
            format.rate = int(le32(p + body + 4));
            format.bits = le16(p + body + 14);
            if (format.channels < 1 || format.rate < 1 || (format.bits != 8 && format.bits != 16))
                return false;
            have_format = true;
        } else if (std::memcmp(p + pos, "data", 4) == 0) {
            if (!have_format)
                return false;
            uint64_t n = std::min<uint64_t>(chunk, size - body);
            n -= n % format.block_align();
            data.assign(file, body, n);
            return true;
        }
        pos = body + chunk + (chunk & 1);
    }
    return false;
}

namespace {

int sample_at(const unsigned char* frame, int channel, int bits)
{
    if (bits == 8)
        return (int(frame[channel]) - 128) * 256;
    return int16_t(le16(frame + channel * 2));
}

} // namespace

std::string convert_pcm(const std::string& data, const WaveFormat& from, const WaveFormat& to)
{
    if (from == to)
        return data;
    int from_align = from.block_align();
    int to_align = to.block_align();
    if (from_align <= 0 || to_align <= 0 || from.rate <= 0 || to.rate <= 0)
        return std::string();
    uint64_t in_frames = data.size() / from_align;
    uint64_t out_frames = in_frames * uint64_t(to.rate) / uint64_t(from.rate);
    std::string out(out_frames * to_align, '\0');
    const unsigned char* src = reinterpret_cast<const unsigned char*>(data.data());
    unsigned char* dst = reinterpret_cast<unsigned char*>(out.data());
    for (uint64_t i = 0; i < out_frames; ++i) {
        uint64_t j = std::min(in_frames - 1, i * uint64_t(from.rate) / uint64_t(to.rate));
        const unsigned char* frame = src + j * from_align;
        for (int c = 0; c < to.channels; ++c) {
            int value;
            if (to.channels == 1 && from.channels > 1) {
                long sum = 0;
                for (int k = 0; k < from.channels; ++k)
                    sum += sample_at(frame, k, from.bits);
                value = int(sum / from.channels);
            } else {
                value = sample_at(frame, c % from.channels, from.bits);
            }
            unsigned char* out_sample = dst + i * to_align;
            if (to.bits == 8) {
                out_sample[c] = uint8_t((value >> 8) + 128);
            } else {
                out_sample[c * 2] = uint8_t(value & 0xFF);
                out_sample[c * 2 + 1] = uint8_t((value >> 8) & 0xFF);
            }
        }
    }
    return out;
}

} // namespace platform
