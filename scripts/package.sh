#!/usr/bin/env bash
# Builds the two packages and checks them:
#
#   deb  A Linux release build in build-package/ and `cpack -G DEB`, giving
#        corvane_<version>_amd64.deb. Checks its file list and dependencies,
#        unpacks it with `dpkg-deb -x` and runs the unpacked corvane
#        --version; then installs it with `dpkg --root` into a throwaway
#        Debian root made for the check (mmdebstrap, minbase variant, from
#        this machine's apt sources; dpkg runs the maintainer scripts chrooted
#        into it), checks the system user and the configuration it created,
#        that a second install keeps the configuration, that removal keeps
#        it and purge removes it, and that nothing else is left behind.
#   zip  The mingw-w64 cross build in build-package-windows/ and
#        `cpack -G ZIP`, giving corvane-<version>-win64.zip. Checks its file
#        list, the README's CR LF line ends, and the zipped corvane.exe
#        --version under Wine.
#
#   scripts/package.sh [deb|zip ...]   (default: both)
#
# The throwaway root needs root (chroot, dpkg --root). Warnings fail the
# builds when CORVANE_WERROR=ON (CI sets it). Any failed check fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc 2>/dev/null || echo 2)
stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(deb zip)

fail() { echo "package check FAILED: $*" >&2; exit 1; }

# Paths removed when the script ends, however it ends: every step may fail,
# and the trap sees only globals.
scratch=()
remove_scratch() {
  if [ ${#scratch[@]} -gt 0 ]; then rm -rf -- "${scratch[@]}"; fi
}
trap remove_scratch EXIT

# expect <what> <expected> <actual>
expect() {
  [ "$2" = "$3" ] || fail "$1: expected [$2], got [$3]"
  echo "ok: $1"
}
project_version() { sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"; }

check_deb() {
  local build=$root/build-package
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCORVANE_DEMO=OFF \
    -DCORVANE_BENCH=OFF -DCORVANE_WERROR="${CORVANE_WERROR:-OFF}"
  cmake --build "$build" -j"$jobs"
  rm -f "$build"/corvane_*.deb
  (cd "$build" && cpack -G DEB)
  local version arch deb
  version=$(project_version "$build")
  arch=$(dpkg --print-architecture)
  deb=$build/corvane_${version}_${arch}.deb
  [ -f "$deb" ] || fail "no $deb"
  echo "== $deb"
  dpkg-deb --info "$deb"
  dpkg-deb --contents "$deb"

  local files
  files=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $6}' | sort | tr '\n' ' ')
  expect "files of the .deb" "./usr/bin/corvane ./usr/lib/systemd/system/corvane.service \
./usr/share/doc/corvane/README.md ./usr/share/doc/corvane/corvane.conf.example \
./usr/share/man/man1/corvane.1 " "$files"
  # Only the C and C++ run-time libraries and OpenSSL's (TLS hubs), as
  # dpkg-shlibdeps found them (libgcc-s1 holds the C++ unwinder that
  # libstdc++ and the program use). libssl3 comes only once the program
  # links the TLS channel; until the hub connection uses it, it may lack.
  local depends
  depends=$(dpkg-deb --field "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort | tr '\n' ' ')
  case "$depends" in
    "libc6 libgcc-s1 libssl3 libstdc++6 " | "libc6 libssl3 libstdc++6 " | \
      "libc6 libgcc-s1 libstdc++6 " | "libc6 libstdc++6 ") echo "ok: depends on $depends" ;;
    *) fail "dependencies: $(dpkg-deb --field "$deb" Depends)" ;;
  esac

  local unpacked=$build/unpacked
  rm -rf "$unpacked"
  dpkg-deb -x "$deb" "$unpacked"
  expect "unpacked corvane --version" "corvane $version" "$("$unpacked/usr/bin/corvane" --version)"
  expect "unit's ExecStart" "ExecStart=/usr/bin/corvane --config /etc/corvane/corvane.conf" \
    "$(grep '^ExecStart=' "$unpacked/usr/lib/systemd/system/corvane.service")"
  expect "unit's user" "User=corvane" "$(grep '^User=' "$unpacked/usr/lib/systemd/system/corvane.service")"
  if command -v man >/dev/null; then
    man -l "$unpacked/usr/share/man/man1/corvane.1" 2>&1 >/dev/null | { ! grep .; } ||
      fail "man page warnings"
    echo "ok: man page renders"
  fi
  rm -rf "$unpacked"

  check_deb_in_throwaway_root "$deb" "$version"
}

# Lists every path of the root but dpkg's own records and logs.
tree_of() {
  (cd "$1" && find . -xdev \( -path ./var/lib/dpkg -o -path ./var/log -o -path ./var/cache \
    -o -path ./proc -o -path ./sys -o -path ./dev -o -path ./run -o -path ./tmp \) -prune -o -print |
    sort)
}

# The apt sources files this machine has, in the order apt reads them:
# sources.list, then sources.list.d/ in name order, one-line (*.list) and
# deb822 (*.sources) files alike, whatever their names. Empty files are left
# out.
apt_sources_files() {
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*; do
    case "$file" in
      /etc/apt/sources.list | *.list | *.sources) [ ! -s "$file" ] || echo "$file" ;;
    esac
  done
}

