#!/usr/bin/env bash
# Cross-builds corvane.exe and the test executables for 64-bit Windows with
# mingw-w64 into build-windows/, and runs every test under Wine with CTest.
# Warnings fail the build when CORVANE_WERROR=ON (CI sets it).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-windows
jobs=$(nproc 2>/dev/null || echo 2)

# shellcheck source=scripts/wine-env.sh
source scripts/wine-env.sh "$build"
trap stop_wine EXIT

# The build already runs the test executables (test discovery).
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DCORVANE_WERROR="${CORVANE_WERROR:-OFF}"
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure -j"$jobs"
