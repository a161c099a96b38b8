#!/usr/bin/env bash
# The soak run (not part of CI): the release program's code plays the default levels with scripted input
# (every level finished, a death and respawn in each, the end picture, the editor's open and save) for the
# given seconds (default 1800), once on the OpenGL backend under an Xvfb of its own and once on the
# recording backend, which counts every live device object. Both print resident memory and device objects
# every 10 s (with where the memory is: malloc's heap, and on OpenGL the device's objects) and fail when
# memory grows by 5 MB or more after the first minute and the first round, or objects are left.
#   scripts/soak.sh [seconds] [display number]      logs: build/soak-gl.log, build/soak-recording.log
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-1800}
display=${2:-119}
jobs=${TARVIK_BUILD_JOBS:-6}

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > build.configure.log 2>&1 || { cat build.configure.log; exit 1; }
cmake --build build -j "$jobs" --target tarvik_soak content > build/soak-build.log 2>&1 || { tail -30 build/soak-build.log; exit 1; }

xvfb_pid=
cleanup() { [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X$display ]] && break; sleep 0.1; done

export LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=${LP_NUM_THREADS:-2}
binary=$PWD/build/tests/e2e/tarvik_soak
(cd build/tests/e2e && DISPLAY=":$display" SOAK_SECONDS=$seconds SOAK_BACKEND=gl SDL_AUDIODRIVER=dummy "$binary") \
  > build/soak-gl.log 2>&1 &
gl=$!
(cd build/tests/e2e && SOAK_SECONDS=$seconds SOAK_BACKEND=recording "$binary") > build/soak-recording.log 2>&1 &
recording=$!
status=0
wait $gl || status=1
wait $recording || status=1
for log in build/soak-gl.log build/soak-recording.log; do
  echo "== $log"
  grep -E "^soak (done|memory|device)|FAILED|Failure" "$log" || true
  grep -E "^soak   " "$log" | tail -1 || true
done
exit $status
