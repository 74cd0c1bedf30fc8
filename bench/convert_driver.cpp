// Offline driver of the conversion form's chain: the sound file's reader, the 64 kbit/s MP3
// encoder and the MP3 writer, pumped 5000 stored bytes a step as the form's worker does, then the
// encoder flushed and the file closed with its last write checked.
//
//   bench_convert_driver INPUT OUTPUT
//
// INPUT and OUTPUT must lie in one folder, which becomes the device folder.
#include "audio/file_writer_mp3.h"
#include "audio/media_file.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <libgen.h>
#include <memory>
#include <string>

namespace {

std::u16string device_name(const std::string& path)
{
    std::string copy = path;
    std::string base = basename(copy.data());
    return u"\\" + std::u16string(base.begin(), base.end());
}

std::string folder_of(const std::string& path)
{
    char resolved[PATH_MAX];
    std::string copy = path;
    std::string dir = dirname(copy.data());
    return realpath(dir.c_str(), resolved) ? std::string(resolved) : dir;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || folder_of(argv[1]) != folder_of(argv[2])) {
        std::fprintf(stderr, "usage: bench_convert_driver INPUT OUTPUT (in one folder)\n");
        return 2;
    }
    setenv("WAVORIUM_DEVICE", folder_of(argv[1]).c_str(), 1);
    setenv("WAVORIUM_AUDIO", "null", 1);
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<MediaFile> media = open_media_file(device_name(argv[1]), nullptr);
    if (!media) {
        std::fprintf(stderr, "%s does not open\n", argv[1]);
        return 1;
    }
    EncoderMP3 encoder(64000);
    FileWriterMP3 writer(device_name(argv[2]), false);
    connect<AudioBuffer>(media->output(), &encoder);
    connect<Mp3FrameBuffer>(&encoder, &writer);
    FileReader& reader = *media->reader();
    const int32_t step = reader.bit_rate() > 0
        ? std::max<int32_t>(1, reader.time_to_bytes(5000 * 8.0 / reader.bit_rate()))
        : 5000;
    while (!reader.is_eof() && writer.is_ok())
        if (!reader.pump(step) && !reader.is_eof())
            break;
    encoder.flush();
    const bool ok = writer.close();
    connect<AudioBuffer>(media->output(), nullptr);
    connect<Mp3FrameBuffer>(&encoder, nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "%s in %.3f s\n", ok ? "converted" : "failed", seconds);
    return ok ? 0 : 1;
}
