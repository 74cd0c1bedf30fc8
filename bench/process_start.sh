#!/bin/sh
# Start cost of a headless decode (bench_chain_driver on 0.1 s and 60 s of 8 kHz ADPCM): the shared
# objects the loader brings in, its relocation count, the mean wall time of 30 runs and the peak
# memory, once as built and once with the host's display and media libraries preloaded (what every
# process paid while the platform library was linked against them).
# Usage: bench/process_start.sh [build folder]   (default: build)
set -e
build=$(cd "${1:-build}" && pwd)
driver="$build/bench/bench_chain_driver"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sox -R -n -r 8000 -c 1 -b 16 "$work/src.wav" synth 60 sine 300-900 gain -3
sox "$work/src.wav" -e ms-adpcm "$work/long.wav"
sox -R -n -r 8000 -c 1 -b 16 "$work/tiny_src.wav" synth 0.1 sine 300
sox "$work/tiny_src.wav" -e ms-adpcm "$work/tiny.wav"
linked=$(for l in libSDL2-2.0.so.0 libavformat.so libavcodec.so libavutil.so libswresample.so; do
    ldconfig -p | awk -v l="$l" '$1 ~ "^"l {print $NF; exit}'
done | tr '\n' ' ')

measure() { # measure LABEL PRELOAD
    objects=$(LD_PRELOAD="$2" LD_DEBUG=files "$driver" "$work/tiny.wav" "$work/out.wav" 2>&1 | grep -c "calling init:")
    relocations=$(LD_PRELOAD="$2" LD_DEBUG=statistics "$driver" "$work/tiny.wav" "$work/out.wav" 2>&1 \
        | awk '/final number of relocations:/ {print $NF; exit}')
    for input in tiny long; do
        start=$(date +%s%N)
        for i in $(seq 30); do LD_PRELOAD="$2" "$driver" "$work/$input.wav" "$work/out.wav" >/dev/null 2>&1; done
        end=$(date +%s%N)
        eval "ms_$input=$(((end - start) / 30000000))"
    done
    rss=$(LD_PRELOAD="$2" /usr/bin/time -f %M "$driver" "$work/long.wav" "$work/out.wav" 2>&1 >/dev/null | tail -1)
    printf '%-22s objects %4s  relocations %6s  0.1 s: %4s ms  60 s: %4s ms  peak %6s KB\n' \
        "$1" "$objects" "$relocations" "$ms_tiny" "$ms_long" "$rss"
}
measure "as built" ""
measure "host libraries loaded" "$linked"
