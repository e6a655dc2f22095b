#!/usr/bin/env bash
# Writes a demo clip for every effect button into a folder: each a short tone of its own pitch,
# so that every button can be heard and told apart. Clips already there are left alone.
# Usage: scripts/make_demo_clips.sh <folder> [path of quellon_clips]
# CLIP_SECONDS sets the length of each tone (0.9 by default).
set -euo pipefail
out=${1:?usage: make_demo_clips.sh <folder>}
lister=${2:-"$(dirname "$0")/../build/tools/quellon_clips"}
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

seconds=${CLIP_SECONDS:-0.9}
i=0
while IFS= read -r clip; do
  pitch=$((300 + 20 * i))   # 300 Hz, 320 Hz, ... one pitch per button
  i=$((i + 1))
  [ -e "$out/$clip" ] && continue
  sox -q -n -r 44100 -c 2 "$tmp/clip.wav" synth "$seconds" sine "$pitch" fade q 0.01 "$seconds" 0.15 vol 0.6
  lame --quiet -b 96 "$tmp/clip.wav" "$out/$clip"
done < <("$lister")
echo "Demo clips in $out"
