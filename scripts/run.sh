#!/usr/bin/env bash
# Installs what building and running need, builds, installs the product package into the device
# (WAVORIUM_DEVICE or the per-user default) with the platform's package installer, and starts the
# installed program with the arguments, joined by spaces, as its command line. A reinstall over
# the last keeps the user's files (the settings file among them).
#
#   scripts/run.sh --today    installs, then (re)starts the device's shell with the Today screen
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
today=0
if [[ "${1:-}" == "--today" ]]; then
    today=1
    shift
fi
build="${BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh" run
BUILD_DIR="$build" "$root/scripts/build.sh"
device="${WAVORIUM_DEVICE:-${XDG_DATA_HOME:-$HOME/.local/share}/wavorium/device}"
export WAVORIUM_DEVICE="$device"
"$build/bin/installer" install "$build/package"
if ((today)); then
    # The shell an earlier --today run started for this device ends first, so that the Today screen
    # loads the item library just installed (a loaded library stays loaded for its process's life).
    state="${XDG_RUNTIME_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}}/wavorium"
    mkdir -p -m 0700 "$state"
    pid_file="$state/today-$(printf '%s' "$(realpath "$device")" | sha1sum | cut -c1-16).pid"
    if [[ -f "$pid_file" ]]; then
        pid="$(cat "$pid_file")"
        if [[ "$pid" =~ ^[0-9]+$ ]] && tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null | grep -q "shell --home"; then
            kill "$pid" 2>/dev/null || true
            while kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
        fi
        rm -f "$pid_file"
    fi
    echo "run.sh: the Today screen of $device (a shell started by a program of the device that still" \
        "runs stays, and this one ends at once: close that program first)" >&2
    echo $$ > "$pid_file"
    exec "$build/bin/shell" --home
fi
# Device names ignore case: find the program whichever case its folders have on this device.
program="$(find "$device" -maxdepth 4 -ipath "$device/program files/tesmar/wavorium/wavorium.exe" -type f \
    -print -quit)"
if [[ -z "$program" ]]; then
    echo "run.sh: the package is installed in $device, but it holds no program yet" \
        "(\\Program Files\\Tesmar\\Wavorium\\Wavorium.exe): there is nothing to start" >&2
    exit 3
fi
# As the device starts a program: the command line as its one argument, none when it is empty.
if (($#)); then exec "$program" "$*"; else exec "$program"; fi
