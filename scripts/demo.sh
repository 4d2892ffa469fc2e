#!/usr/bin/env bash
# The main job on a sample: makes a database with the real engine, damages a copy of it, and shows
# what the recovery tool makes of both.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

bash scripts/setup.sh
cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANDEL_TESTS=OFF >/dev/null
cmake --build build-demo -j "$(nproc)" --target korvandel-cli
cli="$root/build-demo/src/cli/korvandel-cli"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
db="$work/sample.fdb"
damaged="$work/damaged.fdb"
logs="$work/logs"
mkdir -p "$logs"

echo "== Making a sample database with the Firebird engine (embedded, no server)"
sed "s|@DB@|$db|" scripts/demo/sample.sql > "$work/sample.sql"
isql-fb -q -b -i "$work/sample.sql"
ls -l "$db"

echo
echo "== The healthy database"
"$cli" info "$db" --log "$logs/1-healthy.LOG"

echo
echo "== A copy whose header page lost its page size (bytes 16-17 zeroed)"
cp "$db" "$damaged"
printf '\x00\x00' | dd of="$damaged" bs=1 seek=16 conv=notrunc status=none

echo "-- without help the tool refuses to guess:"
if "$cli" info "$damaged" --log "$logs/2-refused.LOG"; then
  echo "demo: the torn header was not noticed" >&2
  exit 1
fi

echo
echo "-- told the page size, it opens the damaged file:"
"$cli" info "$damaged" --page-size 8192 --log "$logs/3-answered.LOG"
"$cli" info "$damaged" --page-size 8192 --json --log "$logs/4-json.LOG"

echo
echo "== The header page of the damaged copy, in the layout of its ODS"
"$cli" header "$damaged" --page-size 8192 --log "$logs/5-header.LOG"

echo
echo "== Two more wounds: a data page's type byte overwritten, and a page-inventory page zeroed"
# The first data page of a user relation, from the census list (columns: page, type, owner, ...).
data_page="$("$cli" pages "$db" --list --log "$logs/6-find.LOG" | awk '$2 == 5 && $3 >= 128 && !found { print $1; found = 1 }')"
printf '\xee' | dd of="$damaged" bs=1 seek=$((data_page * 8192)) conv=notrunc status=none
dd if=/dev/zero of="$damaged" bs=8192 seek=1 count=1 conv=notrunc status=none
echo "-- the census of every page finds them (page $data_page is now unrecognized, page 1 is free):"
"$cli" pages "$damaged" --page-size 8192 --log "$logs/7-census.LOG"

echo
echo "== The relations the wounded copy still names, decoded from the data pages of RDB\$RELATIONS"
"$cli" system "$damaged" --page-size 8192 --relation 'RDB$RELATIONS' --json --log "$logs/8-relations.LOG" |
  grep -o '"RDB\$RELATION_NAME": "[^"]*"' | sed 's/.*: //' | grep -v '"RDB\$\|"MON\$\|"SEC\$' | tr '\n' ' '
echo

echo
echo "== CUSTOMER (relation 128) had one data page, the one whose type byte was overwritten. Its pointer page still"
echo "   names it and its body is a whole data page of CUSTOMER, so it is read as one: the rows of the wounded copy,"
echo "   field by field, then the healthy file's for comparison"
"$cli" records "$damaged" --page-size 8192 --relation-id 128 --decode --log "$logs/9-customer.LOG" | tee "$work/customer.txt"
grep -q "Anna Berg" "$work/customer.txt" || { echo "demo: CUSTOMER's rows did not come out of the wounded copy" >&2; exit 1; }
"$cli" records "$db" --relation-id 128 --decode --log "$logs/9-customer-healthy.LOG"

echo
echo "== The first ORDERS rows of the wounded copy, their text blobs saved as files (relation 129)"
blobs="$work/blobs"
"$cli" records "$damaged" --page-size 8192 --relation-id 129 --blobs "$blobs" --log "$logs/10-orders.LOG" | sed -n '1,12p'
saved=("$blobs"/*.BLOB)
echo "-- ${#saved[@]} blob files in $blobs, the first one holds:"
cat "${saved[0]}"
echo

echo
echo "== The wounded copy as a whole: its relations, then every relation's rows dumped to CSV files"
"$cli" relations "$damaged" --page-size 8192 --log "$logs/11-relations.LOG"
csv="$work/csv"
"$cli" dump "$damaged" --page-size 8192 --out "$csv" --log "$logs/12-dump.LOG" || true
for f in "$csv"/*.csv; do
  echo "-- $(basename "$f"): $(($(wc -l < "$f") - 1)) rows; the first lines:"
  sed -n '1,3p' "$f"
done

echo
echo "== A healthy destination for the recovered data: created by the embedded engine, a table made by a"
echo "   script run with the engine's isql, then browsed"
dest="$work/healthy.fdb"
rm -f "$dest"
"$cli" dest create "$dest" --charset UTF8 --page-size 8192 --log "$logs/13-dest.LOG"
printf 'CREATE TABLE "Recovered customers" (ID INTEGER, NAME VARCHAR(40));\nCOMMIT;\nINSERT INTO "Recovered customers" VALUES (1, '"'"'first'"'"');\nCOMMIT;\n' > "$work/make.sql"
"$cli" dest isql "$dest" "$work/make.sql" --charset UTF8 --log "$logs/14-dest.LOG"
"$cli" dest tables "$dest" --log "$logs/15-dest.LOG"
"$cli" dest content "$dest" "Recovered customers" --log "$logs/16-dest.LOG"

echo
echo "== The whole job in one command: the wounded copy recovered into a new database, with its loss report"
recovered="$work/recovered.fdb"
"$cli" recover "$damaged" --page-size 8192 --to "$recovered" --report "$work/loss.json" --log "$logs/17-recover.LOG"
echo "-- the engine's own validation of the new database (gfix -v -full) says:"
validation="$(gfix -v -full "$recovered" 2>&1 || true)"
echo "${validation:-no errors}"
echo "-- and its rows, as the engine counts them:"
printf 'SELECT COUNT(*) AS ORDERS_ROWS FROM ORDERS;\nSELECT GEN_ID(ORDER_NO, 0) AS ORDER_NO FROM RDB$DATABASE;\n' |
  isql-fb -q "$recovered"

echo
echo "== In place: a copy whose page inventory page is zeroed, repaired where it lies, then taken back"
inplace="$work/inplace.fdb"
cp "$db" "$inplace"
dd if=/dev/zero of="$inplace" bs=8192 seek=1 count=1 conv=notrunc status=none
cp "$inplace" "$work/wounded.fdb"
if "$cli" diagnose "$inplace" --log "$logs/18-diagnose.LOG" > "$work/diagnose.txt"; then
  echo "demo: diagnose called the copy with a zeroed page inventory page clean" >&2
  exit 1
fi
echo "-- diagnose finds it:"
grep -i "page inventory page #1" "$work/diagnose.txt"
"$cli" fix "$inplace" --yes --log "$logs/18-fix.LOG" | grep -iE 'PIP|page inventory|changed'
cp "$inplace" "$work/check.fdb"
validation="$(gfix -v -full "$work/check.fdb" 2>&1 || true)"
echo "-- gfix -v -full on a copy of the repaired file says: ${validation:-no errors}"
"$cli" undo "$inplace" --yes --log "$logs/19-undo.LOG"
cmp "$inplace" "$work/wounded.fdb" && echo "-- undo gave back the file as it was before the repair, byte for byte"

echo
echo "== The application logs of these runs:"
for f in "$logs"/*.LOG; do
  echo "-- $(basename "$f")"
  tr -d '\r' < "$f"
done
