#!/usr/bin/env bash
# Builds the Authenticode libFuzzer target with clang (address and undefined-behaviour sanitizers),
# seeds its corpus with the signed and unsigned programs of tests/support/make_signed_installer.sh
# and runs it for a bounded time. Exits non-zero when the fuzzer finds a crash, a leak or a hang;
# the failing input is then in BUILD_DIR/artifacts/. Inputs of earlier findings, kept in
# tests/fuzz/regressions/, are run first on every run.
#
# Usage: scripts/fuzz.sh [--seconds N] [--build-dir DIR]
#   --seconds N      run time in seconds (default 20)
#   --build-dir DIR  where the fuzzer, fixtures and corpus live (default build-fuzz in the checkout);
#                    the corpus grows from run to run in DIR/corpus
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=20
build="$here/build-fuzz"
while (($#)); do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --build-dir) build=$2; shift 2 ;;
    *) echo "usage: $0 [--seconds N] [--build-dir DIR]" >&2; exit 2 ;;
  esac
done
command -v clang++ >/dev/null || { echo "fuzz: clang++ is not installed" >&2; exit 1; }
mkdir -p "$build/corpus" "$build/artifacts"
build=$(cd "$build" && pwd)

sources=("$here/platform/os/authenticode.cpp" "$here/tests/fuzz/authenticode_fuzz.cpp")
binary="$build/authenticode_fuzz"
rebuild=0
[[ -x "$binary" ]] || rebuild=1
for f in "${sources[@]}" "$here/platform/os/authenticode.h" "$here/platform/runtime.h" "$0"; do
  [[ "$f" -nt "$binary" ]] && rebuild=1
done
if ((rebuild)); then
  echo "fuzz: building $binary"
  nice clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -Wall -Wextra -I"$here" "${sources[@]}" -lcrypto -o "$binary"
fi

fixtures="$build/fixtures"
if [[ ! -f "$fixtures/signed.exe" || "$here/tests/support/make_signed_installer.sh" -nt "$fixtures/signed.exe" ]]; then
  echo "fuzz: making signed fixtures in $fixtures"
  "$here/tests/support/make_signed_installer.sh" "$fixtures"
fi
seeds="$build/seeds"
mkdir -p "$seeds"
cp "$fixtures"/*.exe "$seeds/"

log="$build/last-run.log"
echo "fuzz: running for ${seconds}s (log: $log)"
status=0
QM_FUZZ_TRUST_ANCHORS="$fixtures/ca.pem" ASAN_OPTIONS=detect_leaks=1 \
  nice "$binary" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$build/artifacts/" "$build/corpus" "$seeds" "$here/tests/fuzz/regressions" >"$log" 2>&1 || status=$?

execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -1 || true)
echo "fuzz: executions ${execs:-?} (${rate:-?}/s), ${coverage:-cov: ?}, corpus $(ls "$build/corpus" | wc -l) files"
if ((status != 0)); then
  echo "fuzz: FINDING (exit $status); see $log and $build/artifacts/" >&2
  grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$log" >&2 || true
fi
exit $status
