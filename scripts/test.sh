#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test; then builds the core again with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs the core tests on that build.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
jobs="$(nproc)"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
(cd build && ctest -j "$jobs" --output-on-failure)

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVANDEL_SANITIZE=ON -DKORVANDEL_CORE_ONLY=ON
cmake --build build-sanitize -j "$jobs"
(cd build-sanitize &&
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest -j "$jobs" --output-on-failure -L core)
