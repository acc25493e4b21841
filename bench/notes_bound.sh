#!/usr/bin/env bash
# A run of NOTES notes of 1 to 4 KiB (default 2000) beside what the file
# system charges for the same outputs with no Varnelle code, in interleaved
# rounds (the order turns each round; the disk synced before each timing):
#   cp        cp -r FOLDER COPY && sync
#   unnamed   bench/note_outputs unnamed: each output unnamed (O_TMPFILE),
#             written, fchmod; per 256, one syncfs, linkat each, the folder
#             forced: varnelle-cli's way, never a partial file under a name
#   named     bench/note_outputs named: open by name, write, close; syncfs
#   this      varnelle-cli encrypt -r / decrypt -r of the folder
#   base...   each --base build the same way
# The cipher notes (the first encryption's outputs) are the inputs of the
# decrypt rounds and copied by the others in those rounds. Prints the
# median over the rounds of each time over cp's in the same round.
#   bench/notes_bound.sh --cli CLI --note-outputs NOTE_OUTPUTS --text-tool END_TO_END_TEXT
#                        [--base CLI]... [ROUNDS]
# The files go to VARNELLE_BENCH_DIR (default build/, a folder on disk).
set -euo pipefail
cd "$(dirname "$0")/.."
cli='' note_outputs='' text_tool='' bases=()
while [ $# -gt 0 ]; do
  case "$1" in
    --cli) cli=$2; shift 2 ;;
    --note-outputs) note_outputs=$2; shift 2 ;;
    --text-tool) text_tool=$2; shift 2 ;;
    --base) bases+=("$2"); shift 2 ;;
    *) break ;;
  esac
done
rounds=${1:-9}
notes=${NOTES:-2000}
[ -n "$cli" ] && [ -n "$note_outputs" ] && [ -n "$text_tool" ] || {
  echo "usage: $0 --cli CLI --note-outputs NOTE_OUTPUTS --text-tool END_TO_END_TEXT [--base CLI]... [ROUNDS]" >&2
  exit 2
}
folder=${VARNELLE_BENCH_DIR:-$PWD/build}
mkdir -p "$folder"
work=$(mktemp -d "$folder/notes-bound.XXXXXX")
trap 'rm -rf "$work"' EXIT
printf 'N0tesB0u\n' >"$work/password"

mkdir -p "$work/notes"
"$text_tool" $((notes * 3200)) "$work/notes.txt"
awk -v dir="$work/notes" -v count="$notes" 'BEGIN { srand(7); n = 0; want = 1024 + int(rand() * 3072); size = 0 }
  n < count {
    name = sprintf("%s/note%05d.txt", dir, n)
    printf "%s\n", $0 >name; size += length($0) + 1
    if (size >= want) { close(name); n++; size = 0; want = 1024 + int(rand() * 3072) }
  }' "$work/notes.txt"
rm -f "$work/notes.txt"
"$cli" encrypt -q -r --password-file "$work/password" "$work/notes"
mkdir -p "$work/cipher"
mv "$work"/notes/*.enc "$work/cipher/"

tools="cp unnamed named this"
for i in "${!bases[@]}"; do tools="$tools base$i"; done
cli_of() { if [ "$1" = this ]; then echo "$cli"; else echo "${bases[${1#base}]}"; fi; }

results=$work/results
: >"$results"
clean() { rm -rf "$work/copy" "$work"/notes/*.copy "$work"/notes/*.enc "$work"/cipher/*.copy "$work"/cipher/*.dec; }
# TOOL WAY ROUND: appends "tool way round microseconds".
timed() {
  local tool=$1 way=$2 round=$3 input=$work/notes
  [ "$way" = decrypt ] && input=$work/cipher
  local command
  case "$tool" in
    cp) command=(sh -c 'cp -r "$1" "$2" && sync' sh "$input" "$work/copy") ;;
    unnamed|named) command=("$note_outputs" "$tool" "$input") ;;
    *) command=("$(cli_of "$tool")" "$way" -q -r --password-file "$work/password" "$input") ;;
  esac
  clean
  sync
  local start end
  start=$(date +%s%N)
  "${command[@]}" >/dev/null || { echo "notes_bound: $tool $way failed" >&2; exit 1; }
  end=$(date +%s%N)
  echo "$tool $way $round $(( (end - start) / 1000 ))" >>"$results"
}

echo "folder: $folder ($(df -T "$folder" | awk 'NR == 2 { print $2 }')), $(nproc) CPUs; $notes notes, $rounds rounds"
echo "this: $cli${bases[*]:+; bases: ${bases[*]}}"
read -r -a order <<<"$tools"
for round in $(seq 1 "$rounds"); do
  for way in encrypt decrypt; do
    for tool in "${order[@]}"; do timed "$tool" "$way" "$round"; done
  done
  order=("${order[@]:1}" "${order[0]}")
done
clean

awk -v rounds="$rounds" -v tool_list="$tools" '
  function median(list, n,    i, j, t, a) {
    for (i = 1; i <= n; i++) a[i] = list[i]
    for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  { t[$1, $2, $3] = $4 / 1e3 }
  END {
    n = split(tool_list, tool, " ")
    printf "%-8s %-8s %9s %8s  %s\n", "way", "tool", "ms", "of cp", "each round of cp"
    for (w = 1; w <= 2; w++) for (k = 1; k <= n; k++) {
      way = w == 1 ? "encrypt" : "decrypt"
      line = ""
      for (r = 1; r <= rounds; r++) {
        ms[r] = t[tool[k], way, r]; ratio[r] = ms[r] / t["cp", way, r]
        line = line sprintf(" %.2f", ratio[r])
      }
      printf "%-8s %-8s %9.1f %7.2fx %s\n", way, tool[k], median(ms, rounds), median(ratio, rounds), line
    }
  }' "$results"
