// RecorderPCM: the first node of the recording chain, an active object that pushes what waveIn records.
#pragma once

#include "audio/port.h"

#include <memory>

class RecorderPCMImpl;

// Records from the default input device into ten headers of 200 ms each and pushes every
// filled header into the chain from its own thread, which polls every 100 ms.
class RecorderPCM : public Source<AudioBuffer> {
public:
    RecorderPCM(int32_t channels, int32_t rate, int32_t bits);
    ~RecorderPCM() override;

    // Never legitimate: the recorder pushes, nothing pulls from it.
    AudioBuffer get_data(int32_t count) override;

    // Asks the thread to start the device; true when a device is open.
    bool start();
    // Stops the device input for the rest of the recording.
    bool pause();
    bool is_paused();
    bool is_ok();
    // Ends the recording: what the device captured up to now (the filled headers and the one
    // being filled) is pushed into the chain, then the device is closed. Call it before the
    // recorder's output is unlinked; the destructor does the same for a recorder not stopped.
    void stop();
    int32_t channels();
    int32_t bits();
    int32_t rate();
    int32_t bit_rate();

    // Bytes per header for a format: 200 ms, made even.
    static int32_t buffer_size_for(int32_t channels, int32_t rate, int32_t bits);

private:
    std::unique_ptr<RecorderPCMImpl> m_impl;
};
