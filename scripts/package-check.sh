#!/usr/bin/env bash
# Builds the Debian package from the release build, unpacks it into a throwaway root and runs
# every installed program once: sweepcom on a simulated port, the simulator answering one
# payment, and Velcor and Cashdrill as real X11 windows under Xvfb, each taking one click and
# leaving a screenshot. It lists every installed program with its manual page, starts Velcor
# by its menu entry's command line (it must open Tormela's folder's settings file) and runs
# Velcor's settings commands there.
#
# The package is unpacked with `dpkg -x` rather than installed: that checks the files exactly
# as the package carries them (paths, run paths, the first-use registration from an unusual
# root) without root rights and without touching the machine's own /usr.
#
# As root it runs in a network namespace of its own, so the simulator's fixed port 2000 (the
# one Cashdrill starts with) never meets another program's.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
build=${BUILD_DIR:-$src/build/release}
shots=${SCREENSHOT_DIR:-$build/package-check}   # the screenshots stay here

fail() {
  echo "package-check: FAILED: $*" >&2
  # What the screen showed, for the one who reads the failure.
  if [ -n "${DISPLAY:-}" ] && import -window root "$shots/failure.png" 2>/dev/null; then
    echo "package-check: the screen at that moment: $shots/failure.png" >&2
  fi
  exit 1
}
step() { echo "package-check: $*"; }

if [ "$(id -u)" -eq 0 ] && [ -z "${PACKAGE_CHECK_NETNS:-}" ] && unshare --net true 2>/dev/null; then
  exec env PACKAGE_CHECK_NETNS=1 unshare --net -- bash -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$@"
fi

[ -x "$build/velcor/velcor" ] || fail "no release build in $build (cmake --preset release && cmake --build --preset release)"
for tool in cpack dpkg iconv Xvfb xdotool import desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || fail "$tool is missing (bash scripts/deps.sh)"
done

