#!/usr/bin/env bash
# Sets up what is missing, builds the program (nothing else), puts demo clips beside it and
# starts the board.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --run
if ! ls build/bin/*.mp3 >/dev/null 2>&1; then
  scripts/make_demo_clips.sh build/bin build/tools/quellon_clips
fi
exec build/bin/quellon
