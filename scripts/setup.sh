#!/usr/bin/env bash
# Installs what is missing (Debian 12 packages), configures and builds into ./build.
# Usage: scripts/setup.sh [--run] [extra cmake arguments]
#   --run   only what the program needs to run: its packages (the clip generator's too), the
#           program and the clip lister (scripts/run.sh makes the clips once the window shows)
#           (scripts/run.sh); without it, everything, tests and benchmarks too (scripts/test.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

RUN_PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev libgl-dev libxcb1-dev                       # libxcb: the shortcuts on X11
  libsdl2-dev libmpg123-dev libsndfile1-dev
  fonts-wqy-microhei qt6-translations-l10n
  libespeak-ng-dev libmp3lame-dev libebur128-dev           # the default clips' generator
)
TEST_PACKAGES=(
  libgtest-dev libgmock-dev
  sox lame                                                 # tone clips for the tests
  xvfb openbox xdotool xclip x11-utils imagemagick python3      # the end-to-end test
  dosfstools fusefat                                       # a FAT stick for the file tests
  pulseaudio pulseaudio-utils                              # a real sound server for the audio tests
  pipewire wireplumber pipewire-pulse                      # ... and PipeWire's, for the room tests
  dbus-daemon                                              # a session bus for the shortcuts portal
  sway grim xwayland qt6-wayland                           # a Wayland desktop with XWayland
)

run_only=""
if [ "${1:-}" = "--run" ]; then
  run_only=1
  shift
fi

source scripts/lib/install_missing.sh
if [ -n "$run_only" ]; then
  install_missing "${RUN_PACKAGES[@]}"
  # A first configure leaves the tests out, so that nothing they need is looked for; a build
  # folder that has them keeps them.
  [ -f build/CMakeCache.txt ] || set -- -DQUELLON_TESTS=OFF "$@"
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  cmake --build build -j"$(nproc)" --target quellon quellon_clips
else
  install_missing "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELLON_TESTS=ON "$@"
  cmake --build build -j"$(nproc)"
fi
