#!/usr/bin/env bash
# Starts the game in its working folder (build/game, written by the build from content/).
#   scripts/run.sh          the release program: in a 1024 x 768 window, without the opening intro
#   scripts/run.sh --test   the test program: full screen, with the opening intro
set -euo pipefail
cd "$(dirname "$0")/.."
program=Tarvik
for arg in "$@"; do
  case "$arg" in
    --test) program=TarvikTest ;;
    *) echo "usage: ./tarvik run [--test]" >&2; exit 2 ;;
  esac
done
if [[ ! -x build/$program || ! -d build/game ]]; then
  echo "build/$program or its working folder build/game is missing: run ./tarvik build first." >&2
  exit 1
fi
cd build/game
exec "../$program"
