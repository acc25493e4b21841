#!/usr/bin/env bash
# Whether writing fresh page-cache pages is slow because of the writer or
# because of the machine: 4 x MIB MiB written by one process on four
# threads at once and by four processes side by side
# (bench/fresh_pages_writer.py: 1 MiB writes, forced every 32 MiB; no
# Varnelle code), each either right after
# the same amount was removed (its pages freed a moment ago) or after a
# pause of PAUSE seconds (default 4: long enough for a VM's kernel to have
# handed freed pages back to the host). No Varnelle code runs.
#
#   bench/fresh_pages.sh [ROUNDS [MIB]]
#
# Prints each run's wall, user and system seconds, then the median of each
# kind. Each kind takes its turn first in a round.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-6}; mib=${2:-256}; pause=${PAUSE:-4}
mkdir -p build
work=$(mktemp -d "$PWD/build/fresh-pages.XXXXXX")
trap 'rm -rf "$work"' EXIT
head -c $((mib << 20)) /dev/urandom >"$work/input"
for i in 1 2 3 4; do cp "$work/input" "$work/in$i"; done
cat "$work"/in? >/dev/null
writer=$PWD/bench/fresh_pages_writer.py
results=$work/results
: >"$results"

one() { python3 "$writer" "$mib" "$work"/out1 "$work"/out2 "$work"/out3 "$work"/out4; }
four() { for i in 1 2 3 4; do python3 "$writer" "$mib" "$work/out$i" & done; wait; }
# Writes 4 x MIB MiB into a scratch set, removes it, and waits `wait` s:
# the next writer meets pages just freed (0) or handed back (pause).
before() {
  for i in 1 2 3 4; do cat "$work/in$i" >"$work/old$i"; done
  sync
  rm -f "$work"/old?
  sleep "$1"
}
timed() {
  local name=$1; shift
  rm -f "$work"/out?
  sync
  /usr/bin/time -f "$name %e %U %S" -a -o "$results" bash -c "$(declare -f one four); work=$work; writer=$writer; mib=$mib; $*"
  sync
}
kinds="one-fresh four-fresh one-paused four-paused"
for round in $(seq 1 "$rounds"); do
  order=$kinds
  [ $((round % 2)) -eq 0 ] && order=$(echo "$kinds" | awk '{ for (i = NF; i > 0; i--) printf "%s ", $i }')
  for kind in $order; do
    case $kind in
      *-fresh) before 0 ;;
      *-paused) before "$pause" ;;
    esac
    timed "$kind" "${kind%%-*}"
  done
done
cat "$results"
awk '{ n[$1]++; w[$1, n[$1]] = $2; s[$1, n[$1]] = $4 }
  function median(k, a,    i, j, t, c, v) {
    c = n[k]; for (i = 1; i <= c; i++) v[i] = a[k, i]
    for (i = 2; i <= c; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return c % 2 ? v[(c + 1) / 2] : (v[c / 2] + v[c / 2 + 1]) / 2
  }
  END { for (k in n) printf "%-12s wall %.2f s  sys %.2f s  (median of %d)\n", k, median(k, w), median(k, s), n[k] }' "$results"
