#!/usr/bin/env bash
# Runs the demo suites (demo/suites/*.toml, or the files given) with `cashdrill run` against a
# simulator of their own on a free port, with the demo's rules and a fresh journal, as a CI
# job would: the table of each, JUnit and CSV reports and the journal in build/release/suites/,
# and a failing status when a suite fails. Needs the release build of cashdrill, kestlink,
# comreg and zenthor.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$PWD/build/release
out=$build/suites
rm -rf "$out"
mkdir -p "$out"
export KERROW_PREFIX=$out/prefix
"$build/kestlink/comreg" "$build/kestlink/libkestlink.so" >/dev/null

"$build/zenthor/zenthor" --port 0 --rules demo/zenthor-demo.toml --journal "$out/journal.sqlite" >"$out/zenthor.log" 2>&1 &
zenthor=$!
trap 'kill $zenthor 2>/dev/null; wait 2>/dev/null || true' EXIT
for _ in $(seq 50); do grep -q listening "$out/zenthor.log" && break; sleep 0.1; done
port=$(sed -n 's/^zenthor listening on .*:\([0-9]*\)$/\1/p' "$out/zenthor.log")
[ -n "$port" ] || { cat "$out/zenthor.log" >&2; echo "The simulator did not start" >&2; exit 1; }

suites=("$@")
[ $# -gt 0 ] || suites=(demo/suites/smoke.toml demo/suites/flow.toml)
status=0
for file in "${suites[@]}"; do
  name=$(basename "$file" .toml)
  "$build/cashdrill/cashdrill" run "$file" --port "$port" --junit "$out/$name.xml" --csv "$out/$name.csv" || status=$?
  echo
done
exit $status
