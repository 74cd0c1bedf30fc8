#!/usr/bin/env bash
# Installs what building and running need, builds, installs the product package into the device
# (WAVORIUM_DEVICE or the per-user default) with the platform's package installer, and starts the
# installed program with the arguments, joined by spaces, as its command line. A reinstall over
# the last keeps the user's files (the settings file among them).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh" run
BUILD_DIR="$build" "$root/scripts/build.sh"
device="${WAVORIUM_DEVICE:-${XDG_DATA_HOME:-$HOME/.local/share}/wavorium/device}"
export WAVORIUM_DEVICE="$device"
"$build/bin/installer" install "$build/package"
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
