#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz/) and runs each for a while over its seed
# corpus in tests/fuzz/corpus. Usage: scripts/fuzz.sh [seconds per target, default 20]
# New inputs go to build-fuzz/corpus/<target>; a crash stops the run and leaves its input there.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
source scripts/lib/install_missing.sh
install_missing clang libclang-rt-14-dev cmake
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELLON_FUZZ=ON \
  -DQUELLON_GUI=OFF -DQUELLON_TESTS=OFF
cmake --build build-fuzz -j"$(nproc)"
for target in musiclist ini_edit skin loudness; do
  work=build-fuzz/corpus/$target
  mkdir -p "$work"
  echo "== ${target}_fuzz for ${seconds}s"
  (cd "$work" && "../../fuzz/${target}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
     -max_len=65536 . "../../../tests/fuzz/corpus/$target") 2>&1 |
    grep -E "stat::number_of_executed_units|stat::peak_rss|ERROR|SUMMARY|Test unit written" || true
  if compgen -G "$work/crash-*" >/dev/null || compgen -G "$work/leak-*" >/dev/null ||
     compgen -G "$work/timeout-*" >/dev/null; then
    echo "${target}_fuzz found a failing input in $work" >&2
    exit 1
  fi
done
