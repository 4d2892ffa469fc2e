#!/usr/bin/env bash
# Installs every Debian package that building, testing and the demo need.
# Idempotent: apt-get runs only when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential g++ cmake ninja-build pkg-config git
  libfmt-dev libpugixml-dev nlohmann-json3-dev libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils firebird3.0-server
  clang libclang-rt-14-dev
  xvfb xauth time
  libxml2-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}" >&2
run() { if [ "$(id -u)" -ne 0 ]; then sudo "$@"; else "$@"; fi; }

# The server package's post-install starts the system's own server and asks debconf for a SYSDBA
# password. The tests run private servers of their own (scripts/fb_server.sh), so no service is started
# while installing: where no policy says otherwise, one that refuses every start is put in place for the
# install alone. Without a front end the password question takes the package's random default.
policy=/usr/sbin/policy-rc.d
own_policy=0
if [ ! -e "$policy" ]; then
  run sh -c "printf '#!/bin/sh\nexit 101\n' > $policy && chmod 755 $policy"
  own_policy=1
  trap 'run rm -f "$policy"' EXIT
fi

# A package left half configured by an install that was cut short is finished first.
run env DEBIAN_FRONTEND=noninteractive dpkg --configure -a
run env DEBIAN_FRONTEND=noninteractive apt-get update -qq
run env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
if [ "$own_policy" -eq 1 ]; then
  run rm -f "$policy"
  trap - EXIT
fi
