// Peer of the stopwatch test: started with the tick count close to its wrap, it measures a
// wait across the wrap. Exit code 0: right; 1: wrong elapsed time; 2: started after the wrap
// (the test tries again with a later wrap); 3: the tick did not wrap in time.
#include <cstdio>

#include "foundation/stopwatch.h"
#include "win/kernel.h"

int main()
{
    DWORD before = GetTickCount();
    if (before < 0x80000000u)
        return 2;
    Stopwatch watch;
    DWORD after = before;
    // Wait until the tick has wrapped, then a little more.
    for (int waited = 0; after >= before; waited += 20) {
        if (waited > 20000)
            return 3;
        Sleep(20);
        after = GetTickCount();
    }
    Sleep(100);
    after = GetTickCount();
    double elapsed = watch.elapsed();
    double ticks = static_cast<DWORD>(after - before) / 1000.0;
    std::printf("before=%u after=%u elapsed=%f ticks=%f\n", before, after, elapsed, ticks);
    return elapsed >= 0.1 && elapsed > ticks - 0.05 && elapsed < ticks + 0.5 ? 0 : 1;
}
