#!/usr/bin/env bash
# Makes a bench database with the real engine (isql-fb embedded: a plain path, no server) and keeps it
# for later runs: a gigabyte takes minutes to fill, reading it seconds.
#
#   bench/make_bench_db.sh SCRIPTS FILE.fdb MIB ROWS
#
# SCRIPTS is a folder of bench/ holding schema.sql (the database, @DB@ for its name) and fill.sql (one
# step of filling, @ROWS@ for its size); the step is repeated until the file has MIB MiB.
#
# The file is reused while its stamp says it was made by these very scripts for the same size and
# fbstat still reads its header; otherwise it is made again. The file appears under its name only
# when complete, so an interrupted fill is never taken for a finished database.
set -euo pipefail

if [[ $# -ne 4 ]]; then
  echo "usage: $0 SCRIPTS FILE.fdb MIB ROWS" >&2
  exit 2
fi
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
sql="$here/$1"
db="$2"
mb="$3"
rows="$4"
if ! [[ -f "$sql/schema.sql" && -f "$sql/fill.sql" ]]; then
  echo "make_bench_db: $sql holds no schema.sql and fill.sql" >&2
  exit 2
fi
if ! [[ "$mb" =~ ^[1-9][0-9]{0,5}$ ]]; then
  echo "make_bench_db: MIB must be a whole number from 1 to 999999, not '$mb'" >&2
  exit 2
fi
if ! [[ "$rows" =~ ^[1-9][0-9]{0,7}$ ]]; then
  echo "make_bench_db: ROWS must be a whole number from 1 to 99999999, not '$rows'" >&2
  exit 2
fi
isql="$(command -v isql-fb || true)"
fbstat="$(command -v fbstat || true)"
gfix="$(command -v gfix || command -v gfix-fb || true)"
if [[ -z "$isql" || -z "$fbstat" || -z "$gfix" ]]; then
  echo "make_bench_db: isql-fb, fbstat and gfix are needed (run scripts/setup.sh)" >&2
  exit 1
fi

stamp="$db.stamp"
want="size=$mb rows=$rows scripts=$(cat "${BASH_SOURCE[0]}" "$sql/schema.sql" "$sql/fill.sql" | sha256sum | cut -d' ' -f1)"

bytes_of() { stat -c %s -- "$1"; }

# The header as the engine reads it; a file it cannot read would make the census time an error path.
check_header() {
  local out
  if ! out="$("$fbstat" -h "$1" 2>&1)"; then
    echo "make_bench_db: fbstat -h cannot read $1:" >&2
    echo "$out" >&2
    return 1
  fi
  if ! grep -Eq 'Page size[[:space:]]+8192' <<< "$out"; then
    echo "make_bench_db: fbstat -h does not show 8192-byte pages for $1:" >&2
    echo "$out" >&2
    return 1
  fi
}

if [[ -f "$db" && -f "$stamp" && "$(< "$stamp")" == "$want" ]] && check_header "$db" 2> /dev/null; then
  echo "bench database: reusing $db ($(($(bytes_of "$db") / 1048576)) MiB)"
  exit 0
fi

mkdir -p -- "$(dirname -- "$db")"
rm -f -- "$db" "$stamp"
part="$db.part"
work="$(mktemp -d "${TMPDIR:-/tmp}/korvandel-bench-db.XXXXXX")"
trap 'rm -rf -- "$work"; rm -f -- "$part"' EXIT
rm -f -- "$part"

run_isql() {  # script [database]
  if ! "$isql" -q -b -i "$@" > "$work/isql.out" 2>&1; then
    cat "$work/isql.out" >&2
    echo "make_bench_db: $(basename -- "$1") failed" >&2
    exit 1
  fi
}

# The path goes into a SQL string literal: quotes doubled, so any folder name is taken as it is.
quoted="${part//\'/\'\'}"
schema="$(< "$sql/schema.sql")"
printf '%s\n' "${schema//@DB@/$quoted}" > "$work/schema.sql"
fill="$(< "$sql/fill.sql")"
printf '%s\n' "${fill//@ROWS@/$rows}" > "$work/fill.sql"

echo "bench database: filling $db to $mb MiB with isql-fb ..."
start=$SECONDS
run_isql "$work/schema.sql"
# Forced writes would sync every page the engine writes and turn minutes into hours; the bench only
# ever reads this file.
"$gfix" -write async "$part"

target=$((mb * 1048576))
step=0
while (($(bytes_of "$part") < target)); do
  before="$(bytes_of "$part")"
  run_isql "$work/fill.sql" "$part"
  step=$((step + 1))
  if (($(bytes_of "$part") <= before)); then
    echo "make_bench_db: a fill step did not grow $part; stopping rather than looping" >&2
    exit 1
  fi
  printf '  step %d: %d MiB\n' "$step" $(($(bytes_of "$part") / 1048576))
done

check_header "$part"
mv -f -- "$part" "$db"
printf '%s\n' "$want" > "$stamp"
echo "bench database: $db, $(($(bytes_of "$db") / 1048576)) MiB in $((SECONDS - start)) s; fbstat -h reads it"
