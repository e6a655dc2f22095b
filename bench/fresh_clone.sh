#!/usr/bin/env bash
# A fresh clone to the board's first window: clones this checkout's HEAD into a new folder,
# runs its scripts/run.sh under Xvfb, and times it until the window is on the screen, and until
# the default clips are all there. Says
# whether any test program was built on the way (none should be). Packages already installed
# are not installed again, and no compiler cache is used.
# Usage: bench/fresh_clone.sh
set -euo pipefail
repo=$(realpath "$(dirname "$0")/..")
work=$(mktemp -d)
xvfb=""
board=""
cleanup() {
  [ -z "$board" ] || kill "$board" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display") SDL_AUDIODRIVER=dummy CCACHE_DISABLE=1
unset CMAKE_CXX_COMPILER_LAUNCHER CMAKE_C_COMPILER_LAUNCHER

start=$(date +%s.%N)
git clone -q "$repo" "$work/clone"
bash "$work/clone/scripts/run.sh" >"$work/run.log" 2>&1 &
board=$!
until xdotool search --name 'Quellon' >/dev/null 2>&1; do
  kill -0 "$board" 2>/dev/null || { tail -20 "$work/run.log"; echo "run.sh ended without a window" >&2; exit 1; }
  sleep 0.2
done
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" 'BEGIN { printf "fresh clone to the first window: %.0f s\n", e - s }'
# The default clips are made while the window shows: the last file written is the credits.
for _ in $(seq 1800); do [ -f "$work/clone/build/bin/clips/CREDITS.txt" ] && break; sleep 0.2; done
clips=$(date +%s.%N)
awk -v s="$start" -v e="$clips" 'BEGIN { printf "fresh clone to the default clips: %.0f s\n", e - s }'
tests=$(find "$work/clone/build" -path '*/tests/*' -type f -perm -u+x 2>/dev/null | wc -l)
echo "test programs built: $tests"
