// Downmix of audio with more than two channels to stereo, for the readers: the playback chain and
// its filters take one or two channels.
#pragma once

#include "audio/audio_buffer.h"

#include <cstdint>

// The order in which a file stores its channels.
enum class ChannelOrder {
    wave, // front left, front right, centre, low frequency, back left, back right, ...
    vorbis, // front left, centre, front right, surrounds or backs, low frequency last
};

// The standard downmix of interleaved 8- or 16-bit audio of three or more channels to stereo:
// the centre and the back centre go to both sides, each surround and back channel to its side,
// the low-frequency channel is left out; each side is scaled so that it cannot clip. Audio of one
// or two channels (or another sample size) is returned as it is.
AudioBuffer downmix_to_stereo(const AudioBuffer& input, ChannelOrder order);
