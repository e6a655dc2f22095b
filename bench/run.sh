#!/usr/bin/env bash
# Every figure of the sound and start-up benchmarks in one run, side by side: click to sound
# against the floor of this machine's sound server, idle CPU, start-up, peak memory. Installs
# what it needs (a PulseAudio server, Qt Multimedia for the comparison, paplay), builds, starts
# a private PulseAudio server with a null sink, and prints one Markdown table.
# Usage: bench/run.sh [build dir]   (run from anywhere; needs no sound card and no display)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build}")
source scripts/lib/install_missing.sh
install_missing pulseaudio pulseaudio-utils libpulse-dev qt6-multimedia-dev \
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good sox lame xvfb
bash scripts/setup.sh >/dev/null
for program in latency_compare continuity_bench; do
  [ -x "$build/bench/$program" ] || { echo "bench: $program was not built" >&2; exit 1; }
done

work=$(mktemp -d)
export XDG_RUNTIME_DIR=$work/run PULSE_RUNTIME_PATH=$work/run/pulse HOME=$work/home
mkdir -p "$XDG_RUNTIME_DIR" "$HOME"
chmod 700 "$XDG_RUNTIME_DIR"
cleanup() { pulseaudio --kill 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
# A desktop's server as it comes: a sink that is suspended when nobody plays, here a null sink.
pulseaudio --daemonize=yes --exit-idle-time=-1 -n --system=false \
  --load=module-native-protocol-unix --load="module-null-sink sink_name=bench rate=44100" \
  --load=module-always-sink --load=module-suspend-on-idle 2>/dev/null
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
server=$(pgrep -u "$(id -u)" -n -x pulseaudio)
# The room of a voice chat: a second output (a virtual cable, the board's own microphone).
pactl load-module module-null-sink sink_name=room rate=44100 sink_properties=device.description=Room >/dev/null
pactl set-default-sink bench
export SDL_AUDIODRIVER=pulseaudio QT_QPA_PLATFORM=offscreen

# Clips: the 77 demo clips, a 5-minute MP3 (7 MB at 192 kbit/s) and a WAV of one clip.
clips=$work/clips
bash scripts/make_demo_clips.sh "$clips" "$build/tools/quellon_clips" >/dev/null
sox -q -n -r 44100 -c 2 "$work/song.wav" synth 300 sine 220:880 vol 0.5
lame --quiet -b 192 "$work/song.wav" "$work/song.mp3"
button=按钮_播放69
sox -q -n -r 44100 -c 2 "$work/clip.wav" synth 0.9 sine 800 vol 0.6  # what paplay plays
rm -f "$work/song.wav"
# Long clips that are not MP3, as the direct clip: 16 MB of 8 kHz mono WAV, 15 MB of Ogg Vorbis.
sox -q -n -r 8000 -c 1 -b 16 "$work/long-8k-mono.wav" synth 1000 sine 440 vol 0.5
sox -q -n -r 44100 -c 2 "$work/long-44k-stereo.ogg" synth 1000 sine 440 vol 0.5

bench=$build/bench/latency_compare
{
  "$bench" floor
  "$bench" board "$clips" "$button" "$work/song.mp3" "$work/song.mp3"
  "$bench" room "$clips" "$button"
  "$bench" keys "$clips" "$button" "$build/bin/quellon"
  "$bench" qt "$clips" "$button" "$work/song.mp3"
  "$bench" paplay "$work/clip.wav"
  for kind in board board-kept-open bare qt; do "$bench" idle "$kind" "$clips" "$button" "$server"; done
} 2>/dev/null > "$work/rows"

engine=$build/bench/audio_engine_bench
{
  echo "| the engine alone | calls | median (ms) | longest (ms) |"
  echo "|---|---|---|---|"
  "$engine" slow-open "$clips/$(ls "$clips" | head -1)"
  echo
  echo "| long clip | first sound (ms) | peak resident memory before / after (MB) | closing while it plays (ms) |"
  echo "|---|---|---|---|"
  for clip in "$work/long-8k-mono.wav" "$work/long-44k-stereo.ogg"; do "$engine" long-clip "$clip"; done
  echo
  echo "| measuring the loudness of a song | decoding alone (s) | measuring (s) | of its length |"
  echo "|---|---|---|---|"
  "$engine" measure "$work/song.mp3"
  echo
  echo "| one loudness | clicks | median click to sound (ms) | longest (ms) |"
  echo "|---|---|---|---|"
  "$engine" first-click "$clips/$(ls "$clips" | head -1)"
  echo
} 2>/dev/null > "$work/engine"

awk -F'\t' -v period=5.805 '
  $1 == "ROW" && !floor { floor = $4; floor90 = $5 }
  $1 == "ROW" { rows[++n] = $0 }
  $1 == "IDLE" { idle[++m] = $0 }
  $1 == "MEM" { mem = $0 }
  END {
    printf "One period = 256 frames at 44.1 kHz = %.2f ms.\n\n", period
    print "| click to first sound on the monitor | clicks | median (ms) | p90 (ms) | max (ms) | median, periods over the floor | median to the buffer handed on (ms) |"
    print "|---|---|---|---|---|---|---|"
    for (i = 1; i <= n; i++) {
      split(rows[i], f, "\t")
      printf "| %s | %s | %.1f | %.1f | %.1f | %+.1f | %s |\n", f[2], f[3], f[4], f[5], f[6], (f[4] - floor) / period, f[7]
    }
    print ""
    print "| idle, 20 s after a few seconds of quiet | program (% of a core) | sound server (% of a core) | together |"
    print "|---|---|---|---|"
    for (i = 1; i <= m; i++) {
      split(idle[i], f, "\t")
      printf "| %s | %.2f | %.2f | %.2f |\n", f[2], f[3], f[4], f[3] + f[4]
    }
    if (mem != "") { split(mem, f, "\t"); printf "\n%s: %.1f / %.1f MB\n", f[2], f[3] / 1024, f[4] / 1024 }
  }' "$work/rows"
echo
cat "$work/engine"
# The output lost and found again (a server of its own, killed and started again), and a song
# whose reads hang: when the next click is heard, how long closing takes, the longest call.
continuity=$build/bench/continuity_bench
{
  echo "| output lost, reads that hang | rounds | median / max (ms) |"
  echo "|---|---|---|"
  "$continuity" restart 3
  "$continuity" hung 3
  echo
} 2>/dev/null
bash bench/startup.sh "$build"
