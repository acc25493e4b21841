#!/usr/bin/env bash
# A release builds to the same bytes again. The sources are copied into
# another folder (new file times, no .git, umask 077), configured there and
# built for the packages alone, later than the build under test and with
# the commit's time given as SOURCE_DATE_EPOCH, as a build from a tarball
# is, then packed under umask 022 as scripts/package packs; the packages of both are compared byte for byte: the .deb (linux),
# the zip and the installer (windows).
# Usage: reproducible_test.sh SOURCE_DIR BUILD_DIR linux|windows
# (VARNELLE_KEEP_WORK=1 keeps the second build's folder, to look at a difference)
set -euo pipefail
source_dir=$1
build=$2
kind=$3
work=$(mktemp -d /tmp/varnelle-again-XXXXXX)
trap '[ -n "${VARNELLE_KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
start=$SECONDS

# The commit's time as the build under test took it when it was configured
# (a commit made since then is the next build's).
epoch=$(sed -n 's/^ *set(ENV{SOURCE_DATE_EPOCH} "\([0-9]*\)")$/\1/p' "$build/cpack_source_date.cmake")
[ -n "$epoch" ] || { echo "FAIL: the build under test knows no commit time ($build/cpack_source_date.cmake)"; exit 1; }
mkdir "$work/src"
tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - . |
  (umask 077 && tar -C "$work/src" --no-same-permissions -xmf -)

options=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DVARNELLE_BUILD_TESTS=OFF -DVARNELLE_BUILD_BENCH=OFF)
if [ "$kind" = windows ]; then
  options+=(--toolchain "$work/src/cmake/mingw-w64-x86_64.cmake" -DVARNELLE_BUILD_UI=ON)
fi
(
  umask 077
  export SOURCE_DATE_EPOCH=$epoch
  cmake -S "$work/src" -B "$work/again" "${options[@]}" >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; exit 1; }
  cmake --build "$work/again" -j "$(nproc)" >"$work/build.log" 2>&1 || { tail -50 "$work/build.log"; exit 1; }
)
# Packed as scripts/package packs, under umask 022: the modes of the .deb's
# own members are those of the files cpack writes.
SOURCE_DATE_EPOCH=$epoch cpack --config "$work/again/CPackConfig.cmake" -B "$work/again/packages" \
  >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
# The build under test packs as scripts/package and scripts/test-windows do,
# its time stamps from its own configuration.
umask 022
env -u SOURCE_DATE_EPOCH cpack --config "$build/CPackConfig.cmake" -B "$work/tested" >"$work/cpack-tested.log" 2>&1 ||
  { cat "$work/cpack-tested.log"; exit 1; }

if [ "$kind" = windows ]; then
  setup=$(basename "$build"/varnelle-*-windows-x64-setup.exe)
  cp "$build/$setup" "$work/tested/"
  cp "$work/again/$setup" "$work/again/packages/"
fi
failures=0
for package in "$work"/tested/*.deb "$work"/tested/*.zip "$work"/tested/*.exe; do
  [ -e "$package" ] || continue
  name=$(basename "$package")
  again=$work/again/packages/$name
  if [ ! -f "$again" ]; then
    echo "FAIL: the second build made no $name"; failures=$((failures + 1))
  elif cmp -s "$package" "$again"; then
    echo "same: $name $(sha256sum <"$package" | cut -d' ' -f1)"
  else
    echo "FAIL: $name differs: $(cmp "$package" "$again" | head -1); $(cmp -l "$package" "$again" | wc -l) bytes"
    failures=$((failures + 1))
  fi
done
echo "reproducible_test: $kind, $((SECONDS - start)) s"
exit $failures
