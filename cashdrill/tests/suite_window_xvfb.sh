#!/usr/bin/env bash
# Stepping through a suite in a real X11 window under Xvfb, with the mouse and keyboard of
# xdotool: "Открыть сценарий ...", the path typed into the input box, "Выполнить
# остальные". The suite's first step has an expectation that cannot hold; the check reads the
# marks off the window's pixels and leaves the screenshot in $SHOTS (default: a temporary
# folder that is removed).
#   suite_window_xvfb.sh CASHDRILL ZENTHOR COMREG LIBKESTLINK
set -euo pipefail
cashdrill=$1 zenthor=$2 comreg=$3 library=$4
for tool in Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "suite_window_xvfb: $tool is missing (bash scripts/deps.sh)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/cashdrill-xvfb.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "suite_window_xvfb: FAILED: $*" >&2
  [ -n "${DISPLAY:-}" ] && import -window root "${SHOTS:-$work}/failure.png" 2>/dev/null &&
    echo "suite_window_xvfb: the screen then: ${SHOTS:-$work}/failure.png" >&2
  exit 1
}
# Hang guards only: the loop ends as soon as the command succeeds.
wait_for() {
  local seconds=$1; shift
  local end=$((SECONDS + seconds))
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.2
  done
}

export KERROW_PREFIX=$work/prefix XDG_RUNTIME_DIR=$work/run HOME=$work
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
"$comreg" "$library" >/dev/null
"$zenthor" --port 0 --journal :memory: >"$work/zenthor.log" 2>&1 &
pids+=($!)
wait_for 60 grep -qs 'listening on' "$work/zenthor.log" || fail "the simulator did not start"
port=$(sed -n 's/.*listening on [0-9.]*:\([0-9]*\).*/\1/p' "$work/zenthor.log")
cat >"$work/day.toml" <<EOF
port = $port
tills = 2

[[step]]
operation = "Оплата"
fields = { Amount = "2500", CVV2 = "123" }
expect = { result = "Одобрено", Status = 16, AuthorizationCode = { regex = "[0-9A-Z]{6}" } }
save = { auth = "AuthorizationCode" }

[[step]]
operation = "Отмена"
fields = { Amount = "2500", AuthorizationCode = "\${auth}", OrigOperationCode = 1 }
expect = { result = "Одобрено" }
EOF

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for 60 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=:$(head -1 "$work/display") QT_QPA_PLATFORM=xcb
unset QT_QPA_PLATFORMTHEME
wait_for 60 xdotool getmouselocation >/dev/null 2>&1 || fail "Xvfb did not answer"

"$cashdrill" >"$work/cashdrill.log" 2>&1 &
pids+=($!)
id=""
wait_for 120 eval 'id=$(xdotool search --onlyvisible --pid "${pids[-1]}" 2>/dev/null | head -1); [ -n "$id" ]' ||
  fail "no Cashdrill window"
eval "$(xdotool getwindowgeometry --shell "$id")"
left=$X top=$Y
click() { xdotool mousemove --sync $((left + $1)) $((top + $2)) click 1; }
# Points of the design (EmulDesign.cpp): the left panel ends 84 above the bottom, the
# connection group takes its last 96 pixels, the suite group the 92 above them, the steps
# panel (shown once a suite is open) the 236 above that.
panel=$((HEIGHT - 84))
painted() { [ "$(import -window "$id" -format '%k' info: 2>/dev/null || echo 0)" -gt 8 ]; }
wait_for 120 painted || fail "the window stays blank"

click 119 $((panel - 96 - 92 + 68))   # "Открыть сценарий ..."
query=""
wait_for 60 eval 'query=$(xdotool search --onlyvisible --name "Открыть сценарий" 2>/dev/null | head -1); [ -n "$query" ]' ||
  fail "no input box for the suite's file"
xdotool windowfocus --sync "$query"
xdotool type --delay 5 "$work/day.toml"
xdotool key Return
wait_for 60 eval '! xdotool search --onlyvisible --name "Открыть сценарий" >/dev/null 2>&1' || fail "the input box stays open"

steps=$((panel - 96 - 92 - 236))
click 78 $((steps + 156))   # "Выполнить остальные"
wait_for 60 grep -q 'op=4 .*-> status=1' "$work/zenthor.log" || { cat "$work/zenthor.log" >&2; fail "the cancel did not reach the simulator"; }
click 60 $((steps + 2 + 24 + 15))   # the first step again, with its answer and marks
shots=${SHOTS:-$work}
mkdir -p "$shots"
shot=$shots/cashdrill-suite-xvfb.png

# The response column's cells of AuthorizationCode (row 7) and Status (row 16), in their
# marks' colours: passed green, failed red. Read again until the window has painted them.
pixel() { convert "$shot" -format "%[hex:u.p{$1,$2}]" info:; }
answer=$((244 + 40 + 222 + 136 + 166 + 10))   # the field grid's left edge, then its columns
row() { echo $((30 + 30 * ($1 - 1) + 25)); }   # the header is 30 high, each row 30; below the text
marked() {
  import -window "$id" "$shot" 2>/dev/null || return 1
  auth=$(pixel $answer "$(row 7)") status=$(pixel $answer "$(row 16)")
  [ "${auth:0:6}" = C6EFC6 ] && [ "${status:0:6}" = F4B8B8 ]
}
auth="" status=""
wait_for 60 marked || fail "the marks are not there: AuthorizationCode's answer #$auth (passed: C6EFC6), Status's #$status (failed: F4B8B8)"
echo "suite_window_xvfb: AuthorizationCode's answer #$auth, Status's #$status; screenshot $shot"
