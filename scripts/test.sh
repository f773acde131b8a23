#!/usr/bin/env bash
# Builds everything and passes all tests: the release build, the address and
# undefined-behaviour sanitizer build, the thread-sanitizer build of the threaded
# parts, and a short run of every fuzzer; then the emulator's demo suites against the
# simulator (scripts/suites.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/check-openapi.py docs/zenthor-control.openapi.json

for preset in release tsan asan fuzz; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done

scripts/fuzz.sh "${FUZZ_SECONDS:-20}"

# A skipped test passes in ctest's count but checked nothing: name each one with its reason.
report_skips() {
  awk -v build="$1" '
    /^[0-9]+\/[0-9]+ Test: / { name = $3 }
    /: Skipped$/ { grab = 1; why = ""; next }
    grab && /^\[  SKIPPED \]/ { printf "skipped in %s: %s: %s\n", build, name, why; grab = 0; next }
    grab { why = why (why == "" ? "" : " ") $0 }
  ' "build/$1/Testing/Temporary/LastTest.log"
}

for preset in release tsan asan; do
  ctest --preset "$preset" -j2
  report_skips "$preset"
done

scripts/suites.sh

scripts/package-check.sh
