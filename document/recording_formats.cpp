// What the recording codecs take, and the recorders and sinks that record in an existing file's format.
#include "document/recording_formats.h"

#include "audio/adpcm_codec.h"
#include "audio/wave_header.h"
#include "foundation/file.h"

// Checks which sound formats a codec takes, and builds recorders and sinks that match an existing
// file. The two create functions open that file, copy its format values, close it and then build
// the new object, answering null if a step fails. The ADPCM functions compare block sizes, to tell
// whether new blocks can join a file.
bool codec_accepts(const std::u16string& format_id, int32_t channels, int32_t rate, int32_t bits)
{
    if (channels != 1 && channels != 2)
        return false;
    if (format_id == u"GSM")
        return rate == 8000 && channels == 1 && bits == 16;
    if (format_id == u"ADPCM" || format_id == u"mp3")
        return bits == 16;
    if (format_id == u"PCM")
        return bits == 8 || bits == 16;
    return false;
}

std::unique_ptr<RecorderPCM> create_recorder_for(const std::u16string& path)
{
    std::unique_ptr<MediaFile> file(open_media_file(path, nullptr));
    if (!file || !file->reader())
        return nullptr;
    FileReader* reader = file->reader();
    int32_t channels = reader->channels();
    int32_t bits = reader->bits();
    int32_t rate = reader->rate();
    // The reader is reached through file, so its values are copied first and reader is not used
    // after this.
    file.reset();
    auto recorder = std::make_unique<RecorderPCM>(channels, rate, bits);
    if (!recorder->is_ok())
        return nullptr;
    return recorder;
}

std::unique_ptr<Sink> create_sink_for(
    const std::u16string& format_file, const std::u16string& target, bool append, int32_t* size)
{
    std::unique_ptr<MediaFile> file(open_media_file(format_file, nullptr));
    if (!file || !file->reader())
        return nullptr;
    FileReader* reader = file->reader();
    std::u16string id = file->format_id();
    int32_t channels = reader->channels();
    int32_t bits = reader->bits();
    int32_t rate = reader->rate();
    int32_t bit_rate = reader->bit_rate();
    // size is optional; a caller that does not need it passes null.
    if (size)
        *size = reader->size();
    // Closed before the sink opens target, so the format file is not held open if both are the
    // same.
    file.reset();
    std::unique_ptr<Sink> sink(create_sink(target, id, channels, bits, rate, bit_rate, append));
    if (!sink || !sink->status()->is_ok())
        return nullptr;
    return sink;
}

int32_t adpcm_file_block_size(const std::u16string& path)
{
    File file(path, File::mode_read);
    WaveHeaderADPCM header;
    if (!file.is_open() || !header.read(file))
        return 0;
    return header.block_align;
}

bool adpcm_blocks_fit(const std::u16string& path, int32_t rate, int32_t channels)
{
    // A wave file states one block size for all its data, so blocks of another size would put a
    // decoder out of step.
    return adpcm_file_block_size(path) == adpcm_block_size(rate, channels);
}
