// SpeedFilter: faster or slower playback by picking input frames at a fractional step (the pitch follows).
#pragma once

#include "audio/port.h"

#include <mutex>

class SpeedFilter : public Consumer<AudioBuffer>, public Source<AudioBuffer> {
public:
    // A new value restarts the phase at 0 and answers true; the present value answers false.
    bool set_speed(double speed);
    double speed();
    double position();

    AudioBuffer get_data(int32_t frames) override;
    void on_data(const AudioBuffer& buffer) override;

    // Resamples one buffer and moves the phase on.
    AudioBuffer process(const AudioBuffer& input);

private:
    // Guards the speed and the phase, which the user-interface thread sets while the player pulls.
    std::mutex m_state;
    double m_speed = 1.0;
    double m_position = 0;
};
