#!/usr/bin/env bash
# Builds and runs the benchmarks. Not part of CI or CTest: a run writes hundreds of MiB to the temp
# folder and its numbers mean something only on a quiet machine.
#
#   scripts/bench.sh [benchmark flags...]     e.g. --benchmark_filter=random
#
# The flags go to every Google Benchmark program (page reads, census, records); a filter that leaves
# out one side of a pair makes its ratio "not measured".
#
# KORVANDEL_BENCH_MB     size of the synthetic volume in MiB (default 512); the random-order pass
#                        through our reader is the slow one and grows with it
# KORVANDEL_BENCH_DB_MB  least size in MiB of the engine-made database the census runs on (default
#                        1100); made once with isql-fb and kept in build-bench/census/
# KORVANDEL_CENSUS_DB    a database to take the census of instead of the engine-made one
# KORVANDEL_RECORDS_TABLE  the table of the largest relation of that database, whose rows the record
#                        bench decodes and holds against the engine's count (default ORDERS)
# KORVANDEL_BENCH_RUNS   runs of each whole-process command; the fastest counts (default 5)
# KORVANDEL_DUMP_DB_MB   least size in MiB of the engine-made database of many small rows that dump and
#                        gbak -b -g read in turn (default 1200); made once and kept in build-bench/dump/
# KORVANDEL_DUMP_DB      a database to dump instead of that one
# KORVANDEL_DUMP_RUNS    runs of dump and of gbak each; the median counts (default 2)
# KORVANDEL_RECOVER_DB_MB  least size in MiB of the engine-made database that recover and gbak -c
#                        rebuild in turn (default 200); made once and kept in build-bench/recover/
# KORVANDEL_RECOVER_DB   a database to recover instead of that one
# KORVANDEL_BENCH_ONLY   "dump" runs the dump comparison alone, "recover" the recover comparison alone,
#                        "page-map" the page map of a million-page census alone
# CMAKE_BUILD_PARALLEL_LEVEL   build jobs, as for any CMake build
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-bench"
runs="${KORVANDEL_BENCH_RUNS:-5}"
if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
  echo "bench: KORVANDEL_BENCH_RUNS must be a positive whole number, not '$runs'" >&2
  exit 2
fi
db_mb="${KORVANDEL_BENCH_DB_MB:-1100}"
dump_db_mb="${KORVANDEL_DUMP_DB_MB:-1200}"
dump_runs="${KORVANDEL_DUMP_RUNS:-2}"
only="${KORVANDEL_BENCH_ONLY:-}"
if ! [[ "$dump_db_mb" =~ ^[1-9][0-9]{0,5}$ && "$dump_runs" =~ ^[1-9][0-9]?$ ]]; then
  echo "bench: KORVANDEL_DUMP_DB_MB and KORVANDEL_DUMP_RUNS must be positive whole numbers" >&2
  exit 2
fi
if ! [[ -z "$only" || "$only" =~ ^(dump|recover|page-map)$ ]]; then
  echo "bench: KORVANDEL_BENCH_ONLY must be dump, recover or page-map, not '$only'" >&2
  exit 2
fi
if ! [[ "$db_mb" =~ ^[1-9][0-9]{0,5}$ ]]; then
  echo "bench: KORVANDEL_BENCH_DB_MB must be a whole number of MiB, not '$db_mb'" >&2
  exit 2
fi

"$root/scripts/setup.sh"
# Release, because the numbers are meant to be the ones a user gets; no tests, because the benchmarks
# need none and the build is shared with other work on small machines. The shell's library is configured
# for the page map's bench alone, and built only when that bench runs.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKORVANDEL_BENCH=ON -DKORVANDEL_TESTS=OFF -DKORVANDEL_CORE_ONLY=OFF >/dev/null
if [[ "$only" != page-map ]]; then
  cmake --build "$build" --target korvandel-bench-page-reads korvandel-bench-make-volume korvandel-bench-census \
    korvandel-bench-records korvandel-bench-decode korvandel-cli
fi
if [[ -z "$only" || "$only" == page-map ]]; then
  cmake --build "$build" --target korvandel-bench-page-map
fi

tmp="$(mktemp -d "${TMPDIR:-/tmp}/korvandel-bench.XXXXXX")"
trap 'rm -rf -- "$tmp"' EXIT
cli="$build/src/cli/korvandel-cli"

