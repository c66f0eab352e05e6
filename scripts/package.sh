#!/usr/bin/env bash
# Builds the two packages and checks them:
#
#   deb  A Linux release build in build-package/ and `cpack -G DEB`, giving
#        corvane_<version>_amd64.deb. Checks its file list (the copyright
#        file among them), maintainer and dependencies, unpacks it with
#        `dpkg-deb -x` and runs the unpacked corvane --version; checks the
#        unit with `systemd-analyze verify` and prints the exposure figure
#        of `systemd-analyze security` (2.0 or lower passes), where
#        systemd-analyze is installed; checks where `cmake --install
#        --prefix /opt/corvane` puts the unit and what it names there; then
#        installs the package with `dpkg --root` into a throwaway
#        Debian root made for the check (mmdebstrap, minbase variant and
#        libssl3, from this machine's apt sources; dpkg runs the maintainer
#        scripts chrooted into it), checks the system user and the configuration it created,
#        that a second install keeps the configuration, that removal keeps
#        it and purge removes it, and that nothing else is left behind.
#   zip  The mingw-w64 cross build in build-package-windows/ and
#        `cpack -G ZIP`, giving corvane-<version>-win64.zip. Checks its file
#        list, the CR LF line ends of its texts, the version resource of
#        corvane.exe (read back with mingw-w64's objdump and strings), and
#        the zipped corvane.exe --version under Wine.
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
cache_value() { sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"; }
# The first line --version prints, and the licence line after it.
version_first_line() { head -n 1; }
licence_line="Copyright (c) 2026 the corvane developers; MIT licence, without warranty."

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

  local files unit_dir
  unit_dir=$(cache_value "$build" CORVANE_SYSTEMD_UNIT_DIR)
  files=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $6}' | sort | tr '\n' ' ')
  expect "files of the .deb" "$(printf '%s\n' ./usr/bin/corvane ".$unit_dir/corvane.service" \
./usr/share/doc/corvane/README.md ./usr/share/doc/corvane/copyright \
./usr/share/doc/corvane/corvane.conf.example ./usr/share/man/man1/corvane.1 | sort | tr '\n' ' ')" \
    "$files"
  expect "maintainer" "corvane developers <maintainers@users.noreply.c-seed-70326718.example>" \
    "$(dpkg-deb --field "$deb" Maintainer)"
  # Only the C and C++ run-time libraries and OpenSSL's (TLS hubs), as
  # dpkg-shlibdeps found them (libgcc-s1 holds the C++ unwinder that
  # libstdc++ and the program use).
  local depends
  depends=$(dpkg-deb --field "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort | tr '\n' ' ')
  case "$depends" in
    "libc6 libgcc-s1 libssl3 libstdc++6 " | "libc6 libssl3 libstdc++6 ") echo "ok: depends on $depends" ;;
    *) fail "dependencies: $(dpkg-deb --field "$deb" Depends)" ;;
  esac

  local unpacked=$build/unpacked
  rm -rf "$unpacked"
  dpkg-deb -x "$deb" "$unpacked"
  expect "unpacked corvane --version" "corvane $version
$licence_line" "$("$unpacked/usr/bin/corvane" --version)"
  local unit=$unpacked$unit_dir/corvane.service
  expect "unit's ExecStart" "ExecStart=/usr/bin/corvane --config /etc/corvane/corvane.conf" \
    "$(grep '^ExecStart=' "$unit")"
  expect "unit's user" "User=corvane" "$(grep '^User=' "$unit")"
  grep -q '^# The Debian package installed it' "$unit" || fail "the unit's comment does not name the package"
  ! grep -q 'cmake --install\|^#\[' "$unit" || fail "the unit's comment speaks of a source install"
  grep -q '^Files: \*' "$unpacked/usr/share/doc/corvane/copyright" &&
    grep -q '^License: Expat' "$unpacked/usr/share/doc/corvane/copyright" ||
    fail "the copyright file is not in Debian's format with the MIT (Expat) licence"
  echo "ok: copyright file"
  check_unit "$unit" "$unpacked"
  if command -v man >/dev/null; then
    man -l "$unpacked/usr/share/man/man1/corvane.1" 2>&1 >/dev/null | { ! grep .; } ||
      fail "man page warnings"
    echo "ok: man page renders"
  fi
  rm -rf "$unpacked"

  check_install_prefix "$build" "$unit_dir"
  check_deb_in_throwaway_root "$deb" "$version"
}

# check_unit <unit> <unpacked root>: `systemd-analyze verify` on a copy of
# the unit that starts the unpacked program (verify wants the program in
# place), with the unpacked man page; and the exposure figure of
# `systemd-analyze security`, printed, at most 2.0. Neither needs systemd
# running. Whether the unit starts and logs into a hub under systemd is not
# checked here: that needs systemd as PID 1, which a CI container lacks.
check_unit() {
  local unit=$1 unpacked=$2
  if ! command -v systemd-analyze >/dev/null; then
    echo "skipped: systemd-analyze is not installed (the unit is neither verified nor rated)"
    return
  fi
  local copy=$unpacked/verify/corvane.service
  mkdir -p "$(dirname "$copy")"
  sed "s|^ExecStart=/usr/bin/corvane|ExecStart=$unpacked/usr/bin/corvane|" "$unit" >"$copy"
  MANPATH=$unpacked/usr/share/man systemd-analyze verify "$copy" || fail "systemd-analyze verify"
  echo "ok: systemd-analyze verify"
  local rating figure
  rating=$(systemd-analyze security --offline=true "$copy" | grep 'Overall exposure level') ||
    fail "systemd-analyze security gave no figure"
  echo "$rating"
  figure=$(sed 's/.*: \([0-9.]*\) .*/\1/' <<<"$rating")
  awk -v f="$figure" 'BEGIN { exit !(f <= 2.0) }' || fail "exposure $figure is above 2.0"
  echo "ok: exposure $figure (2.0 or lower)"
}

