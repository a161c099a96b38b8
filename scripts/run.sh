#!/usr/bin/env bash
# Starts the game in its working folder (build/game), made by the build from content/.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ! -x build/Tarvik ]]; then
  echo "The game program is not built yet: only the engine foundation exists so far." >&2
  exit 1
fi
cd build/game
exec ../Tarvik "$@"
