// The recording filters: MuteFilter, VolumeFilter with its GainProcessor, SilenceFilter and DurationFilter.
#pragma once

#include "audio/port.h"

#include <atomic>

// Input on or off: while muted, buffers become silence of the same length and format.
class MuteFilter : public Filter<AudioBuffer> {
public:
    void set_muted(bool muted) { m_muted.store(muted); }
    bool is_muted() const { return m_muted.load(); }

protected:
    AudioBuffer process(AudioBuffer& input) override;

private:
    std::atomic<bool> m_muted { false };
};

class AudioProcessor {
public:
    virtual ~AudioProcessor() = default;
    virtual double get_level() = 0;
    virtual void set_level(double level) = 0;
    virtual AudioProcessor* self() = 0;
    virtual int channel_first() = 0;
    virtual int channel_count() = 0;
    virtual AudioBuffer process(AudioBuffer& input) { return input; }
};

// Software gain: level 0.5 is unity; 0 → ×0.05, 1 → ×10, straight lines between.
class GainProcessor : public AudioProcessor {
public:
    explicit GainProcessor(double level)
        : m_level(level)
    {
    }
    double get_level() override { return m_level; }
    void set_level(double level) override { m_level = level; }
    AudioProcessor* self() override { return this; }
    int channel_first() override { return 0; }
    int channel_count() override { return 1; }
    AudioBuffer process(AudioBuffer& input) override;

    static double gain_for(double level);

private:
    double m_level;
};

class VolumeFilter : public Filter<AudioBuffer> {
public:
    VolumeFilter();
    ~VolumeFilter() override;
    double get_level();
    void set_level(double level);

protected:
    AudioBuffer process(AudioBuffer& input) override;

private:
    GainProcessor* m_gain;
};

// The input level and the time since the last sound, for voice-activated recording.
class SilenceFilter : public Filter<AudioBuffer> {
public:
    explicit SilenceFilter(double required_seconds);
    void set_threshold(double threshold);
    double get_level();
    bool is_silent_long_enough();

protected:
    AudioBuffer process(AudioBuffer& input) override;

private:
    double m_peak = 0;
    double m_threshold = 0;
    double m_silent_time;
    double m_required_time;
};

// Seconds recorded since the last reset.
class DurationFilter : public Filter<AudioBuffer> {
public:
    void reset();
    double seconds();

protected:
    AudioBuffer process(AudioBuffer& input) override;

private:
    double m_seconds = 0;
};
