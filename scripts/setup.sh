#!/usr/bin/env bash
# Installs what is missing (Debian 12 packages), configures and builds into ./build.
# Usage: scripts/setup.sh [extra cmake arguments]
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev libgl-dev
  libsdl2-dev libmpg123-dev libsndfile1-dev
  libgtest-dev libgmock-dev
  fonts-wqy-microhei
  sox lame                                                 # demo clips
  xvfb openbox xdotool xclip x11-utils imagemagick python3      # the end-to-end test
  dosfstools fusefat                                       # a FAT stick for the file tests
  pulseaudio pulseaudio-utils                              # a real sound server for the audio tests
)

source scripts/lib/install_missing.sh
install_missing "${PACKAGES[@]}"

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build build -j"$(nproc)"
