// The host's display, font and media libraries are loaded only by the processes that use them.
#include "temp_device.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The peer's output, run with the screen in memory and the file audio device.
std::string run_peer(const std::string& wma)
{
    std::string command = "WAVORIUM_PRESENTER=headless WAVORIUM_AUDIO=null '"
        + std::string(WAVORIUM_TEST_PEERS) + "/platform_host_libraries' '" + wma + "' 2>&1";
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, p))
        out.append(buffer, n);
    EXPECT_EQ(pclose(p), 0) << out;
    return out;
}

} // namespace

TEST(HostLibraries, AWindowInMemoryLoadsNoneTextLoadsTheFontLibrariesAndAWmaOnlyFfmpeg)
{
    std::string wma = test_support::temp_device_root() + "/tone.wma";
    std::string make
        = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=frequency=440:duration=1 -c:a wmav2 '"
        + wma + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    std::string out = run_peer("\\tone.wma");
    EXPECT_NE(out.find("window: none\n"), std::string::npos) << out;
    // Drawing text opens FreeType and fontconfig (FreeType brings libpng along, for fonts with PNG glyphs).
    EXPECT_NE(out.find("text: libfreetype libfontconfig"), std::string::npos) << out;
    // FFmpeg may bring display libraries of its own (hardware decoding), but never SDL.
    size_t wma_line = out.find("opened: yes\nwma: libavformat libavcodec");
    ASSERT_NE(wma_line, std::string::npos) << out;
    EXPECT_EQ(out.find("libSDL2", wma_line), std::string::npos) << out;
}