if [[ -z "$only" || "$only" == page-map ]]; then
echo "== page map of a million-page census (Google Benchmark) =="
# Offscreen: the bench paints into an image and needs no display.
QT_QPA_PLATFORM=offscreen "$build/bench/korvandel-bench-page-map" "$@"
echo
fi

if [[ -z "$only" ]]; then
echo "== page reads (Google Benchmark) =="
"$build/bench/korvandel-bench-page-reads" "$@"

echo
echo "== whole process: korvandel-cli info versus cat =="
volume="$tmp/bench.fdb"
"$build/bench/korvandel-bench-make-volume" "$volume"

# A volume that does not open would make the timing below measure an error path.
"$cli" info "$volume" --json --log "$tmp/check.log" > "$tmp/info.json"
if ! grep -q '"page_size": 8192' "$tmp/info.json"; then
  echo "bench: korvandel-cli info did not open the synthetic volume:" >&2
  cat "$tmp/info.json" >&2
  exit 1
fi

# Prints the fastest wall time of $runs runs of the command, in microseconds. EPOCHREALTIME instead of
# date(1), so that starting the clock costs no process of its own.
fastest_us() {
  local best="" start end elapsed i
  for ((i = 0; i < runs; i++)); do
    start="${EPOCHREALTIME//[.,]/}"
    "$@" > /dev/null
    end="${EPOCHREALTIME//[.,]/}"
    elapsed=$((end - start))
    if [[ -z "$best" || "$elapsed" -lt "$best" ]]; then best="$elapsed"; fi
  done
  echo "$best"
}

# Warm-up, so that both commands read from the page cache (caches cannot be dropped reliably here).
cat "$volume" > /dev/null
cat_us="$(fastest_us cat "$volume")"
info_us="$(fastest_us "$cli" info "$volume" --log "$tmp/info.log")"

echo "page cache warm for both; fastest of $runs runs each"
echo "info only opens the volume (header page and its first read window); cat reads every byte."
awk -v ours="$info_us" -v ref="$cat_us" 'BEGIN {
  printf "  cat FILE > /dev/null          %10.2f ms\n", ref / 1000
  printf "  korvandel-cli info FILE       %10.2f ms\n", ours / 1000
  printf "  time ratio info/cat           %10.3f\n", ours / ref
}'

echo
echo "== census of an engine-made database (Google Benchmark) =="
census_db="${KORVANDEL_CENSUS_DB:-}"
if [[ -z "$census_db" ]]; then
  census_db="$build/census/census.fdb"
  # Orders per fill step; with their customers, documents and index entries a step adds about 95 MiB.
  "$root/bench/make_bench_db.sh" census_db "$census_db" "$db_mb" 50000
fi
"$build/bench/korvandel-bench-census" "$@" "$census_db"

echo
echo "== record decoding of the largest relation beside the census (Google Benchmark) =="
# Asks isql-fb for the row count first, so nothing else may hold the database open at this point.
"$build/bench/korvandel-bench-records" "$@" "$census_db"

echo
echo "== whole process: korvandel-cli pages versus cat =="
# Until the pages command exists, info stands in for it and the line below says so.
census_command=pages
if ! "$cli" pages --help > /dev/null 2>&1; then
  census_command=info
  echo "korvandel-cli has no pages command yet: timing info instead (it opens the volume, no census)"
fi
"$cli" "$census_command" "$census_db" --json --log "$tmp/census-check.log" > "$tmp/census.json"
# A census that stops early would look fast: the pages it reports must be all the file holds.
if [[ "$census_command" == pages ]]; then
  page_size="$(sed -n 's/^  "page_size": \([1-9][0-9]*\),\{0,1\}$/\1/p' "$tmp/census.json")"
  reported="$(sed -n 's/^  "total_pages": \([0-9][0-9]*\),\{0,1\}$/\1/p' "$tmp/census.json")"
  if [[ -z "$page_size" || -z "$reported" ]] || (($(stat -c %s -- "$census_db") / page_size != reported)); then
    echo "bench: korvandel-cli pages does not report every page of $census_db:" >&2
    head -c 2000 "$tmp/census.json" >&2
    exit 1
  fi
fi

