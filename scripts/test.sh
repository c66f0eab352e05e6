#!/usr/bin/env bash
# Builds corvane, the demo, the benchmarks (which need nlohmann-json3-dev
# and rapidjson-dev) and the tests into build/, and runs every test.
# Warnings fail the build when CORVANE_WERROR=ON (CI sets it).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DCORVANE_DEMO=ON \
  -DCORVANE_BENCH=ON -DCORVANE_WERROR="${CORVANE_WERROR:-OFF}"
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
