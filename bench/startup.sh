#!/usr/bin/env bash
# Start to first painted window and peak memory: the board, its controls alone (no skin, music
# list, banners or sound libraries) and a bare Qt window, in a new random order each round, under
# Xvfb.
# Usage: bench/startup.sh [build dir]           the Linux build, 20 runs each
#        bench/startup.sh --wine [build dir]    the Windows build (build-win-gui, after
#          scripts/test_windows.sh) under Wine, 7 runs each: the programs in the folder of the
#          program's own zip, against its Qt DLLs, in the prefix WINEPREFIX names
set -euo pipefail
wine=""
if [ "${1:-}" = "--wine" ]; then
  wine=wine
  shift
fi
build=$(realpath "${1:-$([ -n "$wine" ] && echo build-win-gui || echo build)}")
runs=$([ -n "$wine" ] && echo 7 || echo 20)
work=$(mktemp -d)
xvfb=""
wm=""
cleanup() {
  [ -z "$wine" ] || wineserver -w  # its desktop process lets go of the display first
  [ -z "$wm" ] || kill "$wm" 2>/dev/null
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# Xvfb picks a free display and writes which once it listens.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "startup: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(cat "$work/display") QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy

folder=$work
bench=$build/bench
if [ -n "$wine" ]; then
  cmake --build "$build" --target startup_bench bare_window_bench controls_window_bench -j2 >/dev/null
  unzip -q "$(ls "$build"/quellon-*-windows-*.zip)" -d "$work/zip"
  folder=$(echo "$work"/zip/quellon-*)
  cp "$bench/startup_bench.exe" "$bench/bare_window_bench.exe" "$bench/controls_window_bench.exe" \
    "$folder"
  bench=$folder
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  unset QT_QPA_PLATFORM
  # A window manager, as on a desktop: without one, Wine waits about two seconds at each
  # window's first showing for a manager to answer.
  command -v openbox >/dev/null || { echo "startup: --wine needs openbox" >&2; exit 1; }
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  for _ in $(seq 300); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q WINDOW && break
    sleep 0.1
  done
fi
launch() {  # program: the launch stamp, then the program with the stamp and the folder
  local stamp
  stamp=$(date +%s%N)
  if [ -n "$wine" ]; then
    wine "$bench/$1.exe" "$stamp" "$(winepath -w "$folder")" 2>/dev/null
  else
    "$bench/$1" "$stamp" "$folder" 2>/dev/null
  fi
}

# A program folder with a 1,000-entry music list in code page 936.
printf '[\xd2\xf4\xc0\xd6]\r\n' > "$folder/music.ini"
for i in $(seq 1 1000); do printf 'song %d.mp3=/home/host/music/song %d.mp3\r\n' "$i" "$i"; done >> "$folder/music.ini"
# Once each, unmeasured: writes the kit file, and under Wine loads what the first start loads.
programs=(startup_bench controls_window_bench bare_window_bench)
for program in "${programs[@]}"; do launch "$program" >/dev/null; done

# Whichever runs right after another program starts a few milliseconds faster or slower on a
# small machine, so no program keeps one place in the order.
for run in $(seq 1 "$runs"); do
  for program in $(printf '%s\n' "${programs[@]}" | shuf); do launch "$program"; done
done | tr -d '\r' > "$work/runs"

median() {  # mode column
  awk -v m="$1" -v c="$2" '$1 == m { print $c }' "$work/runs" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'
}
row() {  # label mode
  printf "| %s | %s | %s | %s | %s | %.1f |\n" "$1" "$(median "$2" 2)" "$(median "$2" 4)" "$(median "$2" 5)" \
    "$(median "$2" 6)" "$(awk -v k="$(median "$2" 3)" 'BEGIN { print k / 1024 }')"
}
echo "| window${wine:+ under Wine}, median of $runs | start to first paint (ms) | to the application object | window built | to its first paint | peak memory (MB) |"
echo "|---|---|---|---|---|---|"
row "the board (skin 13, 1,000-entry list)" board
row "its 102 controls alone (captions and fonts; no skin, list, banners or sound libraries)" controls
row "a bare Qt window of the same size (Qt Widgets alone)" bare
awk -v b="$(median board 2)" -v c="$(median controls 2)" -v q="$(median bare 2)" 'BEGIN {
  printf "\nThe board takes %.2f times as long as the bare window; its controls alone %.2f.\n", b / q, c / q }'
