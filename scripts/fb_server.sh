#!/usr/bin/env bash
# A private Firebird 3 SuperServer for the tests that go through the network layer.
#
#   fb_server.sh start DIR PORT   PORT 0 picks a free port
#   fb_server.sh stop DIR
#
# Everything the server owns lives in DIR: its root (firebird.conf, databases.conf, links to the
# system's plugins, character sets and messages), its own security database with one test user, its
# lock and temporary folders and its output. It listens on 127.0.0.1 only, so it never meets the
# system's own server and several can run side by side. DIR/user.env tells the tests where it is:
#   KORVANDEL_TEST_SERVER=127.0.0.1/PORT
#   KORVANDEL_TEST_USER=...
#   KORVANDEL_TEST_PASSWORD=...   (made at random for every new server)
# start returns once a database can be created and attached over the network.
#
# start and stop pair by the process that calls them (the test runner, or your shell): while another
# caller that started it is still alive, start uses the running server and stop leaves it running, so
# two test runs in one build tree share it. The last stop ends the process recorded in DIR/server.pid,
# and only that one, and removes DIR. A server whose callers are all gone (a run that was killed) is
# replaced by the next start. DIR.lock beside DIR keeps starts and stops from overlapping.
#
# The engine itself writes its log where the system's server does (/var/log/firebird), when this user
# may write there. KORVANDEL_FB_SERVER_BIN names another server binary (default /usr/sbin/firebird).
set -euo pipefail

