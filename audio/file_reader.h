// FileReader: the one interface through which every opened sound file is measured, sought and pumped.
#pragma once

#include <cstdint>

// Positions and sizes are in the reader's own unit (data bytes for PCM WAV and MP3, blocks for
// MS ADPCM and GSM WAV, sample frames for Ogg Vorbis and Musepack, milliseconds for WMA).
class FileReader {
public:
    virtual ~FileReader() = default;
    virtual bool is_open() = 0;
    virtual bool is_eof() = 0;
    virtual int32_t channels() = 0;
    // Bits per sample of the PCM that playback receives.
    virtual int32_t bits() = 0;
    virtual int32_t rate() = 0;
    // Bits per second of the stored data.
    virtual int32_t bit_rate() = 0;
    virtual int32_t time_to_bytes(double seconds) = 0;
    virtual double bytes_to_time(int32_t units) = 0;
    double length_seconds() { return bytes_to_time(size()); }
    double position_seconds() { return bytes_to_time(position()); }
    void seek_seconds(double seconds) { seek(time_to_bytes(seconds)); }
    virtual int32_t size() = 0;
    virtual int32_t position() = 0;
    virtual void seek(int32_t units) = 0;
    // Pushes that much from the present position to the consumer of the reader's output; false
    // when the reader is not open or its data ended first.
    virtual bool pump_seconds(double seconds) = 0;
    virtual bool pump(int32_t units) = 0;
};
