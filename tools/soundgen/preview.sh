#!/usr/bin/env bash
# Renders clips and draws each one's spectrogram, to look at what a recipe makes.
# Usage: tools/soundgen/preview.sh <build folder> <out folder> <clip file name>...
# Writes <out>/<clip>.mp3, the unmastered <clip>.wav and <clip>.png (sox's spectrogram), and for a
# spoken clip its voice and its bed apart (<clip>.voice.wav, <clip>.bed.wav).
set -euo pipefail
build=${1:?usage: preview.sh <build> <out> <clip>...}
out=${2:?}
shift 2
cmake --build "$build" --target quellon_soundgen -j2 >/dev/null
"$build/tools/quellon_soundgen" "$out" --only "$@"
for clip in "$@"; do
  base="$out/${clip%.mp3}"
  sox "$base.wav" -n remix - spectrogram -x 1000 -y 257 -z 90 -t "$clip" -o "$base.png"
done
