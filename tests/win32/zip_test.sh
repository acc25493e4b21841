#!/usr/bin/env bash
# The zip as a user unpacks it: the two programs, the read-me and the
# licence (LICENSE with Windows line ends), and nothing else; the programs
# stripped of their debugging sections.
# Usage: zip_test.sh BUILD_DIR LICENSE OBJDUMP
set -euo pipefail
build=$1
licence=$2
objdump=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "zip_test: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
zip=$(ls "$work"/out/varnelle-*-windows-x64.zip)
listed=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
[ "$listed" = "LICENSE.txt README.txt varnelle-cli.exe varnelle.exe " ] || fail "the zip holds: $listed"
unzip -q "$zip" -d "$work/unpacked"
cmp -s <(sed 's/$/\r/' "$licence") "$work/unpacked/LICENSE.txt" || fail "LICENSE.txt is not LICENSE with CR LF"
grep -q 'MIT licence' "$work/unpacked/README.txt" || fail "README.txt names no licence"
for program in varnelle.exe varnelle-cli.exe; do
  if "$objdump" -h "$work/unpacked/$program" | grep -q '\.debug'; then
    fail "$program holds debugging sections"
  fi
done
echo "zip_test: $(basename "$zip") holds $listed"
