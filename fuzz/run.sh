#!/usr/bin/env bash
# Runs one fuzz target on its seed corpus and dictionary, the inputs it finds kept in
# <build>/fuzz/found/<target>/ and crashes in <build>/fuzz/crashes/<target>/.
#
#   fuzz/run.sh TARGET [SECONDS] [libFuzzer options...]     (BUILD_DIR: default build-fuzz)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build-fuzz}"
target=${1:?usage: fuzz/run.sh TARGET [SECONDS] [libFuzzer options...]}
seconds=${2:-60}
shift $(($# < 2 ? $# : 2))
program=$build/fuzz/fuzz_$target
[ -x "$program" ] || { echo "run.sh: no $program (build with -DWAVORIUM_FUZZ=ON)" >&2; exit 2; }
found=$build/fuzz/found/$target
crashes=$build/fuzz/crashes/$target
mkdir -p "$found" "$crashes"
dict=()
[ -f "$build/fuzz/dict/$target.dict" ] && dict=(-dict="$build/fuzz/dict/$target.dict")
# Undefined behaviour stops the run like a crash, with its input kept; leaks that host libraries
# make on their own are suppressed (fuzz/lsan.supp).
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
exec "$program" -max_total_time="$seconds" -artifact_prefix="$crashes/" "${dict[@]}" "$@" \
    "$found" "$build/fuzz/corpus/$target"
