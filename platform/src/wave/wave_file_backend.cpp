// The file and null wave back ends: output appended to a WAV file, input from a WAV file or a generator.
#include "wave/wave_backend.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// Stands in for sound hardware: output goes to a WAV file or nowhere, and input comes from a WAV
// file, a sine, noise or silence. Each back end needs start() before the calls that move data,
// since start() stores the format and makes the pacer. Writes and reads finish at once and answer
// with a due time from the pacer, which is what makes the stream seem to run at the configured
// speed. This counter is shared by the outputs of the process and numbers their files.
std::atomic<int> g_output_number { 0 };

void put16(unsigned char* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void put32(unsigned char* p, uint32_t v)
{
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

// Writes the canonical 44-byte PCM header for a data size.
void make_header(unsigned char* h, const WaveFormat& f, uint32_t data_size)
{
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, so 1000 data bytes give 1036.
    put32(h + 4, 36 + data_size);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, WAVE_FORMAT_PCM);
    put16(h + 22, f.channels);
    put32(h + 24, f.rate);
    put32(h + 28, f.byte_rate());
    put16(h + 32, f.block_align());
    put16(h + 34, f.bits);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, data_size);
}

class FileOutput : public WaveOutputBackend {
public:
    explicit FileOutput(const WaveConfig& config)
        : m_path(config.out)
        , m_pace(config.pace)
    {
    }
    ~FileOutput() override
    {
        if (m_file)
            std::fclose(m_file);
    }

    bool start(const WaveFormat& format) override
    {
        m_format = format;
        m_pacer = std::make_unique<WavePacer>(m_pace, format.byte_rate());
        // Counted even without a path or when the file cannot be opened, so numbers follow the
        // starts, not the files made.
        int number = ++g_output_number;
        if (m_path.empty())
            return true;
        std::string path = m_path;
        size_t at = path.find("{n}");
        if (at != std::string::npos)
            path.replace(at, 3, std::to_string(number));
        // Append to a file of the same format, else start it anew.
        WaveFormat existing;
        std::string data;
        if (read_pcm_wav(path, existing, data) && existing == format) {
            // The size comes from the data actually read, cut to whole frames, not from the size
            // field in the old header.
            m_data_size = uint32_t(data.size());
            m_file = std::fopen(path.c_str(), "r+b");
            if (m_file) {
                rewrite_header();
                // rewrite_header() leaves the position just after the header, so without this seek
                // new samples would overwrite the old ones.
                std::fseek(m_file, long(44 + m_data_size), SEEK_SET);
                return true;
            }
        }
        m_file = std::fopen(path.c_str(), "w+b");
        if (!m_file)
            return false;
        m_data_size = 0;
        rewrite_header();
        std::fseek(m_file, 44, SEEK_SET);
        return true;
    }

    WaveClock::time_point write(const uint8_t* data, size_t bytes) override
    {
        if (m_file && bytes) {
            size_t done = std::fwrite(data, 1, bytes, m_file);
            m_data_size += uint32_t(done);
            // Keeps the sizes in step with the data after every chunk, so the flushed file can be
            // read while the device is still open.
            rewrite_header();
            std::fseek(m_file, long(44 + m_data_size), SEEK_SET);
            std::fflush(m_file);
        }
        // Advances without a file too, so discarded output still takes its time: 3528 bytes at
        // 176400 bytes a second are due after 20 ms, or 5 ms at x4.
        return m_pacer->advance(bytes);
    }

    void set_paused(bool paused) override
    {
        // Forgets the due time run up before the pause, so the next chunk is timed from the moment
        // it is written.
        if (!paused)
            m_pacer->restart();
    }

private:
    void rewrite_header()
    {
        unsigned char header[44];
        make_header(header, m_format, m_data_size);
        std::fseek(m_file, 0, SEEK_SET);
        std::fwrite(header, 1, sizeof header, m_file);
    }

