// FileReaderFrames: what the readers share whose unit is the sample frame of decoded 16-bit PCM.
#pragma once

#include "audio/file_reader.h"
#include "audio/port.h"
#include "foundation/critical_section.h"

// The stream's channels, rate and bit rate are set by the reader when it opens; the reader's
// get_data hands out decoded frames.
class FileReaderFrames : public Source<AudioBuffer>, public FileReader {
public:
    int32_t channels() override;
    int32_t bits() override { return 16; }
    int32_t rate() override;
    int32_t bit_rate() override;
    int32_t time_to_bytes(double seconds) override;
    double bytes_to_time(int32_t frames) override;
    bool pump_seconds(double seconds) override;
    bool pump(int32_t frames) override;

protected:
    CriticalSection m_lock;
    int32_t m_channels = 0;
    int32_t m_rate = 0;
    int32_t m_bit_rate = 0;
};