usage() { echo "usage: $0 start DIR PORT | stop DIR" >&2; exit 2; }
[ $# -ge 2 ] || usage
action="$1"
dir_arg="$2"

server_bin="${KORVANDEL_FB_SERVER_BIN:-/usr/sbin/firebird}"
fb_lib=/usr/lib/x86_64-linux-gnu/firebird/3.0
fb_etc=/etc/firebird/3.0
marker=".korvandel-fb-server"
user_name=KORVANDEL_TEST
start_wait=30   # seconds to wait for the first attach
caller="$PPID"

log() { echo "fb_server: $*" >&2; }

# True while pid is a process that has not ended (a zombie has).
alive() {
  local pid="$1" state
  [ -n "$pid" ] && [ -d "/proc/$pid" ] || return 1
  state="$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null || true)"
  [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

# True while pid is a live process running the server binary with our root.
ours_alive() {
  local pid="$1"
  alive "$pid" || return 1
  [ "$(readlink "/proc/$pid/exe" 2>/dev/null || true)" = "$(readlink -f "$server_bin")" ] || return 1
  tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "FIREBIRD=$dir/root"
}

stop_server() {
  local pid=""
  [ -f "$dir/server.pid" ] && pid="$(cat "$dir/server.pid")"
  if ours_alive "$pid"; then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 100); do
      ours_alive "$pid" || break
      sleep 0.1
    done
    if ours_alive "$pid"; then
      log "server $pid did not stop on TERM; killing it"
      kill -KILL "$pid" 2>/dev/null || true
      for _ in $(seq 50); do
        ours_alive "$pid" || break
        sleep 0.1
      done
    fi
  fi
  rm -f "$dir/server.pid"
}

# The callers holding the server, less those that are gone.
live_holders() {
  local h
  mkdir -p "$dir/holders"
  for h in "$dir"/holders/*; do
    [ -e "$h" ] || continue
    if kill -0 "${h##*/}" 2>/dev/null; then echo "${h##*/}"; else rm -f "$h"; fi
  done
}

# Runs the embedded isql on the private security database, with the private root and lock folder.
security_isql() {
  FIREBIRD="$dir/root" FIREBIRD_LOCK="$dir/lock" FIREBIRD_TMP="$dir/tmp" \
    isql-fb -q -bail -user SYSDBA "$@"
}

port_busy() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# True when process pid holds the socket listening on 127.0.0.1:port (and not some other program).
owns_port() {
  local pid="$1" port="$2" inode
  for inode in $(awk -v a="0100007F:$(printf '%04X' "$port")" '$2 == a && $4 == "0A" {print $10}' /proc/net/tcp); do
    find "/proc/$pid/fd" -lname "socket:\[$inode\]" 2>/dev/null | grep -q . && return 0
  done
  return 1
}

# A database created, attached and dropped through the network with the system's client, as the tests
# do it; the answer is kept in probe_answer.
probe_answer=""
probe() {
  local port="$1" password="$2" file="$dir/probe.$$.fdb"
  rm -f "$file"
  probe_answer="$(printf "create database '127.0.0.1/%s:%s' user '%s';\nselect rdb\$get_context('SYSTEM','NETWORK_PROTOCOL') from rdb\$database;\ndrop database;\n" \
                    "$port" "$file" "$user_name" | ISC_PASSWORD="$password" isql-fb -q -bail 2>&1)" &&
    grep -q TCPv4 <<<"$probe_answer"
}

write_root() {
  local port="$1"
  rm -rf "$dir/root"
  mkdir -p "$dir/root" "$dir/lock" "$dir/tmp"
  cat >"$dir/root/firebird.conf" <<EOF
# Written by fb_server.sh: a private test server.
ServerMode = Super
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $dir/security3.fdb
AuthServer = Srp
UserManager = Srp
WireCrypt = Enabled
DatabaseAccess = Full
TempDirectories = $dir/tmp
EOF
  printf 'security.db = %s\n' "$dir/security3.fdb" >"$dir/root/databases.conf"
  # What the server finds through its root besides the two files above: the system's own.
  local f
  for f in firebird.msg intl plugins lib UDF; do
    [ -e "$fb_lib/$f" ] && ln -s "$fb_lib/$f" "$dir/root/$f"
  done
  for f in plugins.conf fbtrace.conf; do
    [ -e "$fb_etc/$f" ] && ln -s "$fb_etc/$f" "$dir/root/$f"
  done
  return 0
}

make_security_db() {
  local password="$1"
  rm -f "$dir/security3.fdb"
  # The security database and the test user; the password reaches isql on its standard input only.
  printf "create database '%s';\ncommit;\n" "$dir/security3.fdb" | security_isql
  {
    printf "create user %s password '%s' using plugin Srp;\n" "$user_name" "$password"
    printf "grant create database to user %s;\n" "$user_name"
    printf "commit;\n"
  } | security_isql "$dir/security3.fdb"
}

# Starts the server on port; fails when it exits, when another program holds the port, or when it
# never takes an attach.
launch() {
  local port="$1" password="$2"
  write_root "$port"
  : >"$dir/server.out"
  # A session of its own, no terminal and no inherited output or lock: the caller (a test runner
  # reading our output) is not held open by it, and a signal to the caller's group does not reach it.
  # The subshell and setsid exec in turn, so the pid is the server's.
  (cd "$dir" && FIREBIRD="$dir/root" FIREBIRD_LOCK="$dir/lock" FIREBIRD_TMP="$dir/tmp" \
    exec setsid "$server_bin" </dev/null >>"$dir/server.out" 2>&1 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-) &
  local pid=$!
  echo "$pid" >"$dir/server.pid"

  local deadline=$((SECONDS + start_wait)) foreign=0
  probe_answer=""
  while [ $SECONDS -lt $deadline ]; do
    if ! alive "$pid"; then
      log "server on port $port exited:"
      cat "$dir/server.out" >&2
      rm -f "$dir/server.pid"
      return 1
    fi
    if ! ours_alive "$pid"; then
      :  # still on its way through setsid to the server binary
    elif owns_port "$pid" "$port"; then
      probe "$port" "$password" && return 0
    elif port_busy "$port"; then
      # Someone else took the port first; the server would wait long for it.
      if [ $((foreign += 1)) -ge 15 ]; then
        log "port $port was taken by another program"
        stop_server
        return 1
      fi
    fi
    sleep 0.2
  done
  log "server on port $port did not take an attach within ${start_wait}s; last answer: $probe_answer"
  stop_server
  return 1
}

# Reads DIR/user.env into server_port and server_password; false when it is missing.
read_user_env() {
  [ -f "$dir/user.env" ] || return 1
  server_port="$(sed -n 's|^KORVANDEL_TEST_SERVER=127\.0\.0\.1/||p' "$dir/user.env")"
  server_password="$(sed -n 's|^KORVANDEL_TEST_PASSWORD=||p' "$dir/user.env")"
  [ -n "$server_port" ] && [ -n "$server_password" ]
}

start() {
  local port_arg="$1"
  if [ -e "$dir/$marker" ]; then
    # A server that other live callers use, and that still answers, is shared.
    if [ -n "$(live_holders)" ] && ours_alive "$(cat "$dir/server.pid" 2>/dev/null || true)" &&
       read_user_env && probe "$server_port" "$server_password"; then
      touch "$dir/holders/$caller"
      log "server $(cat "$dir/server.pid") on 127.0.0.1:$server_port is shared with callers $(live_holders | tr '\n' ' ')"
      return 0
    fi
    # Anything left by earlier starts goes first.
    stop_server
    find "$dir" -mindepth 1 -maxdepth 1 ! -name "$marker" -exec rm -rf {} +
  elif [ -n "$(ls -A "$dir")" ]; then
    log "$dir holds files this script did not make; choose an empty or new folder"
    return 1
  fi
  touch "$dir/$marker"
  [ -x "$server_bin" ] || { log "no server binary at $server_bin (scripts/setup.sh installs firebird3.0-server)"; return 1; }
  command -v isql-fb >/dev/null || { log "isql-fb is missing (scripts/setup.sh installs firebird3.0-utils)"; return 1; }

  local password ports=() port started=""
  password="$(od -An -N18 -tx1 /dev/urandom | tr -d ' \n')"
  write_root 0
  make_security_db "$password"

  if [ "$port_arg" -ne 0 ]; then
    ports=("$port_arg")
  else
    for _ in $(seq 20); do ports+=($((20000 + RANDOM % 20000))); done
  fi
  for port in "${ports[@]}"; do
    if port_busy "$port"; then
      log "port $port is taken"
      continue
    fi
    if launch "$port" "$password"; then
      started="$port"
      break
    fi
  done
  if [ -z "$started" ]; then
    log "no server could be started (tried ports ${ports[*]})"
    return 1
  fi
  (
    umask 077
    {
      echo "KORVANDEL_TEST_SERVER=127.0.0.1/$started"
      echo "KORVANDEL_TEST_USER=$user_name"
      echo "KORVANDEL_TEST_PASSWORD=$password"
    } >"$dir/user.env.tmp"
  )
  mv "$dir/user.env.tmp" "$dir/user.env"
  mkdir -p "$dir/holders"
  touch "$dir/holders/$caller"
  log "server $(cat "$dir/server.pid") listening on 127.0.0.1:$started, state in $dir"
}

stop() {
  if [ ! -e "$dir/$marker" ]; then
    log "$dir was not made by this script; left alone"
    return 1
  fi
  # The caller, or this process when the caller handed itself over to it (exec).
  rm -f "$dir/holders/$caller" "$dir/holders/$$"
  local others
  others="$(live_holders | tr '\n' ' ')"
  if [ -n "$others" ]; then
    log "server left running for callers $others"
    return 0
  fi
  stop_server
  rm -rf "$dir"
}

case "$action" in
  start)
    [ $# -eq 3 ] && [[ "$3" =~ ^[0-9]+$ ]] || usage
    mkdir -p "$dir_arg"
    dir="$(cd "$dir_arg" && pwd -P)"
    exec 9>"$dir.lock"
    flock -w 300 9 || { log "$dir.lock stayed taken"; exit 1; }
    start "$3"
    ;;
  stop)
    [ $# -eq 2 ] || usage
    [ -d "$dir_arg" ] || exit 0
    dir="$(cd "$dir_arg" && pwd -P)"
    exec 9>"$dir.lock"
    flock -w 300 9 || { log "$dir.lock stayed taken"; exit 1; }
    stop
    ;;
  *)
    usage
    ;;
esac
