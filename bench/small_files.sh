#!/usr/bin/env bash
# Files of 1 and 16 MiB (lines of 60 to 100 characters), where a file's
# fixed costs show: varnelle-cli encrypt and decrypt each, beside
# dd bs=1M conv=fsync of the same text, in interleaved rounds; with --base
# (one or more) other builds in the same rounds, the order turning each
# round. Prints the medians of each time over dd's in the same round
# (target: within 1.5x), and of each build's over this one's.
#   bench/small_files.sh --cli THIS_CLI --text-tool END_TO_END_TEXT [--base OTHER_CLI]... [ROUNDS]
# The files go to VARNELLE_BENCH_DIR (default build/, a folder on disk).
set -euo pipefail
cd "$(dirname "$0")/.."
cli='' text_tool='' bases=()
while [ $# -gt 0 ]; do
  case "$1" in
    --cli) cli=$2; shift 2 ;;
    --text-tool) text_tool=$2; shift 2 ;;
    --base) bases+=("$2"); shift 2 ;;
    *) break ;;
  esac
done
rounds=${1:-11}
[ -n "$cli" ] && [ -n "$text_tool" ] ||
  { echo "usage: $0 --cli THIS_CLI --text-tool END_TO_END_TEXT [--base OTHER_CLI]... [ROUNDS]" >&2; exit 2; }
folder=${VARNELLE_BENCH_DIR:-$PWD/build}
mkdir -p "$folder"
work=$(mktemp -d "$folder/small-files.XXXXXX")
trap 'rm -rf "$work"' EXIT
printf 'Sm4llF1l\n' >"$work/password"
sizes="1 16"
for mib in $sizes; do
  "$text_tool" $((mib << 20)) "$work/$mib.txt"
  "$cli" encrypt -q --password-file "$work/password" -o "$work/$mib.first.enc" "$work/$mib.txt"
done

results=$work/results
: >"$results"
# WHO MIB WAY ROUND COMMAND...: appends "who mib way round microseconds".
run() {
  local who=$1 mib=$2 way=$3 round=$4
  shift 4
  rm -f "$work/out"
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null || { echo "small_files: $who $way of $mib MiB failed" >&2; exit 1; }
  end=$(date +%s%N)
  echo "$who $mib $way $round $(( (end - start) / 1000 ))" >>"$results"
}
both_ways() {
  local who=$1 tool=$2 mib=$3 round=$4
  run "$who" "$mib" encrypt "$round" "$tool" encrypt -q --password-file "$work/password" -o "$work/out" "$work/$mib.txt"
  cmp -s "$work/out" "$work/$mib.first.enc" || { echo "small_files: $who encrypted $mib MiB differently" >&2; exit 1; }
  run "$who" "$mib" decrypt "$round" "$tool" decrypt -q --password-file "$work/password" -o "$work/out" "$work/$mib.first.enc"
  cmp -s "$work/out" "$work/$mib.txt" || { echo "small_files: $who decrypted $mib MiB differently" >&2; exit 1; }
}

echo "folder: $folder ($(df -T "$folder" | awk 'NR == 2 { print $2 }')), $(nproc) CPUs"
echo "varnelle-cli: $cli${bases[*]:+; bases: ${bases[*]}}"
builds="this"
for i in "${!bases[@]}"; do builds="$builds base$i"; done
cli_of() { if [ "$1" = this ]; then echo "$cli"; else echo "${bases[${1#base}]}"; fi; }
read -r -a order <<<"$builds"
for round in $(seq 1 "$rounds"); do
  for mib in $sizes; do
    run dd "$mib" copy "$round" dd if="$work/$mib.txt" of="$work/out" bs=1M conv=fsync status=none
    for who in "${order[@]}"; do both_ways "$who" "$(cli_of "$who")" "$mib" "$round"; done
  done
  order=("${order[@]:1}" "${order[0]}")
done

awk -v rounds="$rounds" -v size_list="$sizes" -v build_list="$builds" '
  function median(list, n,    i, j, t, a) {
    for (i = 1; i <= n; i++) a[i] = list[i]
    for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  { s[$1, $2, $3, $4] = $5 / 1e3 }
  END {
    size_count = split(size_list, sizes, " ")
    build_count = split(build_list, build, " ")
    printf "%5s %-8s %-5s %9s %9s %8s %8s\n", "MiB", "", "build", "ms", "dd ms", "of dd", "of this"
    for (z = 1; z <= size_count; z++) for (w = 1; w <= 2; w++) for (b = 1; b <= build_count; b++) {
      mib = sizes[z]; way = w == 1 ? "encrypt" : "decrypt"; who = build[b]
      for (r = 1; r <= rounds; r++) {
        t[r] = s[who, mib, way, r]; d[r] = s["dd", mib, "copy", r]
        of[r] = t[r] / d[r]; vs[r] = t[r] / s["this", mib, way, r]
      }
      printf "%5d %-8s %-5s %9.1f %9.1f %7.2fx %7.2fx\n", mib, way, who, median(t, rounds), median(d, rounds),
        median(of, rounds), median(vs, rounds)
    }
    printf "\nmedians of %d rounds; of dd: the time over that of dd bs=1M conv=fsync of the same text in the same round\n", rounds
  }' "$results"
