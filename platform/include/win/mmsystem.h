// Wave audio: waveOut, waveIn and sndPlaySoundW.
#pragma once
#include "win/types.h"
