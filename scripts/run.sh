#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program on the device (WAVORIUM_DEVICE or the
# per-user default). Arguments go to the program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh" run
"$root/scripts/build.sh"
exec "${BUILD_DIR:-$root/build}/bin/Wavorium" "$@"
