# Sourced by the scripts that run Windows programs under Wine:
#   source scripts/wine-env.sh <build folder>
# sets up a Wine of this run only, with its prefix and home inside the build
# folder, no display, no debugger (a crash must fail its test, not be turned
# into exit code 0) and no trace output, and starts one persistent
# wineserver, so that no program starts its own (that one would hold the
# caller's output pipe). The caller stops it with stop_wine, e.g. in its
# EXIT trap. run_wine <arguments> runs wine as CTest does, without address
# space randomization where the system allows it (why: see
# cmake/mingw-w64-x86_64.cmake).

export WINEPREFIX=$1/wine/prefix
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winedbg.exe=d;winemenubuilder.exe=d;mscoree=d;mshtml=d"
export HOME=$1/wine/home
unset DISPLAY
mkdir -p "$WINEPREFIX" "$HOME"

stop_wine() { wineserver -k >/dev/null 2>&1 || true; }
run_wine() {
  if setarch "$(uname -m)" -R true 2>/dev/null; then
    setarch "$(uname -m)" -R wine "$@"
  else
    wine "$@"
  fi
}
wineserver -p </dev/null >/dev/null 2>&1 || true  # one may already run for this prefix
run_wine wineboot.exe -i </dev/null >/dev/null 2>&1