# check_install_prefix <build> <unit folder>: `cmake --install --prefix
# /opt/corvane` into a scratch DESTDIR puts the program below the prefix and
# the unit in the folder systemd reads, naming the program and
# configuration below the prefix, and its comment tells of a source install.
check_install_prefix() {
  local build=$1 unit_dir=$2 staged=$1/staged
  rm -rf "$staged"
  DESTDIR=$staged cmake --install "$build" --prefix /opt/corvane >/dev/null
  [ -x "$staged/opt/corvane/bin/corvane" ] || fail "no /opt/corvane/bin/corvane"
  local unit=$staged$unit_dir/corvane.service
  [ -f "$unit" ] || fail "--prefix /opt/corvane: no $unit_dir/corvane.service"
  echo "ok: --prefix /opt/corvane puts the unit in $unit_dir"
  expect "ExecStart for --prefix /opt/corvane" \
    "ExecStart=/opt/corvane/bin/corvane --config /opt/corvane/etc/corvane/corvane.conf" \
    "$(grep '^ExecStart=' "$unit")"
  grep -q '^# `cmake --install` installed it' "$unit" || fail "the unit's comment does not tell of cmake --install"
  ! grep -q 'Debian package\|^#\[' "$unit" || fail "the unit's comment speaks of the Debian package"
  grep -q '/opt/corvane/share/doc/corvane/corvane.conf.example /opt/corvane/etc/corvane/corvane.conf' "$unit" ||
    fail "the unit's comment does not name the sample and the configuration below the prefix"
  echo "ok: the unit's comment fits a source install"
  rm -rf "$staged"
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
  # A minimal root lacks libssl3, which the package depends on: it is put
  # in beside, as apt would bring it.
  mmdebstrap --quiet --variant=minbase --mode=root --include=libssl3 "$suite" "$target" "${sources[@]}"
  tree_of "$target" >"$target.before"

  dpkg --root="$target" --install "$deb"
  expect "package state" "install ok installed" "$(dpkg --root="$target" --status corvane |
    sed -n 's/^Status: //p')"
  expect "installed corvane --version" "corvane $version" "$(chroot "$target" corvane --version | version_first_line)"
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
    expect "files of the zip" "$name/LICENSE.txt $name/README.txt $name/corvane.conf.example $name/corvane.exe " \
      "$(unzip -Z1 "$zip" | grep -v '/$' | sort | tr '\n' ' ')"
    local text lf_only
    for text in README.txt LICENSE.txt corvane.conf.example; do
      lf_only=$(unzip -p "$zip" "$name/$text" | grep -c -v $'\r$' || true)
      expect "$text lines without CR LF" 0 "$lf_only"
    done
    unzip -p "$zip" "$name/README.txt" | grep -q '^Starting it at log-on (Task Scheduler)' ||
      fail "README.txt is not the Windows one"
    local unpacked=$build/unpacked
    rm -rf "$unpacked"
    mkdir -p "$unpacked"
    unzip -q "$zip" -d "$unpacked"
    check_version_resource "$unpacked/$name/corvane.exe" "$version"
    expect "zipped corvane.exe --version under Wine" "corvane $version
$licence_line" "$(run_wine "$unpacked/$name/corvane.exe" --version </dev/null | tr -d '\r')"
    rm -rf "$unpacked"
  )
}

# check_version_resource <exe> <version>: the .exe has a resource section
# holding a version resource (objdump), whose strings name the product, its
# version and what it is (read as UTF-16, the resource's own encoding).
check_version_resource() {
  local exe=$1 version=$2
  x86_64-w64-mingw32-objdump -h "$exe" | grep -q ' \.rsrc ' || fail "corvane.exe has no resources"
  local strings
  strings=$(x86_64-w64-mingw32-strings -el "$exe" | tr '\n' '|')
  local pair
  for pair in "VS_VERSION_INFO|StringFileInfo" "ProductName|corvane" "ProductVersion|$version" "FileVersion|$version" \
    "FileDescription|corvane: finished-torrent announcements in a Direct Connect hub" \
    "OriginalFilename|corvane.exe" "LegalCopyright|Copyright (c) 2026 the corvane developers; MIT licence"; do
    case "|$strings" in
      *"|$pair|"*) echo "ok: version resource ${pair%%|*}: ${pair#*|}" ;;
      *) fail "version resource: no ${pair%%|*} \"${pair#*|}\"" ;;
    esac
  done
}

for stage in "${stages[@]}"; do
  case "$stage" in
    deb) check_deb ;;
    zip) check_zip ;;
    *) fail "unknown stage $stage (deb, zip)" ;;
  esac
done
echo "package checks passed: ${stages[*]}"
