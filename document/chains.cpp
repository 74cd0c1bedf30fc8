// The Document's playback and recording chains: linked when built, unlinked when they go.
#include "document/chains.h"

PlaybackChain::PlaybackChain()
{
    connect<AudioBuffer>(&pass_through, &speed);
    connect<AudioBuffer>(&speed, &stretch);
    connect<AudioBuffer>(&stretch, &dynamics);
    connect<AudioBuffer>(&dynamics, &level_history);
    connect<AudioBuffer>(&level_history, &player);
}

PlaybackChain::~PlaybackChain()
{
    connect<AudioBuffer>(&level_history, nullptr);
    connect<AudioBuffer>(&pass_through, nullptr);
    for (EqualizerFilter& band : bands)
        connect<AudioBuffer>(&band, nullptr);
    connect<AudioBuffer>(&speed, nullptr);
    connect<AudioBuffer>(&stretch, nullptr);
    connect<AudioBuffer>(&dynamics, nullptr);
}

void PlaybackChain::set_bands(const EqualizerBand (&settings)[3])
{
    Source<AudioBuffer>* output = &pass_through;
    for (int i = 0; i < 3; ++i) {
        const EqualizerBand& setting = settings[i];
        if (!setting.active) {
            // A band left out of the chain is unlinked from what it fed.
            if (output != &bands[i])
                connect<AudioBuffer>(&bands[i], nullptr);
            continue;
        }
        bands[i].set_gain(setting.amplitude);
        bands[i].set_frequency(setting.frequency);
        bands[i].set_bandwidth(setting.width);
        connect<AudioBuffer>(output, &bands[i]);
        output = &bands[i];
    }
    connect<AudioBuffer>(output, &speed);
}

RecordingChain::RecordingChain()
{
    connect<AudioBuffer>(&mute, &input_volume);
    connect<AudioBuffer>(&input_volume, &silence);
    connect<AudioBuffer>(&silence, &duration);
    connect<AudioBuffer>(&duration, &active_buffer);
}

RecordingChain::~RecordingChain()
{
    connect<AudioBuffer>(&mute, nullptr);
    connect<AudioBuffer>(&input_volume, nullptr);
    connect<AudioBuffer>(&silence, nullptr);
    connect<AudioBuffer>(&duration, nullptr);
    connect<AudioBuffer>(&active_buffer, nullptr);
}
