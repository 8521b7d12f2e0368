#!/usr/bin/env bash
# Builds everything and runs every test: unit, platform (real Qt under Xvfb, real files, real HTTP
# on loopback), end-to-end (the built client against the fixture site) and a short fuzzing run;
# then the Windows pieces, cross-built with MinGW-w64, and their tests under Wine.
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

# The Windows pieces: built with MinGW-w64 and run through Wine, in a Wine prefix inside the build
# directory. One persistent Wine server serves every test program and is stopped at the end.
win_build="${QM_WIN_BUILD_DIR:-$here/build-win}"
export WINEPREFIX="$win_build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
stop_wine() { wineserver -k 2>/dev/null || true; }
trap stop_wine EXIT
start=$(date +%s)
cmake -S "$here" -B "$win_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" >/dev/null
mkdir -p "$WINEPREFIX"
wineserver -p 2>/dev/null || true  # already running for this prefix
wine wineboot --init 2>/dev/null  # creates the prefix before test discovery runs the first program
cmake --build "$win_build" -j "$(nproc)"
echo "Windows build: $(( $(date +%s) - start )) s"
start=$(date +%s)
ctest --test-dir "$win_build" --output-on-failure -j 2 "$@" || status=$?
echo "Windows tests under Wine: $(( $(date +%s) - start )) s"
exit $status
