#!/usr/bin/env bash
# Draws docs/sounds.png from the default clips of the build: run it whenever the set changes
# (the clip set's tests fail while the picture shows another set).
# Usage: scripts/make_sound_sheet.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target clips sound_sheet -j"$(nproc)" >/dev/null
"$build/tools/sound_sheet" "$build/bin/clips" docs/sounds.png
echo "docs/sounds.png drawn from $build/bin/clips"
