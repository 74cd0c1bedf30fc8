#!/usr/bin/env bash
# Run in a private mount namespace (unshare -m): puts a device on a small tmpfs, installs the
# first package, fills the device until the second package no longer fits beside the first,
# and checks that installing the second fails and leaves the first byte for byte, with no
# temporaries. Usage: small_device.sh INSTALLER DEVICE FIRST SECOND
# Exit status: 0 as expected; 10 no tmpfs; 11 the first install failed; 12 the second install
# succeeded; 13 the previous install changed; 14 temporaries were left; 15 it failed for
# another reason than a full device.
set -u
installer=$1 device=$2 first=$3 second=$4
# Twice the first package and some room: the package's size follows the build (a sanitized
# build's programs are several times larger).
package_kib=$(du -sk "$first" | cut -f1)
mount -t tmpfs -o size=$((2 * package_kib + 16384))k tmpfs "$device" || exit 10
export WAVORIUM_DEVICE="$device"
"$installer" install "$first" >/dev/null || exit 11
folder="$device/Program Files/Tesmar/Wavorium"
copy="$(mktemp -d)"
trap 'rm -rf "$copy"' EXIT
cp -a "$folder/." "$copy/"
# Room for the installer's copy of the setup library and a little more, not for the new copies.
free=$(df --output=avail -B1 "$device" | tail -1)
room=$(($(stat -c %s "$second/setup.dll") + 256 * 1024))
head -c $((free - room)) /dev/zero >"$device/My Documents/filler.bin" 2>/dev/null
if output="$("$installer" install "$second" 2>&1)"; then exit 12; fi
[[ "$output" == *"No space left on device"* ]] || exit 15
diff -r "$copy" "$folder" >/dev/null || exit 13
if find "$device" -name '*.~new' -o -name 'setup-*.dll' | grep -q .; then exit 14; fi
exit 0
