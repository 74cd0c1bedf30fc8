// Offline driver of the playback chain: pumps a sound file through the chosen filters as fast as it goes and
// writes WAV (or MP3).
//
//   bench_chain_driver [--eq HZ:OCTAVES:DB]... [--speed X] [--stretch N] [--dynamics B,N,L]
//                      [--encode BITS_PER_SECOND] [--sink PCM|ADPCM|GSM] INPUT OUTPUT
//
// INPUT and OUTPUT must lie in one folder, which becomes the device folder. Without options the
// file is only decoded. With --encode the decoded audio goes through the MP3 encoder and writer;
// with --sink through the recording sink of that format (its encoder and WAV writer).
#include "audio/dynamics_filter.h"
#include "audio/equalizer_filter.h"
#include "audio/file_writer_mp3.h"
#include "audio/file_writer_wav.h"
#include "audio/media_file.h"
#include "audio/speed_filter.h"
#include "audio/stretch_filter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <climits>
#include <libgen.h>

namespace {

// Turns the command line into a chain of audio stages and runs it to the end of the input, timing
// the whole. main links the opened file, the chosen filters and a level filter into one line, then
// pulls buffers from its far end and pushes each into a sink, an MP3 encoder or a WAV writer. The
// stages hold on to one another by plain pointers, so links are cut before the objects they lead
// to are destroyed. Both files are named to the device by base name alone, which is why they must
// share a folder.
std::u16string device_name(const std::string& path)
{
    std::string copy = path;
    std::string base = basename(copy.data());
    return u"\\" + std::u16string(base.begin(), base.end());
}

// Resolves the folder so that different spellings compare equal: "a.wav" and "./b.wav" both give
// the current directory. If it cannot be resolved, the unresolved name is returned.
std::string folder_of(const std::string& path)
{
    char resolved[PATH_MAX];
    // dirname may write into its argument, so it gets a copy.
    std::string copy = path;
    std::string dir = dirname(copy.data());
    return realpath(dir.c_str(), resolved) ? std::string(resolved) : dir;
}

int usage()
{
    std::fprintf(stderr,
        "usage: bench_chain_driver [--eq HZ:OCTAVES:DB]... [--speed X] [--stretch N] [--dynamics B,N,L]\n"
        "                          [--encode BITS_PER_SECOND] [--sink PCM|ADPCM|GSM] INPUT OUTPUT\n");
    return 2;
}

// One --eq option. Each becomes an equalizer filter of its own, in series in the order given.
struct Band {
    double hz, octaves, db;
};

} // namespace

