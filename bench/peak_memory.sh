#!/usr/bin/env bash
# Peak resident memory of varnelle-cli encrypting and decrypting a large text
# file and a large file with no line end at all. Streaming must keep both
# under the limit whatever the size.
#
#   bench/peak_memory.sh [--cli PATH] [TEXT_MIB [NO_LINE_END_MIB]]
#
# Sizes default to 1024 and 256 MiB. Without --cli the release build's tool
# is built first. Files are made under build/bench-memory and removed after.
# Exits non-zero when a run fails or goes over the limit.
set -euo pipefail
cd "$(dirname "$0")/.."

limit_kib=$((64 * 1024))
cli=""
if [ "${1:-}" = "--cli" ]; then
  cli=$2
  shift 2
fi
text_mib=${1:-1024}
flat_mib=${2:-256}

if [ -z "$cli" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target varnelle-cli >/dev/null
  cli=build/release/app/cli/varnelle-cli
fi
[ -x /usr/bin/time ] || { echo "peak_memory: needs GNU time (/usr/bin/time, Debian package 'time')" >&2; exit 2; }

work=build/bench-memory
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
printf 'B3nchm4k\n' >"$work/password"

# `yes` ends by SIGPIPE once head has enough; that is not a failure.
set +o pipefail
# Lines of mixed length, so groups are filled and trailing blanks trimmed.
yes $'The quick brown fox jumps over the lazy dog; 0123456789 and a tab\there.\nshort\n\nA longer line of prose that runs on well past eighty characters, as prose in a text file often does.   ' |
  head -c $(((text_mib << 20) - 1)) >"$work/text.txt"
printf '\n' >>"$work/text.txt"
# One line, no line end anywhere: the reader must not hold it whole.
yes 'no line end ' | tr -d '\n' | head -c $((flat_mib << 20)) >"$work/flat.txt"
set -o pipefail

status=0
# Runs one command and prints: peak RSS in MiB, seconds, input MiB/s.
measure() {
  local label=$1 size_mib=$2
  shift 2
  local report
  report=$(mktemp)
  if ! /usr/bin/time -v -o "$report" "$cli" "$@" -q --password-file "$work/password"; then
    echo "peak_memory: $label: varnelle-cli failed" >&2
    status=1
  fi
  local kib seconds
  kib=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$report")
  seconds=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$report" |
    awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')
  rm -f "$report"
  local verdict=ok
  if [ "$kib" -ge "$limit_kib" ]; then
    verdict="OVER the $((limit_kib / 1024)) MiB limit"
    status=1
  fi
  awk -v l="$label" -v m="$size_mib" -v k="$kib" -v s="$seconds" -v v="$verdict" \
    'BEGIN { printf "%-34s %6d MiB  %8.1f MiB peak  %8.1f s  %7.1f MiB/s  %s\n", l, m, k / 1024, s, (s > 0 ? m / s : 0), v }'
}

echo "peak resident memory of $cli (limit $((limit_kib / 1024)) MiB)"
measure "encrypt text" "$text_mib" encrypt "$work/text.txt"
measure "decrypt text" "$text_mib" decrypt "$work/text.enc"
cmp -s <(tr -d '\r' <"$work/text.dec") <(sed 's/ *$//' "$work/text.txt") ||
  { echo "peak_memory: the text did not come back" >&2; status=1; }
rm -f "$work/text.txt" "$work/text.enc" "$work/text.dec"
measure "encrypt one line, no line end" "$flat_mib" encrypt "$work/flat.txt"
measure "decrypt one line, no line end" "$flat_mib" decrypt "$work/flat.enc"
exit $status
