#!/usr/bin/env bash
# The main job in a ready demo setting: the configurator opens a sample Tor-Mela.ini
# on a machine prefix with four serial ports and a TMS folder. With a display it opens
# the window; without one it saves a picture of each page and prints where they are.
# The service edition shows the tools the plain one hides; VELCOR_EDITION overrides it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
command -v iconv >/dev/null || { echo "iconv is missing (Debian package libc-bin)" >&2; exit 1; }
cmake --preset release >/dev/null
cmake --build --preset release --target velcor sweepcom-devsim
cmake --build --preset release --target cashdrill_app kestlink comreg zenthor

demo=$PWD/demo-run/editor
rm -rf "$demo"
mkdir -p "$demo/work" "$demo/prefix/dosdevices" "$demo/prefix/drive_c/TMS"
export KERROW_PREFIX=$demo/prefix
for n in 1 2 3 4; do ln -s /dev/null "$demo/prefix/dosdevices/com$n"; done
mkdir -p "$demo/prefix/registry"
printf '[Software\\Kerrow]\nTMSPath=C:\\\\TMS\n' > "$demo/prefix/registry/HKEY_CURRENT_USER.ini"
# The settings file is Windows-1251 with CR LF line ends, as the terminal program keeps it.
iconv -f UTF-8 -t CP1251 demo/Tor-Mela.ini | sed 's/$/\r/' > "$demo/work/Tor-Mela.ini"
# A parameter database folder for the import on the "Параметры" page: two terminals,
# each with its data files in a folder named by its TID.
cp -r demo/params "$demo/params"
iconv -f UTF-8 -t CP1251 demo/params/terminals.tms | sed 's/$/\r/' > "$demo/params/terminals.tms"

# Two virtual SAM readers from a PC/SC service of the demo's own, when none runs.
pcscd_pid=
if [ -x /usr/sbin/pcscd ] && ! { [ -f /run/pcscd/pcscd.pid ] && kill -0 "$(cat /run/pcscd/pcscd.pid)" 2>/dev/null; }; then
  /usr/sbin/pcscd --foreground >/dev/null 2>&1 &
  pcscd_pid=$!
  trap '[ -n "$pcscd_pid" ] && kill "$pcscd_pid" 2>/dev/null; wait 2>/dev/null || true' EXIT
  sleep 1
fi

# Two simulated devices on pseudo-terminals as COM1 and COM2 for the device search
# ("Обнаружить устройства ..."), with the scanner's catalogue in the working folder.
cp demo/devs.xml "$demo/work/devs.xml"
devsim=$PWD/build/release/sweepcom/sweepcom-devsim
"$devsim" --com 1 --rule '1B49 reply 0653 after 20' & devsim_pids=$!
"$devsim" --com 2 --rule '0243 reply 06 after 20' & devsim_pids="$devsim_pids $!"
trap 'kill $devsim_pids ${pcscd_pid:-} 2>/dev/null; wait 2>/dev/null || true' EXIT

export VELCOR_EDITION=${VELCOR_EDITION:-service}
velcor=$PWD/build/release/velcor/velcor
# A transaction log beside the executable, where the log viewer reads it: 60000
# operations (about 6 MB, more than the viewer's 2 MiB tail), Windows-1251, CR LF.
mkdir -p "$(dirname "$velcor")/Logs"
bash scripts/sample-log.sh 60000 > "$(dirname "$velcor")/Logs/trx.log"
cashdrill=$PWD/build/release/cashdrill/cashdrill
rm -f "$(dirname "$velcor")/result.txt"
cd "$demo/work"
echo "Demo folder: $demo/work (edition: $VELCOR_EDITION)"
echo "Parameter database to import: $demo/params"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: saving the pages offscreen, after a device search on COM1 and COM2."
  QT_QPA_PLATFORM=offscreen VELCOR_SCREENSHOTS=$demo/screenshots VELCOR_SEARCH=1 "$velcor"
else
  "$velcor"
fi
echo "default.ini written for the TMS software:"
sed 's/^/  /' "$demo/prefix/drive_c/TMS/default.ini"
if [ -f "$(dirname "$velcor")/result.txt" ]; then
  echo "Device search result ($(dirname "$velcor")/result.txt):"
  sed 's/^/  /' "$(dirname "$velcor")/result.txt"
fi

# Cashdrill, the cash-register emulator, opens on its first operation, "Оплата", in front
# of the payment simulator on 127.0.0.1:2000 with the payment component registered in the
# demo's prefix. The simulator's rules (demo/zenthor-demo.toml) approve after 1.5 s and,
# by amount, decline (50.00-99.99), answer too late (100.00-199.99), lose the host
# (200.00-299.99) or approve offline (300.00-399.99). It keeps a journal of its own in the
# demo folder: a payment can be cancelled ("Отмена" with the authorisation code and the
# amount of its answer) and "Сверка итогов" answers the totals.
build=$(dirname "$(dirname "$cashdrill")")
zenthor=$build/zenthor/zenthor
journal=$demo/journal.sqlite
"$build/kestlink/comreg" "$build/kestlink/libkestlink.so" >/dev/null
"$zenthor" --port 2000 --rules "$build/../../demo/zenthor-demo.toml" --journal "$journal" > "$demo/zenthor.log" 2>&1 &
zenthor_pid=$!
trap 'kill $devsim_pids ${pcscd_pid:-} $zenthor_pid 2>/dev/null; wait 2>/dev/null || true' EXIT
for _ in $(seq 50); do grep -q listening "$demo/zenthor.log" && break; kill -0 $zenthor_pid 2>/dev/null || break; sleep 0.1; done
grep -q listening "$demo/zenthor.log" || { cat "$demo/zenthor.log" >&2; echo "The simulator could not listen on 127.0.0.1:2000" >&2; exit 1; }
echo "Cashdrill (simulator log: $demo/zenthor.log):"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  # One approved payment, "Выполнить" on "Оплата", and pictures of the result.
  QT_QPA_PLATFORM=offscreen CASHDRILL_SCREENSHOTS=$demo/screenshots CASHDRILL_RUN=1 "$cashdrill"
else
  "$cashdrill"
fi
# The same operations without a window: the smoke suite runs every operation of the
# catalogue once against the same simulator, each with the answer it must give, and prints
# its table (demo/suites/smoke.toml; docs/cashdrill-scenarios.md).
echo "Cashdrill's smoke suite (cashdrill run demo/suites/smoke.toml, reports in $demo):"
"$cashdrill" run "$build/../../demo/suites/smoke.toml" --junit "$demo/smoke.xml" --csv "$demo/smoke.csv" ||
  echo "The smoke suite did not pass (exit status $?)"
# A till's day against the journal: the batch closed, a payment, its cancel with the
# authorisation code and amount of the answer, another payment, and the settlement's totals.
echo "Cashdrill's flow suite (cashdrill run demo/suites/flow.toml):"
"$cashdrill" run "$build/../../demo/suites/flow.toml" --junit "$demo/flow.xml" --csv "$demo/flow.csv" ||
  echo "The flow suite did not pass (exit status $?)"
sed 's/^/  /' "$demo/zenthor.log"
echo "The simulator's journal (zenthor journal --journal $journal):"
"$zenthor" journal --journal "$journal" | sed 's/^/  /'
echo "Its open batches (zenthor journal --journal $journal --totals):"
"$zenthor" journal --journal "$journal" --totals | sed 's/^/  /'
