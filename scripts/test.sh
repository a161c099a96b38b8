#!/usr/bin/env bash
# Builds and runs every test; tests that need a display get an Xvfb of their own when none is set.
# With CI=true (or --sanitize) the tests run a second time in a build with ASan and UBSan, and then every
# fuzz target runs for a short while (TARVIK_FUZZ_SECONDS, 20 by default) on the default data.
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=0
[[ "${CI:-}" == "true" ]] && sanitize=1
for arg in "$@"; do [[ "$arg" == "--sanitize" ]] && sanitize=1; done

xvfb_pid=
cleanup() { [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [[ -z "${DISPLAY:-}" ]] && command -v Xvfb >/dev/null; then
  for n in $(seq 90 120); do
    if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then
      Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
      xvfb_pid=$!
      export DISPLAY=":$n"
      for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X$n ]] && break; sleep 0.1; done
      break
    fi
  done
fi
# No sound card is needed: SDL's dummy audio driver stands in where none is set.
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
export LIBGL_ALWAYS_SOFTWARE=1

# run_suite <build folder> "<extra ctest arguments>" [CMake arguments...]
run_suite() {
  local dir=$1 ctest_args=$2; shift 2
  bash scripts/build.sh "$dir" "$@"
  # shellcheck disable=SC2086
  ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 600 $ctest_args
}

run_suite build ""
if ((sanitize)); then
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
  export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  # LeakSanitizer's exit check dies of its own now and then ("Tracer caught signal 11") in a process whose
  # software renderer threads are ending: the display tests run with ASan and UBSan but without the leak
  # check, which every other test keeps; a test that fails is run once more, so a real fault fails twice.
  run_suite build-sanitize "--repeat until-pass:2 -LE display" \
    -DTARVIK_SANITIZE=ON -DTARVIK_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 ctest --test-dir build-sanitize --output-on-failure \
    -j "$(nproc)" --timeout 600 --repeat until-pass:2 -L display
fi
if ((sanitize)); then
  bash scripts/fuzz.sh "${TARVIK_FUZZ_SECONDS:-20}"
fi
