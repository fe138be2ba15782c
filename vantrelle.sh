#!/usr/bin/env bash
# Installs what is missing, builds a Release build and starts the terminal.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTRELLE_TESTS=OFF >/dev/null
cmake --build build/release --parallel "$(nproc)" --target vantrelle
exec build/release/terminal/gui/vantrelle "$@"
