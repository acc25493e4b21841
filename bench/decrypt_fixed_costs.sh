#!/usr/bin/env bash
# What a small file costs to decrypt beside copying it: generated text files
# of each size (MiB, default 1 and 16) are encrypted once, then each round
# copies the text with dd bs=1M conv=fsync, decrypts it with this build and
# (with --base) another, alternately first, and encrypts it with this build
# (and the other, alternately first: both must give the same cipher bytes);
# with --bound, bench/one_output stores the text's size of the encrypted
# file as varnelle-cli stores an output, with no Varnelle code (what the
# system charges any decryption of that file); prints the medians of each
# time and of the ratios formed within a round. Both builds must give the
# text back.
#   bench/decrypt_fixed_costs.sh --cli THIS_CLI --text-tool END_TO_END_TEXT [--base OTHER_CLI] [--bound ONE_OUTPUT] [ROUNDS [MIB...]]
# The files go to VARNELLE_BENCH_DIR (default build/: the disk, where the
# durable copy is what dd is measured at); KEEP_ROWS=FILE keeps each round's
# times there (dd, decrypt, base decrypt, encrypt, bound, base encrypt, in
# microseconds). The second of two runs side by side is often the slower:
# an even number of rounds puts each build first as often.
set -euo pipefail
cd "$(dirname "$0")/.."
base='' bound='' cli='' text_tool=''
while [ $# -gt 0 ]; do
  case "$1" in
    --base) base=$2; shift 2 ;;
    --bound) bound=$2; shift 2 ;;
    --cli) cli=$2; shift 2 ;;
    --text-tool) text_tool=$2; shift 2 ;;
    *) break ;;
  esac
done
[ -n "$cli" ] && [ -n "$text_tool" ] ||
  { echo "usage: $0 --cli THIS_CLI --text-tool END_TO_END_TEXT [--base OTHER_CLI] [--bound ONE_OUTPUT] [ROUNDS [MIB...]]" >&2; exit 2; }
rounds=${1:-11}
shift || true
sizes=${*:-1 16}
folder=${VARNELLE_BENCH_DIR:-$PWD/build}
mkdir -p "$folder"
dir=$(mktemp -d "$folder/decrypt-fixed-costs.XXXXXX")
trap '[ -n "${KEEP_ROWS:-}" ] && cp "$dir/rows" "$KEEP_ROWS"; rm -rf "$dir"' EXIT
printf 'F1xedC0s\n' >"$dir/password"

microseconds() {  # COMMAND...: its wall time
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}
decrypt() {  # CLI OUTPUT TEXT
  rm -f "$2"
  microseconds "$1" decrypt -q --password-file "$dir/password" -o "$2" "$3.enc"
  cmp -s "$2" "$3.txt" || { echo "decrypt_fixed_costs: $1 did not give the text back" >&2; exit 1; }
}
encrypt() {  # CLI OUTPUT TEXT
  rm -f "$2"
  microseconds "$1" encrypt -q --password-file "$dir/password" -o "$2" "$3.txt"
  cmp -s "$2" "$3.enc" || { echo "decrypt_fixed_costs: $1 did not encrypt the text to the same bytes" >&2; exit 1; }
}
median() { sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

echo "folder: $folder ($(df -T "$folder" | awk 'NR == 2 { print $2 }')), $rounds rounds, medians"
for mib in $sizes; do
  text=$dir/text$mib
  "$text_tool" $((mib << 20)) "$text.txt"
  "$cli" encrypt -q --password-file "$dir/password" -o "$text.enc" "$text.txt"
  : >"$dir/rows"
  for round in $(seq 1 "$rounds"); do
    rm -f "$dir/copy"
    dd_us=$(microseconds dd if="$text.txt" of="$dir/copy" bs=1M conv=fsync status=none)
    base_us=0
    if [ -n "$base" ] && [ $((round % 2)) -eq 0 ]; then base_us=$(decrypt "$base" "$dir/base.dec" "$text"); fi
    this_us=$(decrypt "$cli" "$dir/this.dec" "$text")
    if [ -n "$base" ] && [ $((round % 2)) -eq 1 ]; then base_us=$(decrypt "$base" "$dir/base.dec" "$text"); fi
    bound_us=0
    if [ -n "$bound" ]; then
      rm -f "$dir/bound.out"
      bound_us=$(microseconds "$bound" "$text.enc" "$dir/bound.out" $((mib << 20)))
    fi
    rm -f "$dir/this.enc" "$dir/base.enc"
    base_encrypt_us=0
    if [ -n "$base" ] && [ $((round % 2)) -eq 1 ]; then base_encrypt_us=$(encrypt "$base" "$dir/base.enc" "$text"); fi
    encrypt_us=$(encrypt "$cli" "$dir/this.enc" "$text")
    if [ -n "$base" ] && [ $((round % 2)) -eq 0 ]; then base_encrypt_us=$(encrypt "$base" "$dir/base.enc" "$text"); fi
    echo "$dd_us $this_us $base_us $encrypt_us $bound_us $base_encrypt_us" >>"$dir/rows"
  done
  column() { awk -v c="$1" '{ print $c }' "$dir/rows" | median; }
  ratio() { awk -v a="$1" -v b="$2" '{ print $a / $b }' "$dir/rows" | median; }
  printf '%4d MiB: dd %.1f ms, decrypt %.1f ms, encrypt %.1f ms; decrypt/dd %.2fx, decrypt/encrypt %.2fx' "$mib" \
    "$(echo "$(column 1) / 1000" | bc -l)" "$(echo "$(column 2) / 1000" | bc -l)" "$(echo "$(column 4) / 1000" | bc -l)" \
    "$(ratio 2 1)" "$(ratio 2 4)"
  if [ -n "$base" ]; then
    printf '; base decrypt %.1f ms, base/dd %.2fx, this/base %.2fx' "$(echo "$(column 3) / 1000" | bc -l)" "$(ratio 3 1)" "$(ratio 2 3)"
    printf '; base encrypt %.1f ms, encrypt/dd %.2fx, base encrypt/dd %.2fx, this/base encrypt %.2fx' \
      "$(echo "$(column 6) / 1000" | bc -l)" "$(ratio 4 1)" "$(ratio 6 1)" "$(ratio 4 6)"
  fi
  if [ -n "$bound" ]; then
    printf '; bound %.1f ms, bound/dd %.2fx, decrypt/bound %.2fx' "$(echo "$(column 5) / 1000" | bc -l)" "$(ratio 5 1)" "$(ratio 2 5)"
  fi
  echo
done
