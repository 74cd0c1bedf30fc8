// Fuzz target: the WAV header reader of all three kinds, then the readers and decoders on what it accepts.
#include "audio/adpcm_codec.h"
#include "audio/file_reader_wav.h"
#include "audio/gsm_codec.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// The fuzz input as a file in a device folder of this process.
struct FuzzDevice {
    std::string root;
    std::string file;
    FuzzDevice()
    {
        char pattern[] = "/tmp/wavorium-fuzz-XXXXXX";
        root = mkdtemp(pattern);
        setenv("WAVORIUM_DEVICE", root.c_str(), 1);
        setenv("WAVORIUM_AUDIO", "null", 1);
        file = root + "/input.wav";
    }
};

template <class Payload>
void drain(Source<Payload>& source, Consumer<Payload>& decoder, Source<AudioBuffer>& output)
{
    connect<Payload>(&source, &decoder);
    for (int i = 0; i < 64; ++i)
        if (output.get_data(4096).empty())
            break;
    connect<Payload>(&source, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzDevice device;
    FILE* f = std::fopen(device.file.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    const std::u16string path = u"\\input.wav";
    {
        FileReaderPCM reader(path);
        if (reader.is_open()) {
            reader.length_seconds();
            reader.seek(reader.size() / 2);
            reader.seek(0);
            for (int i = 0; i < 64 && !reader.get_data(5000).empty(); ++i) { }
        }
    }
    {
        FileReaderADPCM reader(path);
        if (reader.is_open()) {
            DecoderADPCM decoder;
            drain<BlockBuffer>(reader, decoder, decoder);
        }
    }
    {
        FileReaderGSM reader(path);
        if (reader.is_open()) {
            DecoderGSM decoder;
            drain<ByteBuffer>(reader, decoder, decoder);
        }
    }
    return 0;
}
