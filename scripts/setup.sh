#!/usr/bin/env bash
# Installs the missing Debian packages (a warm machine is fast). Usage:
#   scripts/setup.sh        what building, running and testing need (packages-run.txt and packages.txt)
#   scripts/setup.sh run    what building and running need (packages-run.txt) only
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
lists=("$here/packages-run.txt")
case "${1:-all}" in
    run) ;;
    all) lists+=("$here/packages.txt") ;;
    *) echo "usage: scripts/setup.sh [run]" >&2; exit 2 ;;
esac
mapfile -t wanted < <(cat "${lists[@]}" | grep -v '^\s*#' | grep -v '^\s*$' | sort -u)
missing=()
for package in "${wanted[@]}"; do
    status="$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)"
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    sudo_cmd=()
    [[ "$(id -u)" == 0 ]] || sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -q
    "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
