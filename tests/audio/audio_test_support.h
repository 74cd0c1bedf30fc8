// Helpers of the audio tests: device paths, fixtures made by sox and ffmpeg, WAV files and byte access.
#pragma once

#include "audio/audio_buffer.h"
#include "audio/port.h"

#include "temp_device.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace audio_test {

// Polls a condition every 5 ms until it holds; false once `limit` passed.
template <class F>
bool eventually(F condition, std::chrono::milliseconds limit = std::chrono::milliseconds(10000))
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The device path of a file in the root of the test's device, and its host path.
inline std::u16string device_path(const std::string& name)
{
    std::u16string path = u"\\";
    for (char c : name)
        path += char16_t(c == '/' ? '\\' : c);
    return path;
}

inline std::string host_path(const std::string& name)
{
    return test_support::temp_device_root() + "/" + name;
}

inline std::string read_host(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_host(const std::string& path, const std::string& data)
{
    std::ofstream(path, std::ios::binary) << data;
}

inline bool file_exists(const std::string& path)
{
    return std::ifstream(path).good();
}

// The fixtures folder "fx" of the device, made once per test process by the fixture script.
inline const std::string& fixtures()
{
    static std::string folder = [] {
        std::string dir = host_path("fx");
        std::string command = std::string("sh '") + WAVORIUM_TEST_FIXTURES + "/make_fixtures.sh' '" + dir
            + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            std::abort();
        return dir;
    }();
    return folder;
}

inline uint32_t u32_at(const std::string& s, size_t at)
{
    uint32_t v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

inline uint16_t u16_at(const std::string& s, size_t at)
{
    uint16_t v;
    std::memcpy(&v, s.data() + at, 2);
    return v;
}

inline std::string le32(uint32_t v)
{
    return std::string(reinterpret_cast<const char*>(&v), 4);
}

inline std::string le16(uint16_t v)
{
    return std::string(reinterpret_cast<const char*>(&v), 2);
}

// A PCM "fmt " chunk body of 16 bytes.
inline std::string pcm_fmt(int channels, int bits, int rate)
{
    int align = channels * bits / 8;
    return le16(1) + le16(uint16_t(channels)) + le32(uint32_t(rate)) + le32(uint32_t(rate * align))
        + le16(uint16_t(align)) + le16(uint16_t(bits));
}

inline std::string chunk(const std::string& tag, const std::string& body)
{
    return tag + le32(uint32_t(body.size())) + body
        + (body.size() % 2 ? std::string(1, '\0') : std::string());
}

inline std::string riff(const std::string& chunks)
{
    return "RIFF" + le32(uint32_t(4 + chunks.size())) + "WAVE" + chunks;
}

inline std::string pcm_wav(int channels, int bits, int rate, const std::string& data)
{
    return riff(chunk("fmt ", pcm_fmt(channels, bits, rate)) + chunk("data", data));
}

inline std::string ramp16(size_t samples, int step = 37)
{
    std::string s(samples * 2, '\0');
    for (size_t i = 0; i < samples; ++i) {
        int16_t v = int16_t((i * step * 13) % 60000 - 30000);
        std::memcpy(&s[i * 2], &v, 2);
    }
    return s;
}

inline std::string bytes_of(const ByteBuffer& b)
{
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

inline AudioBuffer buffer_of(const std::string& data, AudioFormat format)
{
    return AudioBuffer(ByteBuffer::with_copy(data.size(), data.data()), format);
}

inline const ByteBuffer& bytes_ref(const AudioBuffer& b)
{
    return b.bytes;
}

inline const ByteBuffer& bytes_ref(const ByteBuffer& b)
{
    return b;
}

// The end of a chain in tests: keeps everything pushed into it.
template <class T> class Collector : public Consumer<T> {
public:
    void on_data(const T& buffer) override { received.push_back(buffer); }
    std::string all_bytes() const
    {
        std::string s;
        for (const T& b : received)
            s += bytes_of(bytes_ref(b));
        return s;
    }
    std::vector<T> received;
};

// A source that hands out a list of buffers, then empty ones; buffers may be added while a
// player thread pulls.
class ListSource : public Source<AudioBuffer> {
public:
    std::vector<AudioBuffer> buffers; // set before linking
    AudioBuffer get_data(int32_t) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        ++m_pulls;
        return m_next < buffers.size() ? buffers[m_next++] : AudioBuffer();
    }
    void add(const AudioBuffer& b)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        buffers.push_back(b);
    }
    int pulls()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_pulls;
    }

private:
    std::mutex m_mutex;
    size_t m_next = 0;
    int m_pulls = 0;
};

inline std::string run(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

} // namespace audio_test
