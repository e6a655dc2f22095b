#!/usr/bin/env bash
# Sets up what is missing, builds the program and its default clips (nothing else) and starts
# the board.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --run
exec build/bin/quellon
