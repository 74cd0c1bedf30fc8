#!/bin/sh
# Runs bench_codecs and sox on the same conversions; prints seconds of audio coded per second for both and our speed-up.
# Usage: bench/codecs_vs_sox.sh [build folder]   (default: build)
set -e
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seconds=120

# The files both sides code: two tones and a little noise (16-bit PCM, 44-byte headers).
sox -n -r 8000 -c 1 -b 16 "$work/mono8k.wav" synth $seconds sine 310 sine 1370 whitenoise gain -6
sox -n -r 44100 -c 2 -b 16 "$work/stereo44k.wav" synth $seconds sine 310 sine 1370 whitenoise gain -6
sox "$work/mono8k.wav" -e ms-adpcm "$work/adpcm8k.wav"
sox "$work/stereo44k.wav" -e ms-adpcm "$work/adpcm44k.wav"
sox "$work/mono8k.wav" -e gsm-full-rate "$work/gsm.wav"

# Best of three runs of sox, in seconds of audio per second.
rate() {
    best=0
    for run in 1 2 3; do
        start=$(date +%s.%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s.%N)
        r=$(echo "$seconds / ($end - $start)" | bc -l)
        best=$(echo "if ($r > $best) $r else $best" | bc -l)
    done
    printf "%.0f" "$best"
}

sox_adpcm_enc_8k=$(rate sox "$work/mono8k.wav" -e ms-adpcm "$work/out.wav")
sox_adpcm_enc_44k=$(rate sox "$work/stereo44k.wav" -e ms-adpcm "$work/out.wav")
sox_adpcm_dec_8k=$(rate sox "$work/adpcm8k.wav" -e signed -b 16 "$work/out.wav")
sox_adpcm_dec_44k=$(rate sox "$work/adpcm44k.wav" -e signed -b 16 "$work/out.wav")
sox_gsm_enc=$(rate sox "$work/mono8k.wav" -e gsm-full-rate "$work/out.wav")
sox_gsm_dec=$(rate sox "$work/gsm.wav" -e signed -b 16 "$work/out.wav")

CODECS_BENCH_DIR="$work" "$build/bench/bench_codecs" --benchmark_format=csv 2>/dev/null > "$work/ours.csv"
ours() {
    # The audio_s_per_s counter of a benchmark row.
    awk -F, -v name="\"$1\"" 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "audio_s_per_s" || $i == "\"audio_s_per_s\"") c = i }
                            $1 == name { printf "%.0f", $c }' "$work/ours.csv"
}

printf "%-22s %14s %14s %8s\n" conversion "ours (s/s)" "sox (s/s)" ratio
line() {
    printf "%-22s %14s %14s %8.1f\n" "$1" "$2" "$3" "$(echo "$2 / $3" | bc -l)"
}
line "ADPCM encode 8k mono" "$(ours bench_adpcm_encode/8000/1)" "$sox_adpcm_enc_8k"
line "ADPCM encode 44k st" "$(ours bench_adpcm_encode/44100/2)" "$sox_adpcm_enc_44k"
line "ADPCM decode 8k mono" "$(ours bench_adpcm_decode/8000/1)" "$sox_adpcm_dec_8k"
line "ADPCM decode 44k st" "$(ours bench_adpcm_decode/44100/2)" "$sox_adpcm_dec_44k"
line "GSM encode" "$(ours bench_gsm_encode)" "$sox_gsm_enc"
line "GSM decode" "$(ours bench_gsm_decode)" "$sox_gsm_dec"