check_deb_in_throwaway_root() {
  local deb=$1 version=$2
  local target=$root/build-package/root
  local suite
  local sources=()
  suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
  mapfile -t sources < <(apt_sources_files)
  [ ${#sources[@]} -gt 0 ] || fail "no apt sources in /etc/apt/sources.list or /etc/apt/sources.list.d/"
  rm -rf "$target"
  scratch+=("$target" "$target.before" "$target.after")
  echo "== throwaway $suite root in $target, from ${sources[*]}"
  # mmdebstrap copies each file into the root's sources.list.d/, numbered in
  # this order under its own name, and reads it in the format its name says.
  mmdebstrap --quiet --variant=minbase --mode=root "$suite" "$target" "${sources[@]}"
  tree_of "$target" >"$target.before"

  dpkg --root="$target" --install "$deb"
  expect "package state" "install ok installed" "$(dpkg --root="$target" --status corvane |
    sed -n 's/^Status: //p')"
  expect "installed corvane --version" "corvane $version" "$(chroot "$target" corvane --version)"
  local user
  user=$(chroot "$target" getent passwd corvane) || fail "no user corvane"
  IFS=: read -r _ _ uid _ _ home shell <<<"$user"
  [ "$uid" -lt 1000 ] || fail "corvane is not a system user (uid $uid)"
  expect "the user's home and shell" "/nonexistent /usr/sbin/nologin" "$home $shell"
  expect "the configuration's mode and owner" "600 corvane corvane" \
    "$(chroot "$target" stat -c '%a %U %G' /etc/corvane/corvane.conf)"
  cmp "$target/etc/corvane/corvane.conf" "$target/usr/share/doc/corvane/corvane.conf.example" ||
    fail "the configuration is not the sample"

  # An administrator's configuration survives a second install and removal.
  echo '{"edited": true}' >"$target/etc/corvane/corvane.conf"
  dpkg --root="$target" --install "$deb"
  expect "configuration after a second install" '{"edited": true}' "$(cat "$target/etc/corvane/corvane.conf")"
  dpkg --root="$target" --remove corvane
  [ ! -e "$target/usr/bin/corvane" ] || fail "removal left /usr/bin/corvane"
  expect "configuration after removal" '{"edited": true}' "$(cat "$target/etc/corvane/corvane.conf")"
  dpkg --root="$target" --purge corvane
  [ ! -e "$target/etc/corvane" ] || fail "purge left /etc/corvane"
  chroot "$target" getent passwd corvane >/dev/null || fail "purge removed the system user"
  echo "ok: purge removed the configuration and kept the system user"

  # Left behind: nothing but the backups useradd makes of the user files.
  tree_of "$target" >"$target.after"
  local left
  left=$(diff "$target.before" "$target.after" | sed -n 's/^[<>] //p' |
    grep -v -x -E '\./etc/(passwd|group|shadow|gshadow)-' | tr '\n' ' ' || true)
  expect "paths left behind after purge" "" "$left"
  rm -rf "$target" "$target.before" "$target.after"
}

check_zip() {
  local build=$root/build-package-windows
  (
    # shellcheck source=scripts/wine-env.sh
    source scripts/wine-env.sh "$build"
    trap stop_wine EXIT
    cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCORVANE_DEMO=OFF -DCORVANE_BENCH=OFF \
      -DCORVANE_WERROR="${CORVANE_WERROR:-OFF}"
    cmake --build "$build" -j"$jobs"
    rm -f "$build"/corvane-*.zip
    (cd "$build" && cpack -G ZIP)
    local version name zip
    version=$(project_version "$build")
    name=corvane-$version-win64
    zip=$build/$name.zip
    [ -f "$zip" ] || fail "no $zip"
    echo "== $zip"
    unzip -l "$zip"
    expect "files of the zip" "$name/README.txt $name/corvane.conf.example $name/corvane.exe " \
      "$(unzip -Z1 "$zip" | grep -v '/$' | sort | tr '\n' ' ')"
    local lf_only
    lf_only=$(unzip -p "$zip" "$name/README.txt" | grep -c -v $'\r$' || true)
    expect "README.txt lines without CR LF" 0 "$lf_only"
    local unpacked=$build/unpacked
    rm -rf "$unpacked"
    mkdir -p "$unpacked"
    unzip -q "$zip" -d "$unpacked"
    expect "zipped corvane.exe --version under Wine" "corvane $version" \
      "$(run_wine "$unpacked/$name/corvane.exe" --version </dev/null | tr -d '\r')"
    rm -rf "$unpacked"
  )
}

for stage in "${stages[@]}"; do
  case "$stage" in
    deb) check_deb ;;
    zip) check_zip ;;
    *) fail "unknown stage $stage (deb, zip)" ;;
  esac
done
echo "package checks passed: ${stages[*]}"
