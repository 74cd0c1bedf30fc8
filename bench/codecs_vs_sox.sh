#!/bin/sh
# Times whole processes on the same conversions: our chain driver (open, decode or encode, write a WAV file)
# beside sox doing the same; prints the best of three wall-clock times and the ratio ours / sox.
# Usage: bench/codecs_vs_sox.sh [build folder]   (default: build)
set -e
build=${1:-build}
driver="$build/bench/bench_chain_driver"
[ -x "$driver" ] || { echo "build $driver first" >&2; exit 1; }
work=$(mktemp -d /tmp/wavorium-codecs-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
seconds=120

# The files both sides code: two tones and a little noise (16-bit PCM, 44-byte headers).
sox -n -r 8000 -c 1 -b 16 "$work/mono8k.wav" synth $seconds sine 310 sine 1370 whitenoise gain -6
sox -n -r 44100 -c 2 -b 16 "$work/stereo44k.wav" synth $seconds sine 310 sine 1370 whitenoise gain -6
sox "$work/mono8k.wav" -e ms-adpcm "$work/adpcm8k.wav"
sox "$work/stereo44k.wav" -e ms-adpcm "$work/adpcm44k.wav"
sox "$work/mono8k.wav" -e gsm-full-rate "$work/gsm.wav"

# Best of three runs, wall-clock seconds.
best() {
    min=""
    for run in 1 2 3; do
        start=$(date +%s.%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s.%N)
        t=$(echo "$end - $start" | bc -l)
        if [ -z "$min" ] || [ "$(echo "$t < $min" | bc -l)" = 1 ]; then min=$t; fi
    done
    printf "%.3f" "$min"
}

printf "%-22s %10s %10s %10s\n" conversion "ours (s)" "sox (s)" "ours/sox"
line() {
    name=$1
    ours=$2
    sox=$3
    printf "%-22s %10s %10s %10.2f\n" "$name" "$ours" "$sox" "$(echo "$ours / $sox" | bc -l)"
}
w=$work
line "ADPCM encode 8k mono" "$(best "$driver" --sink ADPCM "$w/mono8k.wav" "$w/ours.wav")" \
    "$(best sox "$w/mono8k.wav" -e ms-adpcm "$w/sox.wav")"
line "ADPCM encode 44k st" "$(best "$driver" --sink ADPCM "$w/stereo44k.wav" "$w/ours.wav")" \
    "$(best sox "$w/stereo44k.wav" -e ms-adpcm "$w/sox.wav")"
line "ADPCM decode 8k mono" "$(best "$driver" "$w/adpcm8k.wav" "$w/ours.wav")" \
    "$(best sox "$w/adpcm8k.wav" -e signed -b 16 "$w/sox.wav")"
line "ADPCM decode 44k st" "$(best "$driver" "$w/adpcm44k.wav" "$w/ours.wav")" \
    "$(best sox "$w/adpcm44k.wav" -e signed -b 16 "$w/sox.wav")"
line "GSM encode" "$(best "$driver" --sink GSM "$w/mono8k.wav" "$w/ours.wav")" \
    "$(best sox "$w/mono8k.wav" -e gsm-full-rate "$w/sox.wav")"
line "GSM decode" "$(best "$driver" "$w/gsm.wav" "$w/ours.wav")" \
    "$(best sox "$w/gsm.wav" -e signed -b 16 "$w/sox.wav")"
