#!/usr/bin/env bash
# Decrypt speed of two builds of varnelle-cli side by side: a generated text
# file is encrypted once, then decrypted by each in turn, ROUNDS rounds in
# alternating order; prints each round's times and the ratio (this build
# over the other), and the median of the ratios. Both must give the same
# bytes back.
#   bench/decrypt_side_by_side.sh --base OTHER_CLI --cli THIS_CLI --text-tool END_TO_END_TEXT [ROUNDS [MIB]]
# The files go to VARNELLE_BENCH_DIR (default /dev/shm, for CPU-bound figures).
set -euo pipefail
base='' cli='' text_tool=''
while [ $# -gt 0 ]; do
  case "$1" in
    --base) base=$2; shift 2 ;;
    --cli) cli=$2; shift 2 ;;
    --text-tool) text_tool=$2; shift 2 ;;
    *) break ;;
  esac
done
rounds=${1:-5}
mib=${2:-256}
dir=$(mktemp -d "${VARNELLE_BENCH_DIR:-/dev/shm}/varnelle-side-by-side.XXXXXX")
trap 'rm -rf "$dir"' EXIT
printf 'Bench!42\n' > "$dir/password"
"$text_tool" $((mib << 20)) "$dir/text.txt"
"$cli" encrypt -q --password-file "$dir/password" -o "$dir/text.enc" "$dir/text.txt"

seconds() {  # CLI OUTPUT: the wall time of one decryption
  local start end
  start=$(date +%s.%N)
  "$1" decrypt -q --password-file "$dir/password" -o "$2" "$dir/text.enc"
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

ratios=()
for round in $(seq 1 "$rounds"); do
  if [ $((round % 2)) -eq 1 ]; then
    other=$(seconds "$base" "$dir/base.dec"); this=$(seconds "$cli" "$dir/this.dec")
  else
    this=$(seconds "$cli" "$dir/this.dec"); other=$(seconds "$base" "$dir/base.dec")
  fi
  cmp -s "$dir/base.dec" "$dir/this.dec" || { echo "the two builds decrypt differently" >&2; exit 1; }
  ratio=$(echo "$this / $other" | bc -l)
  ratios+=("$ratio")
  printf 'round %d: other %.3f s (%.0f MiB/s), this %.3f s (%.0f MiB/s), this/other %.3f\n' "$round" \
    "$other" "$(echo "$mib / $other" | bc -l)" "$this" "$(echo "$mib / $this" | bc -l)" "$ratio"
done
median=$(printf '%s\n' "${ratios[@]}" | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}')
printf 'median this/other over %d rounds: %.3f\n' "$rounds" "$median"
