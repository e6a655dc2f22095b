#!/usr/bin/env bash
# Sets up what is missing, builds the program (nothing else) and starts the board; its default
# clips are made meanwhile, beside it in build/bin/clips. Each clip lands whole, and a button
# sounds from the moment its clip is there.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --run
mkdir -p build/logs
nice cmake --build build --target clips >build/logs/clips.log 2>&1 &
exec build/bin/quellon
