// Stopwatch: elapsed seconds from the system's millisecond tick count.
#pragma once

class Stopwatch {
public:
    Stopwatch();
    void restart();
    // Seconds since the start; right across the 32-bit wrap of the tick count.
    double elapsed() const;

private:
    double m_start;
};

// Seconds since the program was initialised.
double seconds_since_start();
