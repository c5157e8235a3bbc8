#!/usr/bin/env bash
# Panel windows from the command line, as a control position's start script
# uses them: zv_multiview under Xvfb with the virtual devices (started as a
# person starts them), `--open ADDRESS` twice opens both devices' panels in
# windows of their own after the first search; closing the main window with
# its close button notes them in the settings file beside the program; the
# next start opens them again by itself; `--no-restore` does not (seen
# beside a window it was asked to open, so nothing is judged by a wait).
# Skips (77) without Xvfb or xdotool.
# Arguments: zv_multiview, zv_device_sim.
set -uo pipefail
program=$1 sim=$2
for tool in Xvfb xdotool xwininfo xprop python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
xvfb_pid='' sim_pid='' program_pid=''
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- program:"; cat "$work/program.log" 2>/dev/null
  exit 1
}

exec 3>"$work/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1920x1200x24 >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "SKIP: Xvfb did not start"; exit 77; }
export DISPLAY=":$(head -n 1 "$work/display")"

# The virtual devices, one of each family on 127.0.0.2 to .5, on a port the
# system has free.
port=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$sim" --port "$port" --quiet 2>"$work/sim.log" &
sim_pid=$!
for _ in $(seq 100); do
  grep -q 'zv_device_sim: ready' "$work/sim.log" && break
  sleep 0.1
done
grep -q 'zv_device_sim: ready' "$work/sim.log" || { cat "$work/sim.log"; fail "the virtual devices did not start"; }

# The program keeps its settings file beside itself: a copy of its own here.
mkdir "$work/bin"
cp "$program" "$work/bin/zv_multiview"
settings="$work/bin/Configure.ini"

# The window titled exactly $1 of the running program, mapped; empty if none.
window_named() {
  local id
  for id in $(xdotool search --all --onlyvisible --pid "$program_pid" --name "^$1\$" 2>/dev/null); do
    echo "$id"
    return
  done
}
wait_for_window() {
  for _ in $(seq 300); do
    [ -n "$(window_named "$1")" ] && return 0
    kill -0 "$program_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
start() {
  env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY HOME="$work" XDG_CONFIG_HOME="$work" XDG_STATE_HOME="$work" \
    "$work/bin/zv_multiview" --device-port "$port" --local-port 0 --search-address 127.0.0.1 "$@" \
    >"$work/program.log" 2>&1 &
  program_pid=$!
}
# Closes the program as a person does: a click on the main window's own
# close button (the top right corner of its skin), then waits for it to end.
close_program() {
  wait_for_window zv_multiview || fail "no main window to close"
  local main
  main=$(window_named zv_multiview)
  [ -n "$main" ] || fail "no main window to close"
  xdotool mousemove --window "$main" 1257 17 click 1
  for _ in $(seq 100); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$program_pid" 2>/dev/null && fail "the program did not end when its close button was clicked"
  wait "$program_pid"
  local status=$?
  program_pid=''
  [ "$status" -eq 0 ] || fail "the program ended with status $status"
}

# 1. --open, twice: both panels in windows of their own after the search.
start --open 127.0.0.2 --open 127.0.0.5
wait_for_window "Multiviewer16_127.0.0.2" || fail "--open 127.0.0.2 opened no window titled Multiviewer16_127.0.0.2"
wait_for_window "Switcher_127.0.0.5" || fail "--open 127.0.0.5 opened no window titled Switcher_127.0.0.5"
[ -z "$(window_named "Matrix8x8_127.0.0.3")" ] || fail "a device that was not named has a window"
close_program
grep -q '^count=2' "$settings" || { cat "$settings"; fail "the settings file does not note the two windows"; }

# 2. The next start opens them again without being asked.
start
wait_for_window "Multiviewer16_127.0.0.2" || fail "the multiviewer's window did not come back"
wait_for_window "Switcher_127.0.0.5" || fail "the switcher's window did not come back"
close_program

# 3. --no-restore: only the window asked for opens; the noted ones would
#    have come back before it (they are opened before the first search).
start --no-restore --open 127.0.0.3
wait_for_window "Matrix8x8_127.0.0.3" || fail "--open 127.0.0.3 opened no window"
[ -z "$(window_named "Multiviewer16_127.0.0.2")" ] || fail "--no-restore still opened the noted multiviewer window"
[ -z "$(window_named "Switcher_127.0.0.5")" ] || fail "--no-restore still opened the noted switcher window"
close_program
echo "PASS"
