#!/usr/bin/env bash
# Cross-builds corvane.exe and the test executables for 64-bit Windows with
# mingw-w64 into build-windows/, and runs every test under Wine with CTest.
# Warnings fail the build when CORVANE_WERROR=ON (CI sets it).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-windows
jobs=$(nproc 2>/dev/null || echo 2)

# A Wine of this run only: its own prefix and home inside the build tree, no
# display, no debugger (a crash must fail its test, not be turned into exit
# code 0), no trace output.
export WINEPREFIX=$build/wine/prefix
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winedbg.exe=d;winemenubuilder.exe=d;mscoree=d;mshtml=d"
export HOME=$build/wine/home
unset DISPLAY
mkdir -p "$WINEPREFIX" "$HOME"

# One persistent wineserver for the whole run, so that no test starts its own
# (that one would hold CTest's output pipe), stopped whatever way the run ends.
stop_wine() { wineserver -k >/dev/null 2>&1 || true; }
trap stop_wine EXIT
wineserver -p </dev/null >/dev/null 2>&1 || true  # one may already run for this prefix
wine wineboot.exe -i </dev/null >/dev/null 2>&1

# The build already runs the test executables (test discovery).
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_WERROR="${CORVANE_WERROR:-OFF}"
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure -j"$jobs"
