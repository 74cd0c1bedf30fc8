#!/usr/bin/env bash
# Times the playback-chain driver beside madplay, mpg123, sox and lame on the same generated input, in one run.
# sox reads MP3 through libsox-fmt-mp3.
#
#   bench/chain_vs_peers.sh [BUILD_DIR]     (default: build/)
#
# Prints the best of three wall-clock times of each command and the ratios ours / peer.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
driver="$build/bench/bench_chain_driver"
[ -x "$driver" ] || { echo "build $driver first" >&2; exit 1; }
work="$(mktemp -d /tmp/wavorium-chain-bench-XXXXXX)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# Two minutes of stereo 44.1 kHz "music": chords, a sweep, noise bursts, a tremolo.
sox -n -r 44100 -c 2 -b 16 input.wav synth 120 sine 110-880 sine 330 pinknoise tremolo 3 40 gain -8
lame --quiet -b 128 input.wav input.mp3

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
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

ours_decode=$(best "$driver" input.mp3 ours_decode.wav)
madplay_decode=$(best madplay -q -o wave:madplay.wav input.mp3)
mpg123_decode=$(best mpg123 -q -w mpg123.wav input.mp3)

chain_args=(--eq 100:1:6 --eq 1000:1:-3 --eq 8000:1:4 --speed 1.25 --dynamics 8,8,8)
# sox's compand must come before its speed change (which resamples at the end of the chain).
sox_effects=(equalizer 100 1o 6 equalizer 1000 1o -3 equalizer 8000 1o 4
    compand 0.01,0.2 -60,-60,-30,-20,0,-10 0 -90 0.1 speed 1.25)
ours_chain=$(best "$driver" "${chain_args[@]}" input.wav ours_chain.wav)
sox_chain=$(best sox input.wav sox_chain.wav "${sox_effects[@]}")
# The same on MP3 input: sox reads it through its MP3 format library (libmad, as ours does).
ours_chain_mp3=$(best "$driver" "${chain_args[@]}" input.mp3 ours_chain_mp3.wav)
sox_chain_mp3=$(best sox input.mp3 sox_chain_mp3.wav "${sox_effects[@]}")

ours_encode=$(best "$driver" --encode 128000 input.wav ours.mp3)
lame_encode=$(best lame --quiet -b 128 input.wav lame.mp3)

echo "MP3 decode (120 s stereo, 128 kbit/s)"
echo "  ours    ${ours_decode} s"
echo "  madplay ${madplay_decode} s   ours/madplay $(ratio "$ours_decode" "$madplay_decode")"
echo "  mpg123  ${mpg123_decode} s   ours/mpg123  $(ratio "$ours_decode" "$mpg123_decode")"
echo "Chain: three equalizer bands, speed 1.25, dynamics (WAV in, WAV out)"
echo "  ours    ${ours_chain} s"
echo "  sox     ${sox_chain} s   ours/sox     $(ratio "$ours_chain" "$sox_chain")"
echo "Chain: the same on MP3 input (128 kbit/s in, WAV out)"
echo "  ours    ${ours_chain_mp3} s"
echo "  sox     ${sox_chain_mp3} s   ours/sox     $(ratio "$ours_chain_mp3" "$sox_chain_mp3")"
echo "MP3 encode at 128 kbit/s"
echo "  ours    ${ours_encode} s"
echo "  lame    ${lame_encode} s   ours/lame    $(ratio "$ours_encode" "$lame_encode")"
