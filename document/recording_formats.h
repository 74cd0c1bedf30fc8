// What the recording codecs take, and the recorders and sinks that record in an existing file's format.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "audio/media_file.h"
#include "audio/recorder_pcm.h"

// Whether the recording codec takes the recorder's format: GSM only 8000 Hz mono 16-bit,
// ADPCM and MP3 only 16-bit, PCM 8 or 16 bits.
bool codec_accepts(const std::u16string& format_id, int32_t channels, int32_t rate, int32_t bits);
// A recorder in the format of an existing file; null when it cannot be opened or recorded.
std::unique_ptr<RecorderPCM> create_recorder_for(const std::u16string& path);
// A sink of the format of file a that writes target; null when a cannot be opened or the sink
// is not usable. size receives a's size in its reader's units when asked.
std::unique_ptr<Sink> create_sink_for(
    const std::u16string& format_file, const std::u16string& target, bool append, int32_t* size);
// The block size stored in an MS ADPCM file's header; 0 when it cannot be read.
int32_t adpcm_file_block_size(const std::u16string& path);
// Whether new MS ADPCM blocks of the rate and channels may join the file's own: the file's block
// size is the one the encoder writes.
bool adpcm_blocks_fit(const std::u16string& path, int32_t rate, int32_t channels);
