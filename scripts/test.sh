#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite. Options:
#   --sanitize address|thread   build into build-<kind>/ with that sanitizer set and test there
#   -L LABEL                    run only the tests of one folder (ctest label)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sanitize=""
ctest_args=()
while (($#)); do
    case "$1" in
        --sanitize) sanitize="$2"; shift 2 ;;
        *) ctest_args+=("$1"); shift ;;
    esac
done
"$root/scripts/setup.sh"
if [[ -n "$sanitize" ]]; then
    export BUILD_DIR="${BUILD_DIR:-$root/build-$sanitize}"
    "$root/scripts/build.sh" -DWAVORIUM_SANITIZE="$sanitize"
else
    "$root/scripts/build.sh"
fi
cd "${BUILD_DIR:-$root/build}"
ctest --output-on-failure -j"$(nproc)" --timeout 300 "${ctest_args[@]}"
