#!/usr/bin/env bash
# Makes the pictures of the user guides (docs/images/) from the real windows, with the
# programs' own offscreen screenshot modes, on the demo's settings: Velcor's pages in the
# vending and service edition, its device search dialog and log window, Cashdrill before
# and after an approved payment against the simulator, stepping through a suite, and its two
# pickers. Needs the
# release build.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
build=${BUILD_DIR:-$src/build/release}
out=${1:-$src/docs/images}

# As root, a network namespace of its own keeps the simulator's port 2000 private.
if [ "$(id -u)" -eq 0 ] && [ -z "${SCREENSHOTS_NETNS:-}" ] && unshare --net true 2>/dev/null; then
  exec env SCREENSHOTS_NETNS=1 unshare --net -- bash -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$@"
fi
for f in velcor/velcor cashdrill/cashdrill zenthor/zenthor kestlink/comreg kestlink/libkestlink.so; do
  [ -e "$build/$f" ] || { echo "screenshots: $build/$f is missing; build the release first" >&2; exit 1; }
done
command -v iconv >/dev/null || { echo "screenshots: iconv is missing" >&2; exit 1; }

work=$(mktemp -d /tmp/tormela-screenshots.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export KERROW_PREFIX=$work/prefix QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/run
mkdir -p "$out" "$work/velcor" "$work/shots" "$XDG_RUNTIME_DIR" "$KERROW_PREFIX/dosdevices" "$KERROW_PREFIX/drive_c/TMS"
chmod 700 "$XDG_RUNTIME_DIR"
for n in 1 2 3 4; do ln -s /dev/null "$KERROW_PREFIX/dosdevices/com$n"; done
mkdir -p "$KERROW_PREFIX/registry"
printf '[Software\\Kerrow]\nTMSPath=C:\\\\TMS\n' >"$KERROW_PREFIX/registry/HKEY_CURRENT_USER.ini"
iconv -f UTF-8 -t CP1251 demo/Tor-Mela.ini | sed 's/$/\r/' >"$work/velcor/Tor-Mela.ini"

# The SAM reader list shows the virtual readers of a PC/SC service, when one can run.
if [ -x /usr/sbin/pcscd ] && ! { [ -f /run/pcscd/pcscd.pid ] && kill -0 "$(cat /run/pcscd/pcscd.pid)" 2>/dev/null; }; then
  /usr/sbin/pcscd --foreground >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do [ -S /run/pcscd/pcscd.comm ] && break; sleep 0.1; done
fi

(cd "$work/velcor" && VELCOR_EDITION=plain VELCOR_SCREENSHOTS=$work/shots "$build/velcor/velcor" >/dev/null)
cp "$work/shots/velcor-GlobalSet.png" "$out/velcor-devices.png"
cp "$work/shots/velcor-ConnectSet.png" "$out/velcor-parameters.png"
# The service edition's log window reads the log of the program folder.
mkdir -p "$work/velcor/Logs"
bash scripts/sample-log.sh 400 >"$work/velcor/Logs/trx.log"
(cd "$work/velcor" && VELCOR_EDITION=vending+service VELCOR_PROGRAM_FOLDER=$work/velcor \
  VELCOR_SCREENSHOTS=$work/shots "$build/velcor/velcor" >/dev/null)
cp "$work/shots/velcor-GlobalSet.png" "$out/velcor-service-devices.png"
cp "$work/shots/velcor-ConnectSet.png" "$out/velcor-service-parameters.png"
cp "$work/shots/velcor-VendingPage.png" "$out/velcor-vending.png"
cp "$work/shots/velcor-FloodForm.png" "$out/velcor-device-search.png"
cp "$work/shots/velcor-LogForm.png" "$out/velcor-log-viewer.png"

"$build/kestlink/comreg" "$build/kestlink/libkestlink.so" >/dev/null
"$build/zenthor/zenthor" --port 2000 >"$work/zenthor.log" 2>&1 &
pids+=($!)
for _ in $(seq 300); do grep -qs listening "$work/zenthor.log" && break; sleep 0.2; done
grep -qs listening "$work/zenthor.log" || { cat "$work/zenthor.log" >&2; echo "screenshots: the simulator did not start" >&2; exit 1; }
(cd "$work" && CASHDRILL_SCREENSHOTS=$work/shots "$build/cashdrill/cashdrill" >/dev/null)
cp "$work/shots/cashdrill-main.png" "$out/cashdrill-main.png"
cp "$work/shots/cashdrill-POSEntrySelect.png" "$out/cashdrill-entry-mode.png"
cp "$work/shots/cashdrill-CurrencySelect.png" "$out/cashdrill-currency.png"
(cd "$work" && CASHDRILL_SCREENSHOTS=$work/shots CASHDRILL_RUN=1 "$build/cashdrill/cashdrill" >/dev/null)
grep -q 'status=1' "$work/zenthor.log" || { echo "screenshots: the payment was not approved" >&2; exit 1; }
cp "$work/shots/cashdrill-main.png" "$out/cashdrill-approved.png"
# A suite stepped through: pay, cancel with the payment's code, settle; the payment's Status
# is expected 16, so its mark is red.
cat >"$work/day.toml" <<'EOF'
tills = 2

[[step]]
operation = "Оплата"
fields = { Amount = "2500", CVV2 = "123" }
expect = { result = "Одобрено", Status = 16, AuthorizationCode = { regex = "[0-9A-Z]{6}" }, ResponseCodeHost = "00" }
save = { auth = "AuthorizationCode" }

[[step]]
name = "Отмена оплаты"
operation = "Отмена"
fields = { Amount = "2500", AuthorizationCode = "${auth}", OrigOperationCode = 1 }
expect = { result = "Одобрено", Status = 1 }

[[step]]
operation = "Сверка итогов"
expect = { result = "Одобрено" }
EOF
(cd "$work" && CASHDRILL_SCREENSHOTS=$work/shots CASHDRILL_SUITE=$work/day.toml "$build/cashdrill/cashdrill" >/dev/null)
cp "$work/shots/cashdrill-main.png" "$out/cashdrill-suite.png"
ls "$out"/velcor-devices.png "$out"/velcor-parameters.png "$out"/velcor-service-devices.png "$out"/velcor-service-parameters.png "$out"/velcor-vending.png \
  "$out"/velcor-device-search.png "$out"/velcor-log-viewer.png "$out"/cashdrill-*.png
