#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/, clang with libFuzzer, ASan and UBSan) into build-fuzz and runs each of
# them for the given seconds (default 60), in parallel, one per core and at most eight at a time.
#
# Each target's corpus (build-fuzz/fuzz-corpus/<target>) is kept between runs and starts from the game's
# default data that the build writes into build-fuzz/game. A finding is written to
# build-fuzz/fuzz-artifacts/<target>-crash-... (or leak-, timeout-, oom-) and makes the script fail; a
# finding's input replays with `build-fuzz/fuzz/<target> <file>`.
#   scripts/fuzz.sh [seconds] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
dir=build-fuzz
jobs=${TARVIK_BUILD_JOBS:-6}

# The content step runs the instrumented generator; what it keeps at exit is not the game's.
export ASAN_OPTIONS=detect_leaks=0
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTARVIK_FUZZ=ON -DTARVIK_TESTS=OFF -DTARVIK_BENCH=OFF > "$dir.configure.log" 2>&1 \
  || { cat "$dir.configure.log"; exit 1; }
cmake --build "$dir" -j "$jobs" > "$dir.build.log" 2>&1 || { tail -50 "$dir.build.log"; exit 1; }

# Absolute paths: the targets work in folders of their own.
game=$PWD/$dir/game
seeds=$PWD/$dir/fuzz-seeds
corpus=$PWD/$dir/fuzz-corpus
artifacts=$PWD/$dir/fuzz-artifacts
logs=$PWD/$dir/fuzz-logs
rm -rf "$seeds" "$logs"
mkdir -p "$seeds" "$corpus" "$artifacts" "$logs"

# seed <target> <files...>: the default data files that start a target's corpus.
seed() {
  local target=$1; shift
  mkdir -p "$seeds/$target" "$corpus/$target"
  local f
  for f in "$@"; do [[ -f "$f" ]] && cp "$f" "$seeds/$target/"; done
  return 0
}
shopt -s nullglob nocaseglob
seed fuzz_level_play "$game"/levels/*.lvl
seed fuzz_level_editor "$game"/levels/*.lvl
seed fuzz_level_list "$game"/levels/list
seed fuzz_prop "$game"/data/*.tarvikprop
seed fuzz_animation "$game"/data/*.ani
seed fuzz_archive "$game"/data/*.arch
seed fuzz_texture "$game"/data/*.png "$game"/data/*.jpg "$game"/data/*.tga "$game"/data/*.bmp
seed fuzz_shader_text "$game"/*.txt
seed fuzz_sound "$game"/data/*.wav "$game"/data/*.mp3
# The intro's compiled pixel shader, taken out of the archive: a 16-bit count after two bytes, then per entry
# a name length, the name, a 64-bit offset and a 64-bit size.
mkdir -p "$seeds/fuzz_shader_container" "$corpus/fuzz_shader_container"
for arch in "$game"/data/*.arch; do
  python3 - "$arch" "$seeds/fuzz_shader_container" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
count = struct.unpack_from('<H', data, 2)[0]
at = 4
for i in range(count):
    n = data[at]; name = data[at + 1:at + 1 + n].decode('latin-1'); at += 1 + n
    offset, size = struct.unpack_from('<QQ', data, at); at += 16
    if name.endswith('.comp'):
        open(sys.argv[2] + '/' + name, 'wb').write(data[offset:offset + size])
PY
done
shopt -u nullglob nocaseglob

# Inputs above these sizes are cut: decoding whole pictures and music tracks would make every run slow.
max_len() {
  case $1 in
    fuzz_texture) echo 65536 ;;
    fuzz_sound) echo 65536 ;;
    *) echo 1048576 ;;
  esac
}

# TARVIK_FUZZ_SKIP: targets left out of a run that names none (blank-separated).
targets=("$@")
if ((${#targets[@]} == 0)); then
  for t in "$dir"/fuzz/fuzz_*; do
    [[ -x "$t" && " ${TARVIK_FUZZ_SKIP:-} " != *" $(basename "$t") "* ]] && targets+=("$(basename "$t")")
  done
fi
parallel=$(nproc)
((parallel > 8)) && parallel=8

export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy

run_one() {
  local t=$1
  "$PWD/$dir/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
    -max_len="$(max_len "$t")" -print_final_stats=1 -artifact_prefix="$artifacts/$t-" \
    "$corpus/$t" "$seeds/$t" > "$logs/$t.log" 2>&1
}
export -f run_one max_len
export dir seconds corpus seeds artifacts logs

echo "Fuzzing ${#targets[@]} targets for ${seconds} s each, $parallel at a time"
status=0
printf '%s\n' "${targets[@]}" | xargs -P "$parallel" -I{} bash -c 'run_one {} && echo "  {}: ok" || echo "  {}: FINDING (see '"$logs"'/{}.log)"' \
  | tee "$logs/summary" || true
for t in "${targets[@]}"; do
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$logs/$t.log" | grep -o '[0-9]*$' || echo "?")
  cov=$(grep -o 'cov: [0-9]*' "$logs/$t.log" | tail -1 | grep -o '[0-9]*$' || echo "?")
  units=$(find "$corpus/$t" -type f | wc -l)
  echo "  $t: $execs runs, coverage $cov, corpus $units"
done
if grep -q FINDING "$logs/summary"; then
  for t in "${targets[@]}"; do grep -q "$t: FINDING" "$logs/summary" && tail -40 "$logs/$t.log"; done
  status=1
fi
exit $status
