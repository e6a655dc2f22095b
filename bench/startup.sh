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
"$build/bench/startup_bench" "$(date +%s%N)" "$work" >/dev/null 2>&1  # writes the kit file

for run in $(seq 1 10); do
  for program in startup_bench bare_window_bench; do
    "$build/bench/$program" "$(date +%s%N)" "$work" 2>/dev/null
  done
done > "$work/runs"

median() {  # mode column
  awk -v m="$1" -v c="$2" '$1 == m { print $c }' "$work/runs" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'
}
row() {  # label mode
  printf "| %s | %s | %s | %s | %s | %.1f |\n" "$1" "$(median "$2" 2)" "$(median "$2" 4)" "$(median "$2" 5)" \
    "$(median "$2" 6)" "$(awk -v k="$(median "$2" 3)" 'BEGIN { print k / 1024 }')"
}
echo "| window, median of 10 | start to first paint (ms) | to the application object | window built | to its first paint | peak memory (MB) |"
echo "|---|---|---|---|---|---|"
row "the board (skin 13, 1,000-entry list)" board
row "a bare Qt window of the same size (Qt Widgets alone)" bare
awk -v b="$(median board 2)" -v q="$(median bare 2)" 'BEGIN { printf "\nThe board takes %.2f times as long as the bare window.\n", b / q }'