work=$(mktemp -d /tmp/tormela-package-check.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# Waits up to $1 seconds for the command after it to succeed; the time-outs are hang guards.
wait_for() {
  local seconds=$1; shift
  local end=$((SECONDS + seconds))
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.2
  done
}

step "building the package"
(cd "$build" && cpack -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$work"/pkg/*.deb)
step "$(basename "$deb"): Depends: $(dpkg-deb -f "$deb" Depends)"
dpkg -x "$deb" "$work/root"
bin=$work/root/usr/bin
for f in velcor cashdrill sweepcom zenthor comreg kestpay; do
  [ -x "$bin/$f" ] || fail "$f is not in the package's /usr/bin"
done
for f in applications/org.tormela.Velcor.desktop applications/org.tormela.Cashdrill.desktop \
         metainfo/org.tormela.Velcor.metainfo.xml icons/hicolor/scalable/apps/org.tormela.Cashdrill.svg \
         man/man1/sweepcom.1.gz; do
  [ -f "$work/root/usr/share/$f" ] || fail "/usr/share/$f is not in the package"
done
find "$work/root/usr/lib" -path "*/tormela/libkestlink.so" | grep -q . || fail "libkestlink.so is not in the package"
# The menu entries and the software-centre metadata are what desktops read.
desktop-file-validate "$work"/root/usr/share/applications/*.desktop || fail "a desktop entry is not valid"
appstreamcli validate --no-net "$work"/root/usr/share/metainfo/*.xml >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log" >&2; fail "the AppStream metadata is not valid"; }
for f in sweepcom zenthor comreg kestpay velcor; do
  "$bin/$f" --help >/dev/null || fail "$f --help"
done
# Every installed program has its manual page, compressed, that man can show.
step "the installed programs and their manual pages"
for f in "$bin"/*; do
  name=$(basename "$f")
  page=$work/root/usr/share/man/man1/$name.1.gz
  [ -f "$page" ] || fail "/usr/bin/$name has no manual page (/usr/share/man/man1/$name.1.gz)"
  title=$(MANWIDTH=200 man -l "$page" 2>/dev/null | sed -n '/^NAME/{n;s/^ *//;p;q}')
  [ -n "$title" ] || fail "man1/$name.1.gz does not show"
  step "  /usr/bin/$name  man1/$name.1.gz  $title"
done

export KERROW_PREFIX=$work/prefix HOME=$work/home XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$HOME" "$work/scan" "$work/velcor" "$shots"

step "sweepcom on a simulated port"
"$build/sweepcom/sweepcom-devsim" --com 1 --rule '1B40 reply 060A after 20' >"$work/devsim.log" 2>&1 &
pids+=($!)
wait_for 60 test -L "$KERROW_PREFIX/dosdevices/com1" || fail "the simulated device did not appear"
printf '<root><devs><dev name="Printer"><portsett baud="9600"/><seq in="1B40" out="h"/></dev></devs></root>' \
  >"$work/scan/devs.xml"
(cd "$work/scan" && timeout 120 "$bin/sweepcom" >"$work/scan/out.xml") || fail "sweepcom exited with $?"
grep -q 'Printer' "$work/scan/out.xml" && grep -q 'COM1' "$work/scan/out.xml" ||
  { cat "$work/scan/out.xml" >&2; fail "sweepcom did not find the device on COM1"; }

step "the simulator on 127.0.0.1:2000"
"$bin/zenthor" --port 2000 >"$work/zenthor.log" 2>&1 &
pids+=($!)
wait_for 60 grep -qs 'listening on' "$work/zenthor.log" || { cat "$work/zenthor.log" >&2; fail "zenthor did not start"; }

step "Xvfb on a free display"
# Xvfb picks a display number no other server uses and writes it to descriptor 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for 60 test -s "$work/display" || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
display=:$(head -1 "$work/display")
export DISPLAY=$display QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work/run
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORMTHEME
wait_for 60 xdotool getmouselocation >/dev/null 2>&1 || fail "Xvfb did not start on $display"

# Prints the id of the window that process $1 maps; the time-out is generous for a loaded
# machine.
window_of() {
  local pid=$1 log=$2 id=""
  wait_for 120 eval 'id=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1); [ -n "$id" ]' ||
    { cat "$log" >&2; fail "no window of $(basename "$log" .log) within 120 s"; }
  echo "$id"
}
# Clicks at a point of window $1: x from its left edge (negative: from its right edge), the
# same for y.
click_at() {
  local id=$1 dx=$2 dy=$3 X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$id")"
  [ "$dx" -lt 0 ] && dx=$((WIDTH + dx))
  [ "$dy" -lt 0 ] && dy=$((HEIGHT + dy))
  xdotool mousemove --sync $((X + dx)) $((Y + dy)) click 1
}
# Waits until window $1 shows more than a blank area, that is until it has painted.
painted() { [ "$(import -window "$1" -format '%k' info: 2>/dev/null || echo 0)" -gt 8 ]; }
# Whether window $1 now looks different from the picture $2.
changed() {
  import -window "$1" "$work/now.png" 2>/dev/null &&
    ! cmp -s <(stream -map rgb "$2" - 2>/dev/null) <(stream -map rgb "$work/now.png" - 2>/dev/null)
}
shot() { import -window root "$1" || fail "screenshot $1"; step "screenshot $1"; }

step "Cashdrill: one approved payment"
"$bin/cashdrill" >"$work/cashdrill.log" 2>&1 &
pids+=($!)
id=$(window_of $! "$work/cashdrill.log")
# The installed program registered the installed component in the fresh prefix.
grep -rq "$work/root/usr/lib/.*/libkestlink.so" "$KERROW_PREFIX/registry" ||
  fail "Cashdrill did not register the installed payment component"
wait_for 120 painted "$id" || fail "the Cashdrill window stays blank"
import -window "$id" "$work/cashdrill-before.png"
click_at "$id" -245 -38   # "Выполнить"
wait_for 120 grep -q 'op=1 .*-> status=1' "$work/zenthor.log" ||
  { cat "$work/zenthor.log" "$work/cashdrill.log" >&2; fail "Cashdrill's payment did not reach the simulator"; }
wait_for 60 changed "$id" "$work/cashdrill-before.png" || fail "Cashdrill's window did not show the answer"
shot "$shots/cashdrill.png"
kill "${pids[-1]}" 2>/dev/null || true   # Velcor's window comes next, on the same screen

step "the simulator answering kestpay"
"$bin/kestpay" --port 2000 --amount 1001 >"$work/kestpay.log" 2>&1 || { cat "$work/kestpay.log" >&2; fail "kestpay"; }
grep -q '^Status = 1$' "$work/kestpay.log" || { cat "$work/kestpay.log" >&2; fail "kestpay got no approval"; }

step "Velcor: the launcher and the editor from the installed place"
folder=$KERROW_PREFIX/dosdevices/c:/Tormela
mkdir -p "$folder"
printf '#!/bin/sh\ntouch "%s/started"\n' "$work" >"$folder/Tormela.exe"
chmod 755 "$folder/Tormela.exe"
(cd "$work/velcor" && "$bin/velcor" delayrun Tormela 0) || fail "velcor delayrun"
wait_for 60 test -f "$work/started" || fail "velcor delayrun did not start Tormela.exe from $folder"
# The update, started from Tormela's folder as Tormela does: after its 10 s wait the image
# replaces the program, which is started again.
printf '#!/bin/sh
touch "%s/updated"
' "$work" >"$folder/WinSoft.dat"
(cd "$folder" && "$bin/velcor" rerun Tormela) || fail "velcor rerun"
wait_for 60 test -f "$work/updated" || fail "velcor rerun did not install and start the update in $folder"
# The settings file is Windows-1251 with CR LF line ends, as Tormela keeps it.
iconv -f UTF-8 -t CP1251 "$src/demo/Tor-Mela.ini" | sed 's/$/\r/' >"$work/velcor/Tor-Mela.ini"
(cd "$work/velcor" && exec "$bin/velcor") >"$work/velcor.log" 2>&1 &
pids+=($!)
id=$(window_of $! "$work/velcor.log")
wait_for 120 painted "$id" || fail "the Velcor window stays blank"
import -window "$id" "$work/velcor-before.png"
click_at "$id" 215 19   # the tab "Параметры"
wait_for 60 changed "$id" "$work/velcor-before.png" || fail "Velcor's page did not change after the click on its second tab"
shot "$shots/velcor.png"

# The menu's command line, started where a stray Tor-Mela.ini lies (as one in the home
# folder may): the editor opens Tormela's folder's settings file and its title says so.
step "Velcor from the menu: Tormela's folder's settings file"
command=$(sed -n 's/^Exec=velcor//p' "$work/root/usr/share/applications/org.tormela.Velcor.desktop")
cp "$work/velcor/Tor-Mela.ini" "$HOME/Tor-Mela.ini"
# shellcheck disable=SC2086  # the entry's arguments, split as the menu splits them
(cd "$HOME" && exec "$bin/velcor" $command) >"$work/velcor-menu.log" 2>&1 &
pids+=($!)
id=$(window_of $! "$work/velcor-menu.log")
wait_for 60 eval '[[ "$(xdotool getwindowname "$id")" == *" — $folder/Tor-Mela.ini" ]]' ||
  fail "the menu's Velcor edits \"$(xdotool getwindowname "$id")\", not $folder/Tor-Mela.ini"
step "  title: $(xdotool getwindowname "$id")"
kill "${pids[-1]}" 2>/dev/null || true

# The settings commands of the installed copy, where no Tor-Mela.ini lies: Tormela's folder's.
step "Velcor's settings commands on Tormela's folder"
(cd "$work/scan" && "$bin/velcor" set "TCP Port for Link=2468" "Contactless.Baudrate=38400") ||
  fail "velcor set"
grep -q $'TCP Port for Link=2468\r' "$folder/Tor-Mela.ini" || fail "velcor set did not write $folder/Tor-Mela.ini"
[ "$(cd "$work/scan" && "$bin/velcor" get --format json Baudrate)" = $'{\n  "Contactless": {\n    "Baudrate": "38400"\n  }\n}' ] ||
  fail "velcor get does not read back what set wrote"
set +e
(cd "$work/scan" && "$bin/velcor" set "Response Timeout=4" 2>"$work/refused.log"); rc=$?
set -e
[ $rc -eq 2 ] && grep -q 'refused' "$work/refused.log" || fail "velcor set took a time-out the window refuses (exit $rc)"

step "passed"
