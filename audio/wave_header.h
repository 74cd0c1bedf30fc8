// WaveHeader: the RIFF WAVE header record of the PCM, MS ADPCM and GSM 6.10 files, read and written.
#pragma once

#include "audio/audio_buffer.h"
#include "foundation/file.h"

#include <cstdint>
#include <vector>

// The header fields as stored, and where the sizes sit in the file they were read from. A new
// header has every field 0.
class WaveHeader {
public:
    virtual ~WaveHeader() = default;

    AudioFormat format;
    uint16_t format_tag = 0;
    uint32_t avg_bytes_per_sec = 0;
    uint16_t block_align = 0;
    uint32_t riff_size = 0;
    uint32_t format_chunk_size = 0;
    uint32_t data_size = 0;
    uint32_t data_offset = 0;
    // File offsets of the "data" size field and of the "fact" sample count (0: none) as read.
    uint32_t data_size_offset = 0;
    uint32_t fact_offset = 0;

    // Reads and checks the header of a file opened at its start; leaves the file at the first
    // data byte. False refuses the file.
    bool read(File& file);
    // Writes the whole header at the file's position in the layout of a new file.
    bool write(File& file);

protected:
    // Reads the kind's fields that follow the 16 common bytes of "fmt "; `consumed` counts
    // what was read. The PCM kind only tests the format tag.
    virtual bool read_extension(File& file, uint32_t& consumed) = 0;
    virtual bool write_extension(File& file) = 0;
    // Whether the kind has a "fact" chunk, and the checks on the fields once it is read.
    virtual bool has_fact() const { return false; }
    virtual void set_fact_samples(uint32_t) { }
    virtual bool check_kind() const = 0;
};

class WaveHeaderPCM : public WaveHeader {
protected:
    bool read_extension(File& file, uint32_t& consumed) override;
    bool write_extension(File& file) override;
    bool check_kind() const override;
};

// The standard MS ADPCM coefficient pairs.
extern const int32_t adpcm_coefficients[7][2];

class WaveHeaderADPCM : public WaveHeader {
public:
    uint16_t samples_per_block = 1;
    std::vector<int32_t> coefficients; // pairs, first coefficient first
    int32_t coefficient_count = 0;
    uint32_t fact_samples = 0;

    void set_standard_coefficients();

protected:
    bool read_extension(File& file, uint32_t& consumed) override;
    bool write_extension(File& file) override;
    bool has_fact() const override { return true; }
    void set_fact_samples(uint32_t n) override { fact_samples = n; }
    bool check_kind() const override;
};

class WaveHeaderGSM : public WaveHeader {
public:
    uint16_t samples_per_block = 1;
    uint32_t fact_samples = 0;

protected:
    bool read_extension(File& file, uint32_t& consumed) override;
    bool write_extension(File& file) override;
    bool has_fact() const override { return true; }
    void set_fact_samples(uint32_t n) override { fact_samples = n; }
    bool check_kind() const override;
};

// Little-endian field access on a File; false on a short read or write.
bool read_u16(File& file, uint16_t& value);
bool read_u32(File& file, uint32_t& value);
bool write_u16(File& file, uint16_t value);
bool write_u32(File& file, uint32_t value);
bool write_tag(File& file, const char* tag);
