// Tone synthesis for the device's system sounds and their WAV files.
#include "core/system_sounds.h"

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Synthesizes two short sounds as 16-bit mono WAV data and stores those that a folder lacks.
// make_wav renders its tones one after another and then builds a header sized from the samples,
// while write_if_missing puts the finished bytes on disk. Rendering and header share this rate, so
// pitch and duration stay right if it changes.
constexpr int sample_rate = 22050;

struct Tone {
    double frequency;
    double seconds;
};

void put16(std::vector<uint8_t>& out, uint32_t v)
{
    // Low byte first, as WAV needs whatever the host's byte order; put32 keeps that order by
    // sending its low half first.
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

std::vector<uint8_t> make_wav(std::initializer_list<Tone> tones)
{
    std::vector<int16_t> samples;
    for (const Tone& tone : tones) {
        int count = int(tone.seconds * sample_rate);
        // 22050 / 200 gives 110 samples, so sample 55 of a tone plays at half its level.
        int fade = sample_rate / 200; // 5 ms ramps keep the edges free of clicks
        for (int i = 0; i < count; ++i) {
            double envelope = 1.0;
            if (i < fade)
                envelope = double(i) / fade;
            else if (count - i < fade)
                envelope = double(count - i) / fade;
            // The factor 0.5 caps the peak near 16384, well inside the 16-bit range.
            double value = 0.5 * envelope * std::sin(2.0 * M_PI * tone.frequency * i / sample_rate);
            samples.push_back(int16_t(std::lround(value * 32767.0)));
        }
    }
    uint32_t data_bytes = uint32_t(samples.size() * 2);
    std::vector<uint8_t> out;
    out.reserve(44 + data_bytes);
    out.insert(out.end(), { 'R', 'I', 'F', 'F' });
    // The RIFF size leaves out the first 8 bytes of the 44-byte header, hence 36 plus the data.
    put32(out, 36 + data_bytes);
    out.insert(out.end(), { 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ' });
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, sample_rate);
    put32(out, sample_rate * 2);
    put16(out, 2);
    put16(out, 16);
    out.insert(out.end(), { 'd', 'a', 't', 'a' });
    put32(out, data_bytes);
    for (int16_t s : samples)
        put16(out, uint16_t(s));
    return out;
}

bool write_if_missing(const std::string& path, const std::vector<uint8_t>& bytes)
{
    struct stat st;
    // Whatever already has this name is kept, even with other contents.
    if (::stat(path.c_str(), &st) == 0)
        return true;
    // Writing under another name first means a failed write leaves no partial file that the next
    // call would take for a finished one.
    std::string temp = path + ".new";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        done += size_t(n);
    }
    ::close(fd);
    return ::rename(temp.c_str(), path.c_str()) == 0;
}

} // namespace

std::vector<uint8_t> make_beep_wav()
{
    return make_wav({ { 1000.0, 0.15 } });
}

std::vector<uint8_t> make_rec_end_wav()
{
    return make_wav({ { 880.0, 0.12 }, { 660.0, 0.18 } });
}

bool write_system_sounds(const std::string& host_folder)
{
    bool ok = write_if_missing(host_folder + "/Voicbeep.wav", make_beep_wav());
    // The second write comes before && so that it happens even when the first failed.
    return write_if_missing(host_folder + "/RecEnd.wav", make_rec_end_wav()) && ok;
}

} // namespace platform
