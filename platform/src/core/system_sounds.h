// The device's system sounds, made here as short tones: the recording beep and the end sound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// A complete WAV file (16-bit PCM, mono, 22050 Hz).
std::vector<uint8_t> make_beep_wav(); // "Voicbeep.wav": one short beep
std::vector<uint8_t> make_rec_end_wav(); // "RecEnd.wav": a falling pair of tones

// Writes the two sounds into a host folder (\Windows of the device) where they are missing.
bool write_system_sounds(const std::string& host_folder);

} // namespace platform
