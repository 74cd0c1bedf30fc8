// PlayerPCM: the last node of the playback chain, an active object that plays what it pulls through waveOut.
#pragma once

#include "audio/port.h"

#include <memory>

class PlayerPCMImpl;

// Driven from the user-interface thread; its own thread pulls the linked source and feeds six
// wave headers of 200 ms each. It reports no end of data; the owner asks is_played_out.
class PlayerPCM : public Consumer<AudioBuffer> {
public:
    PlayerPCM();
    ~PlayerPCM() override;

    // Each request waits until the player thread's queue exists, sets its flags and posts the
    // wake-up; true when the wake-up was posted.
    bool play();
    bool stop();
    bool pause();
    bool is_paused();
    // True once, since the last play request, a pull gave nothing while the device was closed
    // (every queued header played), or the device did not open: nothing more will be heard
    // until the source gives data again.
    bool is_played_out();
    // Level 0..1 (clamped), applied to the device as a per-stream volume.
    void set_volume(double level);
    double get_volume();

    // Never legitimate: the player pulls, nothing pushes into it.
    void on_data(const AudioBuffer& buffer) override;

    // Bytes per header for a format: 200 ms of audio.
    static int32_t buffer_size_for(const AudioFormat& format);
    // The device volume word of a level: both halves level × 65535 truncated.
    static uint32_t volume_word(double level);

private:
    std::unique_ptr<PlayerPCMImpl> m_impl;
};
