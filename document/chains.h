// The Document's two fixed chains of nodes: playback into the player and recording into the queue.
#pragma once

#include "audio/active_buffer.h"
#include "audio/dynamics_filter.h"
#include "audio/equalizer_filter.h"
#include "audio/player_pcm.h"
#include "audio/port.h"
#include "audio/recording_filters.h"
#include "audio/speed_filter.h"
#include "audio/stretch_filter.h"
#include "document/settings.h"

// pass_through -> the active equalizer bands -> speed -> stretch -> dynamics -> level_history ->
// player. Built linked (with no band in the chain), and every node unlinked when it goes; a
// source feeds pass_through.
class PlaybackChain {
public:
    PlaybackChain();
    ~PlaybackChain();
    PlaybackChain(const PlaybackChain&) = delete;
    PlaybackChain& operator=(const PlaybackChain&) = delete;

    // Takes the settings of the active bands and links them in their order between pass_through
    // and speed; an inactive band is left out and unlinked.
    void set_bands(const EqualizerBand (&settings)[3]);

    PlayerPCM player;
    EqualizerFilter bands[3];
    PassFilter pass_through;
    SpeedFilter speed;
    DynamicsFilter dynamics;
    StretchFilter stretch;
    LevelHistoryFilter level_history;
};

// mute -> input_volume -> silence -> duration -> active_buffer. A recording links its recorder in
// front of mute and its sink's entry behind active_buffer; pausing unlinks silence from
// duration. Built linked, and every node unlinked when it goes.
class RecordingChain {
public:
    RecordingChain();
    ~RecordingChain();
    RecordingChain(const RecordingChain&) = delete;
    RecordingChain& operator=(const RecordingChain&) = delete;

    MuteFilter mute;
    VolumeFilter input_volume;
    SilenceFilter silence { 2.0 };
    DurationFilter duration;
    // Its thread is joined before the filters in front of it go.
    ActiveBuffer active_buffer;
};
