#!/usr/bin/env bash
# Start to first painted window and peak memory, the board against a bare Qt window, 10 runs
# each, alternating, under Xvfb. Usage: bench/startup.sh [build dir]
set -euo pipefail
build=$(realpath "${1:-build}")
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
Xvfb :77 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1
export DISPLAY=:77 QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy

# A program folder with a 1,000-entry music list in code page 936.
printf '[\xd2\xf4\xc0\xd6]\r\n' > "$work/music.ini"
for i in $(seq 1 1000); do printf 'song %d.mp3=/home/host/music/song %d.mp3\r\n' "$i" "$i"; done >> "$work/music.ini"
"$build/bench/startup_bench" board "$(date +%s%N)" "$work" >/dev/null 2>&1  # writes the kit file

for run in $(seq 1 10); do
  for mode in board bare; do
    "$build/bench/startup_bench" "$mode" "$(date +%s%N)" "$work" 2>/dev/null
  done
done > "$work/runs"

median() {  # mode column
  awk -v m="$1" -v c="$2" '$1 == m { print $c }' "$work/runs" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'
}
echo "| window | start to first paint, median of 10 (ms) | peak memory, median (MB) |"
echo "|---|---|---|"
printf "| the board (skin 13, 1,000-entry list) | %s | %.1f |\n" "$(median board 2)" "$(awk -v k="$(median board 3)" 'BEGIN { print k / 1024 }')"
printf "| a bare Qt window of the same size | %s | %.1f |\n" "$(median bare 2)" "$(awk -v k="$(median bare 3)" 'BEGIN { print k / 1024 }')"
