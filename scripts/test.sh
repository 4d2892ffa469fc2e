#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test; then builds the core again with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs the core tests on that build; last, runs each
# libFuzzer target for a minute, one per core at a time.
set -euo pipefail
cd "$(dirname "$0")/.."

# Wall time of every stage, printed at the end whether the run passed or not.
timings=()
stage_start=$SECONDS
stage() {
  timings+=("$(printf '%-18s %5d s' "$1" $((SECONDS - stage_start)))")
  stage_start=$SECONDS
}
trap 'echo "test.sh: wall time per stage"; printf "  %s\n" "${timings[@]}"' EXIT

bash scripts/setup.sh
jobs="$(nproc)"
stage setup

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
stage build
(cd build && ctest -j "$jobs" --output-on-failure)
stage tests

# use_tls=0: the leak checker's thread tracer trips over a dynamic-TLS entry the engine's plugin loading
# leaves behind; without thread-local storage as a root the check is only stricter.
# The core only: the desktop tests drive the same core through Qt's widgets, which the core's own tests
# cover under the sanitizers, and they ran above; building Qt's side again would cost a third of the run.
# Warnings fail the build above, which compiles every file of ours; the sanitizer and fuzz builds compile
# the same files with other flags and report what they see without failing on it.
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVANDEL_SANITIZE=ON -DKORVANDEL_CORE_ONLY=ON -DKORVANDEL_WERROR=OFF
cmake --build build-sanitize -j "$jobs"
stage "sanitizer build"
(cd build-sanitize &&
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS="suppressions=$PWD/../tests/sanitizer/lsan.supp:use_tls=0" UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:abort_on_error=1 \
  ctest -j "$jobs" --output-on-failure -L core)
stage "sanitizer tests"

# The libFuzzer targets, built with clang in a folder of their own and run for a bounded time each,
# seeded with the generated sets of the replay programs built above. Anything a fuzzer finds fails
# the script; the input it left replays with the replay program of the same name.
fuzz_seconds="${KORVANDEL_FUZZ_SECONDS:-60}"
fuzz_targets=(fuzz_volume_open fuzz_census fuzz_records fuzz_system_records fuzz_field_decoding fuzz_blobs fuzz_dump fuzz_direct fuzz_delta)
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANDEL_FUZZ=ON -DKORVANDEL_CORE_ONLY=ON -DKORVANDEL_WERROR=OFF
cmake --build build-fuzz -j "$jobs" --target "${fuzz_targets[@]}"
stage "fuzz build"
# One fuzzer per core at a time; each keeps its full time.
fuzz_one() {
  local target="$1" run="build-fuzz/runs/$1"
  rm -rf "$run" && mkdir -p "$run/corpus"
  "build/tests/fuzz/${target}_replay" --write-corpus "$run/seeds" >/dev/null
  if "build-fuzz/tests/fuzz/$target" -max_total_time="$fuzz_seconds" -timeout=60 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$run/" "$run/corpus" "$run/seeds" >"$run/log" 2>&1; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$run/log")"
    cov="$(grep -o 'cov: [0-9]*' "$run/log" | tail -n 1 || true)"
    echo "fuzz: $target: no finding in $runs runs (${fuzz_seconds} s, $cov)"
  else
    tail -n 60 "$run/log"
    found="$(find "$run" -maxdepth 1 \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | tr '\n' ' ')"
    echo "fuzz: $target: FOUND A FAULT; replay with build/tests/fuzz/${target}_replay ${found}(log: $run/log)"
    return 1
  fi
}
fuzz_failed=()
declare -A fuzz_pids=()
for target in "${fuzz_targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  fuzz_one "$target" &
  fuzz_pids[$target]=$!
done
for target in "${fuzz_targets[@]}"; do
  wait "${fuzz_pids[$target]}" || fuzz_failed+=("$target")
done
stage fuzzing
if [ ${#fuzz_failed[@]} -ne 0 ]; then
  echo "fuzz: faults found by ${fuzz_failed[*]}" >&2
  exit 1
fi
