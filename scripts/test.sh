#!/usr/bin/env bash
# Builds everything and runs every test: unit, platform (real Qt under Xvfb, real files, real HTTP
# on loopback), end-to-end (the built client against the fixture site) and a short fuzzing run.
# Installs what it needs first.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${QM_BUILD_DIR:-$here/build}"

"$here/scripts/bootstrap.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
start=$(date +%s)
cmake --build "$build" -j "$(nproc)"
echo "build: $(( $(date +%s) - start )) s"
export QTWEBENGINE_DISABLE_SANDBOX=1
start=$(date +%s)
status=0
ctest --test-dir "$build" --output-on-failure -j 2 "$@" || status=$?
echo "tests: $(( $(date +%s) - start )) s"
exit $status
