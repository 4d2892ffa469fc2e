#!/usr/bin/env bash
# The README's screenshots: the desktop program over the demo's sample database, on a virtual X server
# (the real xcb platform), at 1366x768 and at 1920x1080. Writes docs/screenshots/<name>-<width>.png.
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in xvfb-run isql-fb cmake ninja; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing; run scripts/setup.sh" >&2; exit 1; }
done

cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target korvandel-screenshots
tool="$(pwd)/build/tools/korvandel-screenshots"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The sample the demo makes: CUSTOMER and ORDERS with rows, a text blob per order, a sequence.
db="$work/sample.fdb"
sed "s|@DB@|$db|" scripts/demo/sample.sql > "$work/sample.sql"
isql-fb -q -b -i "$work/sample.sql"

out="docs/screenshots"
mkdir -p "$out"
for size in 1366x768 1920x1080; do
  # Every run has its own home: the settings, the fonts' cache and the runtime folder start clean.
  home="$work/home-$size"
  mkdir -p -m 700 "$home"
  HOME="$home" XDG_RUNTIME_DIR="$home" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1920x1080x24" "$tool" "$db" "$out" "${size%x*}" "${size#*x}"
done
