#!/bin/sh
# Times the file-operations engine copying a 200 MB tree (bench_copy_all) beside `cp -r` of the same
# tree on the same volume; prints the best of three wall-clock times and the ratio ours / cp.
# Usage: bench/copy_all_vs_cp.sh [build folder]   (default: build)
set -e
build=${1:-build}
driver="$build/bench/bench_copy_all"
[ -x "$driver" ] || { echo "build $driver first" >&2; exit 1; }
work=$(mktemp -d /tmp/wavorium-copy-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

# 200 MB: four folders of 2 x 20 MB, 20 x 1 MB and 100 x 40 kB files, random contents.
mkdir -p "$work/src"
for d in 1 2 3 4; do
    mkdir -p "$work/src/d$d/small"
    for i in 1 2; do head -c 20000000 /dev/urandom > "$work/src/d$d/big$i"; done
    for i in $(seq 20); do head -c 1000000 /dev/urandom > "$work/src/d$d/mid$i"; done
    for i in $(seq 100); do head -c 40000 /dev/urandom > "$work/src/d$d/small/f$i"; done
done
sync

best() {
    min=""
    for run in 1 2 3; do
        rm -rf "$work/dst"; mkdir "$work/dst"; sync
        start=$(date +%s.%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s.%N)
        t=$(echo "$end - $start" | bc -l)
        if [ -z "$min" ] || [ "$(echo "$t < $min" | bc -l)" = 1 ]; then min=$t; fi
    done
    printf "%.3f" "$min"
}

ours=$(WAVORIUM_DEVICE="$work" best "$driver" '\src' '\dst')
diff -r "$work/src" "$work/dst/src" >/dev/null || { echo "copy differs" >&2; exit 1; }
cp=$(best cp -r "$work/src" "$work/dst/")
printf "%-12s %10s %10s %10s\n" tree "ours (s)" "cp -r (s)" "ours/cp"
printf "%-12s %10s %10s %10.2f\n" "200 MB" "$ours" "$cp" "$(echo "$ours / $cp" | bc -l)"
