// Stopwatch: elapsed seconds from the 32-bit millisecond tick count.
#include "foundation/stopwatch.h"

#include <cstdint>

#include "win/kernel.h"

Stopwatch::Stopwatch()
    : m_start(static_cast<double>(GetTickCount()))
{
}

void Stopwatch::restart()
{
    m_start = static_cast<double>(GetTickCount());
}

double Stopwatch::elapsed() const
{
    // The difference is taken in 32 bits first, so a wrap of the tick count between the start and
    // now still gives the time that passed.
    uint32_t milliseconds = GetTickCount() - static_cast<uint32_t>(m_start);
    return milliseconds * 0.001;
}

namespace {

// Started while the program is initialised, before its entry function runs.
const Stopwatch program_stopwatch;

} // namespace

double seconds_since_start()
{
    return program_stopwatch.elapsed();
}
