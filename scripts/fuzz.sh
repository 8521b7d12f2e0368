#!/usr/bin/env bash
# Builds a libFuzzer target with clang (address and undefined-behaviour sanitizers) and runs it for
# a bounded time. Exits non-zero when the fuzzer finds a crash, a leak or a hang; the failing input
# is then in BUILD_DIR/artifacts/. Targets:
#   authenticode  the PE/Authenticode check; seeded with the signed and unsigned programs of
#                 tests/support/make_signed_installer.sh; inputs of earlier findings, kept in
#                 tests/fuzz/regressions/, are run first on every run
#   request_head  the Flash player origin's request head parser; seeded with
#                 tests/fuzz/request_head_seeds/
#
# Usage: scripts/fuzz.sh [--target NAME] [--seconds N] [--runs N] [--build-dir DIR]
#   --target NAME    authenticode (default) or request_head
#   --seconds N      run time in seconds (default 20)
#   --runs N         stop after N executions, if that comes before the end of the run time
#   --build-dir DIR  where the fuzzer, fixtures and corpus live (default build-fuzz in the checkout);
#                    the corpus grows from run to run in DIR/corpus
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
target=authenticode
seconds=20
runs=-1
build="$here/build-fuzz"
while (($#)); do
  case $1 in
    --target) target=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --build-dir) build=$2; shift 2 ;;
    *) echo "usage: $0 [--target NAME] [--seconds N] [--runs N] [--build-dir DIR]" >&2; exit 2 ;;
  esac
done
command -v clang++ >/dev/null || { echo "fuzz: clang++ is not installed" >&2; exit 1; }

corpora=()
run_env=()
case $target in
  authenticode)
    sources=("$here/platform/os/authenticode.cpp" "$here/platform/os/authenticode_policy.cpp"
             "$here/tests/fuzz/authenticode_fuzz.cpp")
    headers=("$here/platform/os/authenticode.h" "$here/platform/os/authenticode_policy.h" "$here/platform/runtime.h")
    libraries=(-lcrypto)
    ;;
  request_head)
    sources=("$here/platform/net/http_request_head.cpp" "$here/tests/fuzz/request_head_fuzz.cpp")
    headers=("$here/platform/net/http_request_head.h")
    libraries=()
    ;;
  *) echo "fuzz: unknown target $target" >&2; exit 2 ;;
esac
mkdir -p "$build/corpus" "$build/artifacts"
build=$(cd "$build" && pwd)

binary="$build/${target}_fuzz"
rebuild=0
[[ -x "$binary" ]] || rebuild=1
for f in "${sources[@]}" "${headers[@]}" "$0"; do
  [[ "$f" -nt "$binary" ]] && rebuild=1
done
if ((rebuild)); then
  echo "fuzz: building $binary"
  nice clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -Wall -Wextra -I"$here" "${sources[@]}" "${libraries[@]}" -o "$binary"
fi

case $target in
  authenticode)
    fixtures="$build/fixtures"
    if [[ ! -f "$fixtures/signed.exe" || "$here/tests/support/make_signed_installer.sh" -nt "$fixtures/signed.exe" ]]; then
      echo "fuzz: making signed fixtures in $fixtures"
      "$here/tests/support/make_signed_installer.sh" "$fixtures"
    fi
    seeds="$build/seeds"
    mkdir -p "$seeds"
    cp "$fixtures"/*.exe "$seeds/"
    corpora=("$seeds" "$here/tests/fuzz/regressions")
    run_env=(QM_FUZZ_TRUST_ANCHORS="$fixtures/ca.pem")
    ;;
  request_head)
    corpora=("$here/tests/fuzz/request_head_seeds")
    ;;
esac

log="$build/last-run.log"
echo "fuzz: running $target for ${seconds}s (log: $log)"
status=0
env "${run_env[@]}" ASAN_OPTIONS=detect_leaks=1 \
  nice "$binary" -max_total_time="$seconds" -runs="$runs" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$build/artifacts/" "$build/corpus" "${corpora[@]}" >"$log" 2>&1 || status=$?

execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -1 || true)
echo "fuzz: executions ${execs:-?} (${rate:-?}/s), ${coverage:-cov: ?}, corpus $(ls "$build/corpus" | wc -l) files"
if ((status != 0)); then
  echo "fuzz: FINDING (exit $status); see $log and $build/artifacts/" >&2
  grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$log" >&2 || true
fi
exit $status
