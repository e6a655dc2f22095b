#!/usr/bin/env bash
# Every test again, built with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/).
set -euo pipefail
cd "$(dirname "$0")/.."
# The default clips are the plain build's to make and check (espeak-ng keeps its engine for
# the life of the process, which LeakSanitizer would count).
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELLON_SANITIZE=ON -DQUELLON_CLIPS=OFF "$@"
cmake --build build-asan -j"$(nproc)"
export SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
# The end-to-end tests run the program in the other build; here every unit and GUI test.
ctest --test-dir build-asan --output-on-failure -j"$(nproc)" -E '^e2e'
