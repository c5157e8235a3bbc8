#!/usr/bin/env bash
# The manual pages, made from --help by help2man as the package makes them
# and set as man shows them: zv_multiview's shows the command of the first
# run, which finds the virtual devices, on a line of its own, and zvctl's
# shows each of its closing examples as an item of its own instead of one
# run-together paragraph; zvd's (when it is built) shows its examples each on
# a line of its own and the sections of packaging/zvd.h2m, among them the
# token file its systemd unit loads. Skips (77) without help2man or nroff.
# Arguments: zv_multiview, zvctl and, when it is built, zvd.
set -uo pipefail
zv_multiview=$1 zvctl=$2 zvd=${3:-}
packaging=$(cd "$(dirname "$0")/../../packaging" && pwd)
for tool in help2man nroff; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
page() {  # program, name: the page as text
  local roff="$work/$(basename "$1").1" include=()
  # The sections --help does not say, as the package takes them.
  [ -f "$packaging/$(basename "$1").h2m" ] && include=("--include=$packaging/$(basename "$1").h2m")
  env -u DISPLAY -u WAYLAND_DISPLAY help2man --no-info --no-discard-stderr --section=1 \
    "--name=$2" "${include[@]}" --output="$roff" "$1" || failed=1
  # Plain text: no bold or underline by overstriking.
  nroff -man -Tascii "$roff" 2>/dev/null | sed 's/.\x08//g'
}
expect_line() {  # page text, extended pattern, what it means
  grep -qE -- "$2" <<<"$1" && return
  echo "FAIL: $3; the page says:"
  sed 's/^/    /' <<<"$1"
  failed=1
}

multiview=$(page "$zv_multiview" "control panel for broadcast video devices")
expect_line "$multiview" '^ *zv_multiview --search-address 127\.255\.255\.255( |$)' \
  "zv_multiview(1) does not show 'zv_multiview --search-address 127.255.255.255' on a line of its own"

zvctl_page=$(page "$zvctl" "control broadcast video devices from scripts")
expect_line "$zvctl_page" '^ *zvctl --serial /dev/ttyUSB0 --baud 9600 multiview layout 4 *$' \
  "zvctl(1) does not show the serial-line example on a line of its own"
expect_line "$zvctl_page" '^ *zvctl --dry-run --type 0xA5 --id 1 10\.0\.0\.5 switcher cut *$' \
  "zvctl(1) does not show the dry-run example on a line of its own"

if [ -n "$zvd" ]; then
  zvd_page=$(page "$zvd" "remote control of broadcast video devices over HTTP, WebSocket and OSC")
  for example in 'zvd --token-file tokens --add-token desk operate' \
                 'zvd --token-file tokens --search-address 127\.255\.255\.255' \
                 'zvd --token-file tokens --serial-port /dev/ttyUSB0'; do
    expect_line "$zvd_page" "^ *$example *\$" "zvd(1) does not show '${example//\\/}' on a line of its own"
  done
  for section in 'SERIAL LINE' 'SECURITY' 'FILES'; do
    expect_line "$zvd_page" "^$section\$" "zvd(1) has no $section section (packaging/zvd.h2m)"
  done
  # The token file the page tells the operator to make is the one the unit loads.
  unit_tokens=$(sed -n 's/^LoadCredential=tokens://p' "$packaging/zvd.service")
  [ -n "$unit_tokens" ] || { echo "FAIL: packaging/zvd.service loads no token file"; failed=1; }
  expect_line "$zvd_page" "^ *${unit_tokens//./\\.} *\$" \
    "zvd(1) does not name the token file the unit loads ($unit_tokens) as an item of FILES"
fi
[ "$failed" -eq 0 ] && echo "PASS"
exit $failed
