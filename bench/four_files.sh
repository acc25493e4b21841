#!/usr/bin/env bash
# Four MIB files in one call against four processes side by side, the
# end-to-end benchmark's row alone, with more rounds and any number of
# builds in the same rounds: each round forms, for each build, the ratio of
# its one call over its four processes; the medians of those ratios, and of
# each build's one call over the first build's, come last. The builds and
# the two ways take turns going first. FOUR_PAUSE (default 4) is the pause
# after the outputs are removed, outside the timing (fresh pages just freed
# cost this VM's kernel much to zero: bench/fresh_pages.sh).
#
#   bench/four_files.sh --text-tool PATH --build NAME=CLI [--build NAME=CLI...]
#                       [--mode decrypt|encrypt] [--bound PATH] [ROUNDS [MIB]]
#
# --bound adds the I/O of the same run with no cipher (bench/four_outputs:
# the inputs read and the outputs written and stored as varnelle-cli does)
# as one more build, in one process and in four.
set -euo pipefail
cd "$(dirname "$0")/.."

text_tool=""
mode=decrypt
bound=""
names=()
paths=()
while [ $# -gt 0 ]; do
  case $1 in
    --text-tool) text_tool=$2; shift 2 ;;
    --build) names+=("${2%%=*}"); paths+=("${2#*=}"); shift 2 ;;
    --mode) mode=$2; shift 2 ;;
    --bound) bound=$2; shift 2 ;;
    *) break ;;
  esac
done
rounds=${1:-11}; mib=${2:-256}; pause=${FOUR_PAUSE:-4}
[ -n "$text_tool" ] && [ ${#names[@]} -gt 0 ] || { sed -n '2,16p' "$0" >&2; exit 2; }
[ -n "$bound" ] && { names+=(bound); paths+=("$bound"); }

mkdir -p build
work=$(mktemp -d "$PWD/build/four-files.XXXXXX")
trap 'rm -rf "$work"' EXIT
printf 'B3nchm4k\n' >"$work/password"
"$text_tool" $((mib << 20)) "$work/text.txt"
for i in 1 2 3 4; do cp "$work/text.txt" "$work/four$i.txt"; done
"${paths[0]}" encrypt -q --password-file "$work/password" "$work"/four?.txt
from=txt; to=enc
[ "$mode" = decrypt ] && { from=enc; to=dec; }
# What the bound writes: the size of what varnelle-cli writes.
bound_bytes=$(stat -c %s "$work/text.txt")
[ "$mode" = encrypt ] && bound_bytes=$(stat -c %s "$work/four1.enc")

# One build's run: all four in one call, or four processes of it.
run() {
  local exe=$1 way=$2 name=$3
  if [ "$name" = bound ]; then
    if [ "$way" = one ]; then
      "$exe" $from $to "$bound_bytes" "$work"/four?.$from
    else
      for i in 1 2 3 4; do "$exe" $from $to "$bound_bytes" "$work/four$i.$from" & done
      wait
    fi
  elif [ "$way" = one ]; then
    "$exe" $mode -q --password-file "$work/password" "$work"/four?.$from
  else
    for i in 1 2 3 4; do "$exe" $mode -q --password-file "$work/password" "$work/four$i.$from" & done
    wait
  fi
}

results=$work/results
: >"$results"
count=${#names[@]}
for round in $(seq 1 "$rounds"); do
  for k in $(seq 0 $((count - 1))); do
    b=$(( (k + round) % count ))
    ways="one apart"
    [ $(( (round + k) % 2 )) -eq 0 ] && ways="apart one"
    for way in $ways; do
      rm -f "$work"/four?.$to
      sync
      sleep "$pause"
      start=$(date +%s%N)
      run "${paths[$b]}" "$way" "${names[$b]}"
      end=$(date +%s%N)
      echo "${names[$b]} $way $round $(( (end - start) / 1000000 ))" >>"$results"
      if [ "${names[$b]}" != bound ] && [ "$mode" = decrypt ]; then
        for i in 1 2 3 4; do
          cmp -s "$work/four$i.dec" "$work/text.txt" || { echo "four_files: ${names[$b]} decrypted differently" >&2; exit 1; }
        done
      fi
    done
  done
done
rm -f "$work"/four?.$to

echo "$mode, 4 x $mib MiB, $rounds rounds, pause $pause s; ms per round: name way round ms"
cat "$results"
awk -v names="${names[*]}" -v rounds="$rounds" '
  function median(list, n,    i, j, t, a) {
    for (i = 1; i <= n; i++) a[i] = list[i]
    for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  { ms[$1, $2, $3] = $4 }
  END {
    n = split(names, name, " ")
    for (k = 1; k <= n; k++) {
      for (r = 1; r <= rounds; r++) { x[r] = ms[name[k], "one", r] / ms[name[k], "apart", r]; o[r] = ms[name[k], "one", r]; a[r] = ms[name[k], "apart", r]
        f[r] = ms[name[k], "one", r] / ms[name[1], "one", r] }
      printf "%-10s one call / 4 processes %.2fx   one call %5d ms  4 processes %5d ms  one call / %s one call %.2fx\n",
        name[k], median(x, rounds), median(o, rounds), median(a, rounds), name[1], median(f, rounds)
    }
  }' "$results"
