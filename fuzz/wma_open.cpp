// Fuzz target: the media player control's ASF probe, WMA decoding and seeking over any bytes.
#include "win/mediaplayer.h"

#include "fuzz_device.h"

#include <chrono>
#include <thread>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 200000)
        return 0;
    const fuzz_support::FuzzDevice& device = fuzz_support::device();
    if (!device.store("input.wma", data, size))
        return 0;
    // Replaces any value already in the environment, and is set before the player is created.
    setenv("WAVORIUM_AUDIO", "null:pace=immediate", 1);
    IMediaPlayer* player = nullptr;
    if (CoCreateInstance(CLSID_MediaPlayer, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaPlayer,
            reinterpret_cast<void**>(&player))
        < 0)
        return 0;
    BSTR path = SysAllocString(u"\\input.wma");
    // AutoStart goes off before the file is named, leaving the start to Play, after the seek.
    if (player->put_AutoStart(VARIANT_FALSE) >= 0 && player->put_FileName(path) >= 0) {
        double duration = 0;
        player->get_Duration(&duration);
        // If no duration was written, it is still 0 and this seeks to 0.
        player->put_CurrentPosition(duration / 2);
        player->Play();
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        LONG state = mpPlaying;
        // Polls every 2 ms until the player stops, the state query fails or two seconds pass, so
        // endless playback cannot hang the run.
        while (player->get_PlayState(&state) >= 0 && state != mpStopped
            && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        player->Stop();
    }
    // Reached whether or not the file was accepted, so both are given back either way.
    SysFreeString(path);
    player->Release();
    return 0;
}