cat "$census_db" > /dev/null
cat_us="$(fastest_us cat "$census_db")"
ours_us="$(fastest_us "$cli" "$census_command" "$census_db" --log "$tmp/census.log")"
echo "page cache warm for both; fastest of $runs runs each"
awk -v ours="$ours_us" -v ref="$cat_us" -v cmd="$census_command" -v bytes="$(stat -c %s -- "$census_db")" 'BEGIN {
  mib = bytes / 1048576
  printf "  cat FILE > /dev/null          %10.2f ms  %9.1f MiB/s\n", ref / 1000, mib / (ref / 1e6)
  printf "  korvandel-cli %-5s FILE      %10.2f ms  %9.1f MiB/s\n", cmd, ours / 1000, mib / (ours / 1e6)
  printf "  throughput ratio %s/cat    %10.3f\n", cmd, ref / ours
}'

fi

# The user tables of a database (into $tables) and a script that counts each one's rows; count_rows runs it.
user_tables() {
  tables="$(printf 'SET HEADING OFF;\nSELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 AND RDB$VIEW_BLR IS NULL;\n' |
    isql-fb -q "$1" | awk 'NF')"
  : > "$tmp/count.sql"
  for t in $tables; do printf 'SELECT COUNT(*) FROM "%s";\n' "$t" >> "$tmp/count.sql"; done
}
count_rows() { isql-fb -q -b -i "$tmp/count.sql" "$1" | awk '$1 ~ /^[0-9]+$/ { n += $1 } END { print n + 0 }'; }

if [[ -z "$only" || "$only" == dump ]]; then
echo
echo "== whole process: korvandel-cli dump versus gbak -b -g, on many small rows =="
dump_db="${KORVANDEL_DUMP_DB:-}"
if [[ -z "$dump_db" ]]; then
  dump_db="$build/dump/dump.fdb"
  "$root/bench/make_bench_db.sh" dump_db "$dump_db" "$dump_db_mb" 1000000
