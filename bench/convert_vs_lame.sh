#!/usr/bin/env bash
# Times the conversion chain (WAV to 64 kbit/s MP3, as the conversion form runs it) beside
# `lame -b 64` on one generated WAV.
#
#   bench/convert_vs_lame.sh [BUILD_DIR]     (default: build/)
#
# Prints the best of three wall-clock times of each and the ratio ours / lame (target: <= 1.05).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
driver="$build/bench/bench_convert_driver"
[ -x "$driver" ] || { echo "build $driver first" >&2; exit 1; }
work="$(mktemp -d /tmp/wavorium-convert-bench-XXXXXX)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# Two minutes of stereo 44.1 kHz: chords, a sweep, noise, a tremolo.
sox -n -r 44100 -c 2 -b 16 input.wav synth 120 sine 110-880 sine 330 pinknoise tremolo 3 40 gain -8

best() { # best of three runs, seconds
    local t min=""
    for _ in 1 2 3; do
        local s e
        s=$(date +%s.%N)
        "$@" >/dev/null 2>&1
        e=$(date +%s.%N)
        t=$(awk -v a="$s" -v b="$e" 'BEGIN { print b - a }')
        if [ -z "$min" ] || awk -v t="$t" -v m="$min" 'BEGIN { exit !(t < m) }'; then min=$t; fi
    done
    printf '%.3f' "$min"
}

ours=$(best "$driver" input.wav ours.mp3)
lame=$(best lame --quiet -b 64 input.wav lame.mp3)
echo "WAV to MP3 at 64 kbit/s (120 s stereo 44.1 kHz)"
echo "  ours ${ours} s"
echo "  lame ${lame} s   ours/lame $(awk -v a="$ours" -v b="$lame" 'BEGIN { printf "%.3f", a / b }')"
