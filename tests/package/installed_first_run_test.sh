#!/usr/bin/env bash
# The installed package's first run, as its help tells a new user: start
# the virtual devices, start the program with the search address the help
# names, press Scan. Run by scripts/test.sh while the package is installed:
# the programs are the installed ones (/usr/bin), the help is the installed
# program's, the usage notes are the shipped ones. Under an Xvfb of its own;
# Scan is pressed with a real click; what the program heard is read from its
# frame log. Skips (77) without Xvfb or xdotool.
set -uo pipefail
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
docs=/usr/share/doc/zv-multiview
[ -f "$docs/README.Debian" ] || { echo "FAIL: $docs/README.Debian is not installed"; exit 1; }

# The line of the installed help that says how to try it without hardware.
address=$(env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/zv_multiview --help |
  sed -n 's/^ *zv_multiview --search-address \([0-9.]*\) .*press Scan.*/\1/p')
[ -n "$address" ] || { echo "FAIL: the installed help names no search address to try"; exit 1; }
grep -q -- "--search-address $address" "$docs/README.Debian" ||
  { echo "FAIL: the shipped notes do not give the help's address $address"; exit 1; }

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
  echo "--- virtual devices:"; cat "$work/sim.log"
  echo "--- program:"; cat "$work/program.log"
  exit 1
}

exec 3>"$work/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x800x24 >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "SKIP: Xvfb did not start"; exit 77; }
export DISPLAY=":$(head -n 1 "$work/display")"

# As the help says: "zv_device_sim &", with its defaults.
/usr/bin/zv_device_sim >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do
  grep -q 'zv_device_sim: ready' "$work/sim.log" && break
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.1
done
grep -q 'zv_device_sim: ready' "$work/sim.log" || fail "the installed virtual devices did not start"

env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" \
  /usr/bin/zv_multiview --search-address "$address" --frame-log "$work/frames.jsonl" >"$work/program.log" 2>&1 &
program_pid=$!
window=''
for _ in $(seq 200); do
  window=$(xdotool search --all --onlyvisible --pid "$program_pid" --name '^zv_multiview$' 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  kill -0 "$program_pid" 2>/dev/null || fail "the installed program ended at start"
  sleep 0.1
done
[ -n "$window" ] || fail "no window of the installed program appeared"

# Scan, in the middle of its button.
xdotool mousemove --window "$window" 629 80 click 1
heard() {
  [ -f "$work/frames.jsonl" ] || return 1
  local found=0 device
  for device in 127.0.0.2 127.0.0.3 127.0.0.4 127.0.0.5; do
    grep '"direction":"received"' "$work/frames.jsonl" | grep -q "\"peer\":\"$device:" && found=$((found + 1))
  done
  [ "$found" -eq 4 ]
}
# The search lasts 2 s; the frame log reaches its file every second.
for _ in $(seq 100); do
  heard && break
  sleep 0.1
done
heard || fail "Scan with --search-address $address did not hear the four virtual devices"
echo "PASS: the installed program found the four virtual devices at $address"
