// Opens FFmpeg's libraries (those the headers were built against) and binds the platform's table.
#define WAVORIUM_FFMPEG_TABLE_ONLY
#include "host/ffmpeg_library.h"

#include <cstdio>
#include <dlfcn.h>
#include <iterator>
#include <string>

namespace platform::host {

namespace {

#define WAVORIUM_SONAME(stem, major) "lib" stem ".so." AV_STRINGIFY(major)
const char* const library_names[] = {
    WAVORIUM_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
    WAVORIUM_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
    WAVORIUM_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
    WAVORIUM_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR),
};
#undef WAVORIUM_SONAME

// While FFmpeg cannot be opened: messages stay off, and there is no ASF input format to open.
void keep_quiet(int) { }
const AVInputFormat* no_input_format(const char*)
{
    return nullptr;
}

FfmpegFunctions failed(const std::string& why)
{
    // Said once on the host's error stream: the control itself only answers that the file is unreadable.
    std::fprintf(stderr, "wavorium: no WMA playback (%s)\n", why.c_str());
    FfmpegFunctions table;
    table.av_log_set_level = keep_quiet;
    table.av_find_input_format = no_input_format;
    return table;
}

FfmpegFunctions open_ffmpeg()
{
    // Never closed: decoders and their threads may be in use until the process ends.
    void* handles[std::size(library_names)] = {};
    for (size_t i = 0; i < std::size(library_names); ++i) {
        handles[i] = dlopen(library_names[i], RTLD_NOW | RTLD_LOCAL);
        if (!handles[i]) {
            const char* why = dlerror();
            return failed(why ? why : library_names[i]);
        }
    }
    auto find = [&handles](const char* name) -> void* {
        for (void* handle : handles)
            if (void* address = dlsym(handle, name))
                return address;
        return nullptr;
    };
    FfmpegFunctions table;
    std::string missing;
#define WAVORIUM_FFMPEG_BIND(name)                                                                           \
    table.name = reinterpret_cast<decltype(table.name)>(find(#name));                                        \
    if (!table.name)                                                                                         \
        missing += std::string(missing.empty() ? "" : ", ") + #name;
    WAVORIUM_FFMPEG_FUNCTIONS(WAVORIUM_FFMPEG_BIND)
#undef WAVORIUM_FFMPEG_BIND
    if (!missing.empty())
        return failed("FFmpeg lacks " + missing);
    return table;
}

} // namespace

const FfmpegFunctions& ffmpeg()
{
    static const FfmpegFunctions table = open_ffmpeg();
    return table;
}

} // namespace platform::host
