#!/usr/bin/env bash
# Cross-builds corvane.exe and the test executables for 64-bit Windows with
# mingw-w64 into build-windows/, and runs every test under Wine with CTest,
# with the servers the TLS tests talk to running beside them.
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

# The TLS tests' servers: Linux's openssl s_server, one per set of TLS
# versions, with a certificate made now. A Windows test under Wine can start
# a Linux program but neither wait for it nor end it, so they run beside the
# tests and are named to them in the environment (tests/support/tls_test_server.h).
tls=$build/tls-servers
rm -rf "$tls"
mkdir -p "$tls"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$tls/key.pem" \
  -out "$tls/cert.pem" -days 2 -subj /CN=corvane-test 2>/dev/null
openssl x509 -in "$tls/cert.pem" -outform DER -out "$tls/cert.der"
export CORVANE_TLS_SERVER_CERT=Z:$tls/cert.der
server_pids=()
stop_servers() {
  local pid
  for pid in "${server_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap 'stop_servers; stop_wine' EXIT
# start_tls_server <variable> [s_server options]: starts one and sets
# <variable> to its port once it listens.
start_tls_server() {
  local variable=$1 log=$tls/$1.log port=""
  shift
  openssl s_server -accept 127.0.0.1:0 -cert "$tls/cert.pem" -key "$tls/key.pem" -rev "$@" \
    </dev/null >"$log" 2>&1 &
  server_pids+=("$!")
  for _ in $(seq 200); do
    port=$(sed -n 's/^ACCEPT 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$log")
    [ -n "$port" ] && break
    sleep 0.05
  done
  [ -n "$port" ] || { echo "the TLS test server did not start:" >&2; cat "$log" >&2; exit 1; }
  export "$variable=$port"
}
start_tls_server CORVANE_TLS_SERVER_ANY
start_tls_server CORVANE_TLS_SERVER_TLS12 -tls1_2
# No TLS 1.3-only server: Wine's Schannel (Wine 8) offers TLS 1.2 at most.

ctest --test-dir "$build" --output-on-failure -j"$jobs"