    std::string m_path;
    double m_pace;
    WaveFormat m_format;
    std::unique_ptr<WavePacer> m_pacer;
    std::FILE* m_file = nullptr;
    uint32_t m_data_size = 0;
};

class FileInput : public WaveInputBackend {
public:
    explicit FileInput(const WaveConfig& config)
        : m_source(config.in)
        , m_pace(config.pace)
    {
    }

    bool start(const WaveFormat& format) override
    {
        m_format = format;
        m_pacer = std::make_unique<WavePacer>(m_pace, format.byte_rate());
        if (m_source.rfind("tone:", 0) == 0) {
            m_kind = Kind::tone;
            m_tone_hz = std::atof(m_source.c_str() + 5);
        } else if (m_source == "noise") {
            m_kind = Kind::noise;
        } else if (m_source.empty() || m_source == "silence") {
            m_kind = Kind::silence;
        } else {
            WaveFormat file_format;
            std::string data;
            if (!read_pcm_wav(m_source, file_format, data))
                return false;
            // Converted once here, so read() can copy frames straight into the caller's buffer.
            m_data = convert_pcm(data, file_format, format);
            m_kind = Kind::file;
        }
        return true;
    }

    void set_running(bool running) override
    {
        if (running)
            m_pacer->restart();
    }

    size_t read(uint8_t* out, size_t bytes, WaveClock::time_point& due) override
    {
        int align = m_format.block_align();
        // Whole frames only: a request for 10 bytes with 4-byte frames yields 8.
        bytes -= bytes % align;
        size_t frames = bytes / align;
        // m_frame carries on from one read to the next, which keeps the tone's phase unbroken
        // between buffers.
        for (size_t i = 0; i < frames; ++i, ++m_frame) {
            uint8_t* frame = out + i * align;
            // Once the file's data runs out this fails for good, and value stays 0 below: silence.
            if (m_kind == Kind::file && m_offset + align <= m_data.size()) {
                std::memcpy(frame, m_data.data() + m_offset, align);
                m_offset += align;
                continue;
            }
            int value = 0;
            if (m_kind == Kind::tone) {
                // A 1000 Hz tone at rate 8000 peaks at frame 2, where sin(pi / 2) gives 16383.
                value = int(16383.0 * std::sin(2.0 * M_PI * m_tone_hz * double(m_frame) / m_format.rate));
            } else if (m_kind == Kind::noise) {
                m_noise = m_noise * 1664525u + 1013904223u;
                // The upper 16 bits, read as signed and halved, stay within -16384 to 16383.
                value = int(int16_t(m_noise >> 16)) / 2;
            }
            for (int c = 0; c < m_format.channels; ++c) {
                if (m_format.bits == 8) {
                    // 8-bit PCM is unsigned around 128: 0 becomes 128, and 16383 becomes 63 + 128
                    // = 191.
                    frame[c] = uint8_t((value >> 8) + 128);
                } else {
                    frame[c * 2] = uint8_t(value & 0xFF);
                    frame[c * 2 + 1] = uint8_t((value >> 8) & 0xFF);
                }
            }
        }
        due = m_pacer->advance(bytes);
        return bytes;
    }

private:
    enum class Kind { silence, tone, noise, file };
    std::string m_source;
    double m_pace;
    WaveFormat m_format;
    std::unique_ptr<WavePacer> m_pacer;
    Kind m_kind = Kind::silence;
    double m_tone_hz = 0;
    std::string m_data;
    // Byte position in m_data; moves by whole frames and is not reset when the input stops and
    // runs again.
    size_t m_offset = 0;
    uint64_t m_frame = 0;
    // The fixed start value makes each new input produce the same noise.
    uint32_t m_noise = 12345;
};

} // namespace

std::unique_ptr<WaveOutputBackend> make_file_output(const WaveConfig& config)
{
    return std::make_unique<FileOutput>(config);
}

std::unique_ptr<WaveInputBackend> make_file_input(const WaveConfig& config)
{
    return std::make_unique<FileInput>(config);
}

} // namespace platform
