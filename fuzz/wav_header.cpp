// Fuzz target: the WAV header reader of all three kinds, then the readers and decoders on what it accepts.
#include "audio/adpcm_codec.h"
#include "audio/file_reader_wav.h"
#include "audio/gsm_codec.h"

#include "fuzz_device.h"

#include <cstdint>
#include <string>

namespace {

// Pulls at most 64 buffers through the decoder, ending early at the first empty one. Callers pass
// one decoder twice, as the consumer fed by source and as the output read here.
template <class Payload>
void drain(Source<Payload>& source, Consumer<Payload>& decoder, Source<AudioBuffer>& output)
{
    connect<Payload>(&source, &decoder);
    for (int i = 0; i < 64; ++i)
        if (output.get_data(4096).empty())
            break;
    // The link is dropped while both ends still exist; in the callers the decoder, declared after
    // its reader, is destroyed first.
    connect<Payload>(&source, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzz_support::device().store("input.wav", data, size))
        return 0;
    // All three readers open this one stored file in turn, each closed by its scope before the
    // next.
    const std::u16string path = u"\\input.wav";
    {
        FileReaderPCM reader(path);
        if (reader.is_open()) {
            reader.length_seconds();
            reader.seek(reader.size() / 2);
            // Back to the start, so the reads below cover the beginning, not just the second half.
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
