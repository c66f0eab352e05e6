#!/usr/bin/env bash
# Builds the library, the executable and the whole test suite with
# AddressSanitizer (LeakSanitizer included) and UndefinedBehaviorSanitizer
# into build-sanitize/, and runs every test with CTest, the fuzz corpora
# included. Any sanitizer report fails the run: a report ends its process
# with an error, and reports of address and leak errors are also written to
# files (the corvane executable that some tests start is stopped by a kill,
# so its stderr is not the test's), which are shown and fail the run.
# Warnings fail the build when CORVANE_WERROR=ON (CI sets it).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-sanitize
jobs=$(nproc 2>/dev/null || echo 2)
reports=$build/sanitizer-reports

flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
# The test executables run already during the build (test discovery), so
# the options hold for the build too.
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:strict_string_checks=1:log_path=$reports/asan"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="report_objects=1"

rm -rf "$reports"
mkdir -p "$reports"

status=0
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_WERROR="${CORVANE_WERROR:-OFF}" \
  -DBUILD_TESTING=ON -DCORVANE_BENCH=OFF -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags"
cmake --build "$build" -j"$jobs" || status=$?
if [ "$status" -eq 0 ]; then
  ctest --test-dir "$build" --output-on-failure -j"$jobs" || status=$?
fi

if compgen -G "$reports/*" >/dev/null; then
  echo "Sanitizer reports:" >&2
  for report in "$reports"/*; do
    echo "--- $report" >&2
    cat "$report" >&2
  done
  status=1
fi
exit "$status"
