#!/bin/sh
# Start of the installed program to its first painted frame, headless, on the two portrait screen
# profiles (240x320 and 480x640): the time from starting the process to the answer of the
# automation channel's wait-idle (every client's messages read and the first frame composed), as
# the median and the spread of 15 runs each; the program is ended with quit after each run.
# Usage: bench/program_start.sh [build folder]   (default: build)
set -e
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WAVORIUM_DEVICE="$work/device" WAVORIUM_PRESENTER=headless WAVORIUM_AUDIO=null
"$build/bin/installer" install "$build/package" >/dev/null
program="$WAVORIUM_DEVICE/Program Files/Tesmar/Wavorium/Wavorium.exe"
for screen in 240x320 480x640; do
    WAVORIUM_SCREEN=$screen python3 - "$program" "$work/automation" "$screen" <<'PY'
import os, socket, statistics, subprocess, sys, time
program, path, screen = sys.argv[1], sys.argv[2], sys.argv[3]
times = []
for run in range(15):
    if os.path.exists(path):
        os.unlink(path)
    env = dict(os.environ, WAVORIUM_AUTOMATION=path)
    start = time.monotonic()
    child = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    s = socket.socket(socket.AF_UNIX)
    while True:
        try:
            s.connect(path)
            break
        except OSError:
            time.sleep(0.001)
    f = s.makefile("rw")
    f.write("wait-idle\n"); f.flush()
    answer = f.readline().strip()
    times.append((time.monotonic() - start) * 1000)
    f.write("quit\n"); f.flush(); f.readline()
    s.close()
    child.wait(timeout=30)
    if answer != "ok":
        sys.exit("wait-idle answered " + answer)
times.sort()
print("%-8s start to first frame: median %5.1f ms  min %5.1f  max %5.1f  (15 runs)"
      % (screen, statistics.median(times), times[0], times[-1]))
PY
done
