#!/usr/bin/env bash
# The tests in which threads meet (the audio engine's and the window's), built with
# ThreadSanitizer (build-tsan/); any report fails them.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELLON_TSAN=ON "$@"
cmake --build build-tsan -j"$(nproc)" --target audio_tests gui_tests continuity_tests
export SDL_AUDIODRIVER=dummy
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp"
# The engine with hung reads too; not against PulseAudio through SDL: its client library is
# not built for ThreadSanitizer, which reported a race in SDL's threaded pulse tests and then
# hung. The board's microphone drives libpulse from its own threads, each with a loop of its
# own, and is run.
ctest --test-dir build-tsan --output-on-failure -j"$(nproc)" \
  -R '^((audio_tests|gui_tests)\.whole|(Hangs/)?HungRead\..*|RoomMicServer\..*)$'
