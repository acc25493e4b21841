#!/usr/bin/env bash
# A file encrypted while another program's data waits to be written: before
# each run another writer leaves OTHER_MIB (default 1024) MiB unflushed on
# the same file system, then `varnelle-cli encrypt` of a 4 KiB note and of a
# MIB (default 256) MiB text file is timed against `dd bs=1M conv=fsync` of
# the same file under the same load, in interleaved rounds. Prints each
# round and the medians of varnelle's time over dd's in the same round
# (goals: the note within 3x, the large file within 1.5x). A tool that
# flushes the whole file system waits for the other program's data too.
#
#   bench/busy_disk.sh [--cli PATH --text-tool PATH] [--baseline PATH] [ROUNDS [MIB]]
#
# --baseline adds another varnelle-cli (an earlier build, say) to each round,
# so that both are measured side by side under the same load.
#   cmake --build <dir> --target bench_busy_disk
#
# Run on a real disk, not tmpfs; the files are made under build/.
set -euo pipefail
cd "$(dirname "$0")/.."

cli=""
text_tool=""
baseline=""
while [ $# -gt 0 ]; do
  case $1 in
    --cli) cli=$2; shift 2 ;;
    --text-tool) text_tool=$2; shift 2 ;;
    --baseline) baseline=$2; shift 2 ;;
    *) break ;;
  esac
done
rounds=${1:-5}
mib=${2:-256}
other_mib=${OTHER_MIB:-1024}
if [ -z "$cli" ] || [ -z "$text_tool" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target varnelle-cli end_to_end_text >/dev/null
  cli=build/release/app/cli/varnelle-cli
  text_tool=build/release/bench/end_to_end_text
fi

mkdir -p build
work=$(mktemp -d "$PWD/build/busy-disk.XXXXXX")
trap 'rm -rf "$work"' EXIT
printf 'B3nchm4k\n' >"$work/password"
"$text_tool" 4096 "$work/note.txt"
"$text_tool" $((mib << 20)) "$work/large.txt"

# The other program's data, left to the system to write; then one timed run.
# Prints milliseconds.
under_load() {
  local output=$1
  shift
  rm -f "$output" "$work/other"
  sync
  dd if=/dev/zero of="$work/other" bs=1M count="$other_mib" status=none
  local start end
  start=$(date +%s%N)
  "$@"
  end=$(date +%s%N)
  echo $(( (end - start) / 1000 ))
}

echo "disk: $(df -h --output=source,fstype,size "$work" | tail -n 1); another program's $other_mib MiB unflushed before each run"
echo "varnelle-cli: $cli${baseline:+; baseline: $baseline}"
results=$work/results
for round in $(seq 1 "$rounds"); do
  for file in note large; do
    enc=$(under_load "$work/$file.enc" "$cli" encrypt -q --password-file "$work/password" "$work/$file.txt")
    base=0
    if [ -n "$baseline" ]; then
      base=$(under_load "$work/$file.enc" "$baseline" encrypt -q --password-file "$work/password" "$work/$file.txt")
    fi
    dd=$(under_load "$work/$file.copy" dd if="$work/$file.txt" of="$work/$file.copy" bs=1M conv=fsync status=none)
    echo "$file $round $enc $base $dd" >>"$results"
  done
done
rm -f "$work/other"
awk -v rounds="$rounds" -v baseline="$baseline" '
  function median(list, n,    i, j, t, a) {
    for (i = 1; i <= n; i++) a[i] = list[i]
    for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  { r[$1, $2] = $3 / $5; b[$1, $2] = $4 / $5; ms[$1, $2] = $3 / 1000; bms[$1, $2] = $4 / 1000; dms[$1, $2] = $5 / 1000 }
  END {
    split("note large", files, " ")
    for (f = 1; f <= 2; f++) {
      name = files[f]
      printf "\n%s: ms of each run, and over dd in the same round\n", name
      printf "%-6s %10s %10s %9s", "round", "varnelle", "dd+fsync", "ratio"
      if (baseline != "") printf " %10s %9s", "baseline", "ratio"
      printf "\n"
      for (i = 1; i <= rounds; i++) {
        x[i] = r[name, i]; y[i] = b[name, i]
        printf "%-6d %10.1f %10.1f %8.2fx", i, ms[name, i], dms[name, i], x[i]
        if (baseline != "") printf " %10.1f %8.2fx", bms[name, i], y[i]
        printf "\n"
      }
      printf "median %31.2fx", median(x, rounds)
      if (baseline != "") printf " %19.2fx", median(y, rounds)
      printf "   (goal: %s)\n", name == "note" ? "3x" : "1.5x"
    }
  }' "$results"
