#!/usr/bin/env bash
# Builds the fuzz targets for libFuzzer with clang into build-fuzz/ (all of
# the code instrumented, with AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs every target for a bounded time on top of its seed corpus, the
# targets side by side. Any finding fails the run: a crash, undefined
# behaviour, a leak, an input that runs longer than 10 s, or more memory
# than the target's limit. The input behind a finding is saved in
# build-fuzz/findings/<target>/.
#
#   scripts/fuzz.sh [seconds per target (default 60)] [target ...]
#
# Targets: json_reader json_events hub_stream webui_reply config_file hub_text
# base32_tiger adc_stream api_list (default: all). Inputs that reach new code are kept in
# build-fuzz/corpus/<target>/ and used again by the next run; fuzz/corpus/
# is only read.
# Warnings fail the build when CORVANE_WERROR=ON (CI sets it).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-fuzz
jobs=$(nproc 2>/dev/null || echo 2)

seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(json_reader json_events hub_stream webui_reply config_file hub_text base32_tiger adc_stream api_list)

# The options of one target: the longest input, the dictionary and the
# memory limit. The hub stream repeats short inputs up to 40 MiB, past the
# 16 MiB limit on an unfinished message, and needs room for that.
options() {
  case "$1" in
    json_reader) echo "-max_len=4096 -dict=$root/fuzz/dict/json.dict -rss_limit_mb=2048" ;;
    json_events) echo "-max_len=4096 -dict=$root/fuzz/dict/json.dict -rss_limit_mb=2048" ;;
    hub_stream) echo "-max_len=16384 -dict=$root/fuzz/dict/nmdc.dict -rss_limit_mb=2560 -entropic_scale_per_exec_time=1" ;;
    webui_reply) echo "-max_len=8192 -dict=$root/fuzz/dict/webui.dict -rss_limit_mb=2048" ;;
    config_file) echo "-max_len=4096 -dict=$root/fuzz/dict/json.dict -rss_limit_mb=2048" ;;
    hub_text) echo "-max_len=1024 -dict=$root/fuzz/dict/nmdc.dict -rss_limit_mb=2048" ;;
    base32_tiger) echo "-max_len=4096 -rss_limit_mb=2048" ;;
    adc_stream) echo "-max_len=8192 -dict=$root/fuzz/dict/adc.dict -rss_limit_mb=2048" ;;
    api_list) echo "-max_len=8192 -dict=$root/fuzz/dict/webui.dict -rss_limit_mb=2048" ;;
    *) echo "unknown fuzz target: $1" >&2; return 1 ;;
  esac
}
for target in "${targets[@]}"; do options "$target" >/dev/null; done

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DCORVANE_FUZZ=ON -DBUILD_TESTING=OFF -DCORVANE_DEMO=OFF -DCORVANE_BENCH=OFF -DCORVANE_WERROR="${CORVANE_WERROR:-OFF}"
cmake --build "$build" -j"$jobs"

export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Stack traces of findings name functions and lines through clang's own
# symbolizer (llvm's package), wherever it is installed.
symbolizer=$(clang++ -print-prog-name=llvm-symbolizer)
if [ -x "$symbolizer" ]; then export ASAN_SYMBOLIZER_PATH=$symbolizer; fi
pids=()
for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target" "$build/findings/$target"
  # shellcheck disable=SC2046  # the options are words
  "$build/fuzz/${target}_fuzzer" $(options "$target") -timeout=10 -max_total_time="$seconds" \
    -print_final_stats=1 -artifact_prefix="$build/findings/$target/" \
    "$build/corpus/$target" "$root/fuzz/corpus/$target" >"$build/$target.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  result=0
  wait "${pids[$i]}" || result=$?
  log=$build/$target.log
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  coverage=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1)
  echo "$target: ${executions:-?} executions, ${coverage:-no coverage figures}, corpus $(ls "$build/corpus/$target" | wc -l) inputs"
  if [ "$result" -ne 0 ]; then
    echo "$target: FINDING (exit status $result), log $log:" >&2
    grep -E -A40 '^==[0-9]+==|runtime error|broken promise|ERROR: libFuzzer' "$log" | head -n 80 >&2 || tail -n 40 "$log" >&2
    ls "$build/findings/$target" >&2
    status=1
  fi
done
exit "$status"
