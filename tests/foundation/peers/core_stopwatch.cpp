// Peer of the stopwatch test: started with the tick count close to its wrap, it measures a
// sleep across the wrap. Exit code 0: right; 1: wrong elapsed time; 2: the tick did not wrap.
#include <cstdio>

#include "foundation/stopwatch.h"
#include "win/kernel.h"

int main()
{
    DWORD before = GetTickCount();
    Stopwatch watch;
    Sleep(600);
    double elapsed = watch.elapsed();
    DWORD after = GetTickCount();
    std::printf("before=%u after=%u elapsed=%f\n", before, after, elapsed);
    if (after >= before)
        return 2;
    return elapsed >= 0.55 && elapsed < 5.0 ? 0 : 1;
}