fi
# The engine's own count of every user table, timed: what the dump's rows must add up to, and the
# rate at which the engine itself walks them.
user_tables "$dump_db"
cat "$dump_db" > /dev/null
start="${EPOCHREALTIME//[.,]/}"
engine_rows="$(count_rows "$dump_db")"
count_us=$((${EPOCHREALTIME//[.,]/} - start))

gbak_times=()
dump_times=()
for ((i = 0; i < dump_runs; i++)); do
  rm -rf "$tmp/dump" "$tmp/backup.fbk"
  /usr/bin/time -f "%e %M" -o "$tmp/gbak.time" gbak -b -g "$dump_db" "$tmp/backup.fbk"
  gbak_times+=("$(< "$tmp/gbak.time")")
  /usr/bin/time -f "%e %M" -o "$tmp/dump.time" "$cli" dump "$dump_db" --out "$tmp/dump" --json --log "$tmp/dump.log" > "$tmp/dump.json"
  dump_times+=("$(< "$tmp/dump.time")")
done
rows="$(sed -n 's/^  "rows": \([0-9][0-9]*\),$/\1/p' "$tmp/dump.json" | head -1)"
if [[ "$rows" != "$engine_rows" ]]; then
  echo "bench: the dump wrote $rows rows, the engine counts $engine_rows" >&2
  exit 1
fi
decode_runs="$("$build/bench/korvandel-bench-decode" "$dump_db" "$dump_runs")"
rm -rf "$tmp/dump" "$tmp/backup.fbk"

# Median wall time and largest peak of "seconds kib" lines.
summary() { sort -n | awk '{ s[NR] = $1; if ($2 > m) m = $2 } END { printf "%s %s\n", (NR % 2 ? s[(NR + 1) / 2] : (s[NR / 2] + s[NR / 2 + 1]) / 2), m }'; }
read -r gbak_s gbak_kib < <(printf '%s\n' "${gbak_times[@]}" | summary)
read -r dump_s dump_kib < <(printf '%s\n' "${dump_times[@]}" | summary)
read -r decode_s _ < <(awk '{ print $6, 0 }' <<< "$decode_runs" | summary)
echo "$(stat -c %s -- "$dump_db" | awk '{ printf "%.0f", $1 / 1048576 }') MiB, $rows rows in $(wc -w <<< "$tables") tables; page cache warm; median of $dump_runs runs each"
awk -v rows="$rows" -v gs="$gbak_s" -v gk="$gbak_kib" -v ds="$dump_s" -v dk="$dump_kib" -v de="$decode_s" -v cu="$count_us" 'BEGIN {
  printf "  %-34s %9s %12s %12s\n", "", "wall", "rows/s", "peak memory"
  printf "  %-34s %7.2f s %10.2f M %8.1f MiB\n", "gbak -b -g FILE BACKUP", gs, rows / gs / 1e6, gk / 1024
  printf "  %-34s %7.2f s %10.2f M %8.1f MiB\n", "korvandel-cli dump FILE --out DIR", ds, rows / ds / 1e6, dk / 1024
  printf "  speed ratio gbak/dump              %7.2f  (goal: 3 or more)\n", gs / ds
  printf "  %-34s %7.2f s %10.2f M\n", "decoding alone, nothing written", de, rows / de / 1e6
  printf "  %-34s %7.2f s %10.2f M\n", "engine SELECT COUNT(*) of each table", cu / 1e6, rows / (cu / 1e6) / 1e6
  printf "  rate ratio decoding/COUNT(*)       %7.2f\n", (cu / 1e6) / de
}'
fi

if [[ -z "$only" || "$only" == recover ]]; then
echo
echo "== whole process: korvandel-cli recover versus gbak -c, into a new database =="
recover_mb="${KORVANDEL_RECOVER_DB_MB:-200}"
if ! [[ "$recover_mb" =~ ^[1-9][0-9]{0,5}$ ]]; then
  echo "bench: KORVANDEL_RECOVER_DB_MB must be a whole number of MiB, not '$recover_mb'" >&2
  exit 2
fi
recover_db="${KORVANDEL_RECOVER_DB:-}"
if [[ -z "$recover_db" ]]; then
  recover_db="$build/recover/recover.fdb"
  "$root/bench/make_bench_db.sh" dump_db "$recover_db" "$recover_mb" 200000
fi
# Both rebuild the same rows into a new database through the engine's inserts: gbak from its backup of
# the source, recover from the source's pages.
user_tables "$recover_db"
recover_rows="$(count_rows "$recover_db")"
gbak -b -g "$recover_db" "$tmp/recover.fbk"
cat "$recover_db" > /dev/null
rm -f "$tmp/restored.fdb" "$tmp/recovered.fdb"
/usr/bin/time -f "%e %M" -o "$tmp/restore.time" gbak -c "$tmp/recover.fbk" "$tmp/restored.fdb"
/usr/bin/time -f "%e %M" -o "$tmp/recover.time" "$cli" recover "$recover_db" --to "$tmp/recovered.fdb" --json \
  --log "$tmp/recover.log" > "$tmp/recover.json"
added="$(awk '/"relations": \[/ { inside = 1 } inside && /"added":/ { gsub(/[^0-9]/, ""); n += $0 } /"generators_failed"/ { inside = 0 } END { print n + 0 }' "$tmp/recover.json")"
if [[ "$added" != "$recover_rows" ]]; then
  echo "bench: recover added $added rows, the engine counts $recover_rows" >&2
  exit 1
fi
read -r restore_s restore_kib < "$tmp/restore.time"
read -r recover_s recover_kib < "$tmp/recover.time"
echo "$(stat -c %s -- "$recover_db" | awk '{ printf "%.0f", $1 / 1048576 }') MiB, $recover_rows rows in $(wc -w <<< "$tables") tables; page cache warm; one run each"
awk -v rows="$recover_rows" -v gs="$restore_s" -v gk="$restore_kib" -v rs="$recover_s" -v rk="$recover_kib" 'BEGIN {
  printf "  %-38s %9s %12s %12s\n", "", "wall", "rows/s", "peak memory"
  printf "  %-38s %7.2f s %10.0f   %8.1f MiB\n", "gbak -c BACKUP NEW", gs, rows / gs, gk / 1024
  printf "  %-38s %7.2f s %10.0f   %8.1f MiB\n", "korvandel-cli recover FILE --to NEW", rs, rows / rs, rk / 1024
  printf "  speed ratio gbak/recover               %7.2f  (goal: 1 or more)\n", gs / rs
}'
fi