int main(int argc, char** argv)
{
    std::vector<Band> bands;
    double speed = 1.0;
    int stretch = 1;
    int dyn[3] = { 0, 0, 0 };
    bool dynamics = false;
    int encode = 0;
    std::u16string sink_id;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An option given last, without its value, fails every test that needs `more` and ends in
        // the '-' branch, which prints the usage.
        bool more = i + 1 < argc;
        if (a == "--eq" && more) {
            Band b {};
            if (std::sscanf(argv[++i], "%lf:%lf:%lf", &b.hz, &b.octaves, &b.db) != 3)
                return usage();
            bands.push_back(b);
        } else if (a == "--speed" && more) {
            speed = std::atof(argv[++i]);
        } else if (a == "--stretch" && more) {
            stretch = std::atoi(argv[++i]);
        } else if (a == "--dynamics" && more) {
            if (std::sscanf(argv[++i], "%d,%d,%d", &dyn[0], &dyn[1], &dyn[2]) != 3)
                return usage();
            dynamics = true;
        } else if (a == "--encode" && more) {
            encode = std::atoi(argv[++i]);
        } else if (a == "--sink" && more) {
            std::string id = argv[++i];
            sink_id.assign(id.begin(), id.end());
        } else if (!a.empty() && a[0] == '-') {
            return usage();
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2 || folder_of(files[0]) != folder_of(files[1]))
        return usage();
    // Set before the input is opened, as the paths passed from here on are relative to this
    // folder.
    setenv("WAVORIUM_DEVICE", folder_of(files[0]).c_str(), 1);
    setenv("WAVORIUM_AUDIO", "null", 1);

    auto start = std::chrono::steady_clock::now();
    std::unique_ptr<MediaFile> file = open_media_file(device_name(files[0]), nullptr);
    if (!file || !file->uses_player()) {
        std::fprintf(stderr, "cannot open %s\n", files[0].c_str());
        return 1;
    }
    PassFilter entry;
    connect<AudioBuffer>(file->output(), &entry);
    // The last stage linked so far. Each stage in use connects to it and then takes its place, so
    // the filters run in the order they are linked below, whatever the order of the options.
    Source<AudioBuffer>* tail = &entry;
    // Held by pointer because the chain keeps their addresses, which must not move when the vector
    // grows.
    std::vector<std::unique_ptr<EqualizerFilter>> eq;
    for (const Band& b : bands) {
        eq.push_back(std::make_unique<EqualizerFilter>());
        eq.back()->set_frequency(b.hz);
        eq.back()->set_bandwidth(b.octaves);
        eq.back()->set_gain(b.db);
        connect<AudioBuffer>(tail, eq.back().get());
        tail = eq.back().get();
    }
    // Declared outside the tests below so that they outlive the pull loop; one that is not asked
    // for is never linked.
    SpeedFilter speed_filter;
    StretchFilter stretch_filter;
    DynamicsFilter dynamics_filter;
    LevelHistoryFilter levels;
    if (speed != 1.0) {
        speed_filter.set_speed(speed);
        connect<AudioBuffer>(tail, &speed_filter);
        tail = &speed_filter;
    }
    if (stretch != 1) {
        stretch_filter.set_factor(stretch);
        connect<AudioBuffer>(tail, &stretch_filter);
        tail = &stretch_filter;
    }
    if (dynamics) {
        dynamics_filter.set_params(dyn[0], dyn[1], dyn[2]);
        connect<AudioBuffer>(tail, &dynamics_filter);
        tail = &dynamics_filter;
    }
    // Linked in every run, so a plain decode passes through the level filter too.
    connect<AudioBuffer>(tail, &levels);
    Consumer<AudioBuffer> end;
    connect<AudioBuffer>(&levels, &end);

    int64_t frames = 0;
    {
        // These end with the block, before the clock is read, so whatever work their destructors
        // do counts in the reported time.
        std::unique_ptr<FileWriterPCM> wav;
        std::unique_ptr<EncoderMP3> encoder;
        std::unique_ptr<FileWriterMP3> mp3;
        std::unique_ptr<Sink> sink;
        // --sink wins over --encode. An --encode value that is not a positive number, such as
        // "abc" read as 0, leads to the WAV writer.
        if (!sink_id.empty()) {
            sink = create_sink(device_name(files[1]), sink_id, 0, 0, 0, 0, false);
            if (!sink) {
                std::fprintf(stderr, "no sink for that format\n");
                return 2;
            }
        } else if (encode > 0) {
            mp3 = std::make_unique<FileWriterMP3>(device_name(files[1]), false);
            encoder = std::make_unique<EncoderMP3>(encode);
            connect<Mp3FrameBuffer>(encoder.get(), mp3.get());
        } else {
            wav = std::make_unique<FileWriterPCM>(device_name(files[1]), false);
        }
        for (;;) {
            AudioBuffer b = end.pull(16384);
            if (b.empty())
                break;
            // Counted after the filters, so this is the length of the output, not of the input.
            frames += b.frames();
            if (sink)
                sink->entry()->on_data(b);
            else if (encoder)
                encoder->on_data(b);
            else
                wav->on_data(b);
        }
        if (encoder) {
            // The flush must come while the writer is still linked, or the last frames would have
            // nowhere to go. The link is then cut because mp3, declared after encoder, is
            // destroyed before it.
            encoder->flush();
            connect<Mp3FrameBuffer>(encoder.get(), nullptr);
        }
    }
    // entry is destroyed before file, so the file must let go of it first.
    connect<AudioBuffer>(file->output(), nullptr);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "%lld frames in %.3f s\n", static_cast<long long>(frames), seconds);
    return 0;
}
