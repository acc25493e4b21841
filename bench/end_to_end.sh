#!/usr/bin/env bash
# End to end: varnelle-cli encrypt and decrypt (on every core;
# VARNELLE_THREADS=1 for one) of a generated text file (lines of 60 to 100
# characters ended by CR LF) against
# `openssl enc -des-ecb -nopad` and `cp` on the same file, in interleaved
# rounds. Prints each run, then the medians of wall time, throughput, CPU
# time and peak resident memory, and the ratios formed within each round
# with their medians.
#
#   bench/end_to_end.sh [--cli PATH --text-tool PATH] [ROUNDS [MIB]]
#   cmake --build <dir> --target bench_end_to_end
#
# ROUNDS defaults to 5, MIB (the size of the text file) to 256. Without
# --cli the release build is made first. Throughput is MiB of the text file
# per second for every tool (decryption reads the larger encrypted file), so
# a ratio is openssl's time over varnelle's in the same round. Every run
# starts with its output removed and the disk synced, outside the timing.
# varnelle-cli forces its output to disk before it ends, openssl and cp
# leave theirs to the system; `cp+sync` (cp, then the copy forced to disk)
# shows what that costs here: no tool that keeps its output safe can end
# sooner. The files are made in a temporary folder under build/ (one
# filesystem for all) and removed after.
#
# Durable rows: `dd bs=1M conv=fsync` of the text file, the plainest copy
# that is on the disk when it ends, with varnelle's times over it in each
# round (goal: 1.00 or less); and a folder of NOTES (default 2000) notes of
# 1 to 4 KiB encrypted in one `varnelle-cli encrypt -r` call against
# `cp -r` then `sync` (goal: within 2x). Run on a real disk, not tmpfs.
set -euo pipefail
cd "$(dirname "$0")/.."

cli=""
text_tool=""
while [ $# -gt 0 ]; do
  case $1 in
    --cli) cli=$2; shift 2 ;;
    --text-tool) text_tool=$2; shift 2 ;;
    *) break ;;
  esac
done
rounds=${1:-5}
mib=${2:-256}
notes=${NOTES:-2000}

if [ -z "$cli" ] || [ -z "$text_tool" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target varnelle-cli end_to_end_text >/dev/null
  cli=build/release/app/cli/varnelle-cli
  text_tool=build/release/bench/end_to_end_text
fi
for tool in /usr/bin/time openssl; do
  command -v "$tool" >/dev/null ||
    { echo "end_to_end: needs $tool (Debian packages 'time', 'openssl')" >&2; exit 2; }
done

mkdir -p build
work=$(mktemp -d "$PWD/build/end-to-end.XXXXXX")
trap 'rm -rf "$work"' EXIT
printf 'B3nchm4k\n' >"$work/password"
key=42336e63686d346b  # the same 8 bytes, in hex, for openssl

"$text_tool" $((mib << 20)) "$work/text.txt"
text_bytes=$(stat -c %s "$work/text.txt")
lines=$(tr -cd '\n' <"$work/text.txt" | wc -c)

# Runs one tool; appends "name round seconds peak_kib cpu_seconds".
results=$work/results
: >"$results"
run() {
  local name=$1 round=$2 output=$3
  shift 3
  rm -f "$output"
  sync
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f '%M %U %S' -o "$work/usage" "$@" ||
    { echo "end_to_end: $name failed" >&2; exit 1; }
  end=$(date +%s%N)
  echo "$name $round $(( (end - start) / 1000 )) $(tail -n 1 "$work/usage" | awk '{ print $1, $2 + $3 }')" >>"$results"
}

# The durable copies a safe tool cannot beat: dd forcing the big file, and
# the folder of notes copied then synced, each round beside varnelle's.
make_notes() {
  mkdir -p "$work/notes"
  "$text_tool" $((notes * 3200)) "$work/notes.txt"
  # Whole lines into notes of 1 to 4 KiB each.
  awk -v dir="$work/notes" -v count="$notes" 'BEGIN { srand(7); n = 0; want = 1024 + int(rand() * 3072); size = 0 }
    n < count {
      name = sprintf("%s/note%05d.txt", dir, n)
      printf "%s\n", $0 >name; size += length($0) + 1
      if (size >= want) { close(name); n++; size = 0; want = 1024 + int(rand() * 3072) }
    }' "$work/notes.txt"
  rm -f "$work/notes.txt"
}
durable_rounds() {
  local round=$1
  run dd+fsync "$round" "$work/dd.out" \
    dd if="$work/text.txt" of="$work/dd.out" bs=1M conv=fsync status=none
  rm -f "$work/dd.out"
  rm -f "$work/notes"/*.enc
  run notes-encrypt "$round" "$work/notes/none" \
    "$cli" encrypt -q -r --password-file "$work/password" "$work/notes"
  [ "$(ls "$work/notes" | grep -c '\.enc$')" -eq "$notes" ] ||
    { echo "end_to_end: round $round did not encrypt every note" >&2; exit 1; }
  rm -rf "$work/notes-copy"
  run cp-r+sync "$round" "$work/notes-copy/none" \
    sh -c 'cp -r "$1" "$2" && sync' sh "$work/notes" "$work/notes-copy"
  rm -rf "$work/notes-copy"
}
make_notes

# The first encryption and decryption are checked; later ones must repeat
# them byte for byte.
"$cli" encrypt -q --password-file "$work/password" "$work/text.txt"
"$cli" decrypt -q --password-file "$work/password" "$work/text.enc"
cmp -s "$work/text.txt" "$work/text.dec" ||
  { echo "end_to_end: decryption did not give the text back" >&2; exit 1; }
cp "$work/text.enc" "$work/first.enc"
cipher_bytes=$(stat -c %s "$work/text.enc")

echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) CPUs, $(uname -sr)"
echo "text: $((text_bytes >> 20)) MiB, $lines lines of 60 to 100 characters; encrypted: $(awk -v b="$cipher_bytes" 'BEGIN { printf "%.1f", b / 1048576 }') MiB"
echo "varnelle-cli: $cli"
echo "openssl: $(openssl version)"
echo "disk: $(df -h --output=source,fstype,size "$work" | tail -n 1) (notes: $notes of 1 to 4 KiB)"
echo
for round in $(seq 1 "$rounds"); do
  run encrypt "$round" "$work/text.enc" \
    "$cli" encrypt -q --password-file "$work/password" "$work/text.txt"
  cmp -s "$work/text.enc" "$work/first.enc" ||
    { echo "end_to_end: round $round encrypted differently" >&2; exit 1; }
  run decrypt "$round" "$work/text.dec" \
    "$cli" decrypt -q --password-file "$work/password" "$work/text.enc"
  cmp -s "$work/text.txt" "$work/text.dec" ||
    { echo "end_to_end: round $round decrypted differently" >&2; exit 1; }
  run openssl "$round" "$work/openssl.out" \
    openssl enc -des-ecb -nopad -provider legacy -provider default -K "$key" \
    -in "$work/text.txt" -out "$work/openssl.out"
  run cp "$round" "$work/copy.txt" cp "$work/text.txt" "$work/copy.txt"
  run cp+sync "$round" "$work/copy.txt" \
    sh -c 'cp "$1" "$2" && sync "$2"' sh "$work/text.txt" "$work/copy.txt"
  durable_rounds "$round"
  rm -f "$work/openssl.out" "$work/copy.txt"
done

awk -v bytes="$text_bytes" -v rounds="$rounds" '
  function median(list, n,    i, j, t, a) {
    for (i = 1; i <= n; i++) a[i] = list[i]
    for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  { s[$1, $2] = $3 / 1e6; kib[$1, $2] = $4; cpu[$1, $2] = $5 }
  END {
    tool_count = split("encrypt decrypt openssl cp cp+sync", tools, " ")
    mib = bytes / 1048576
    print "wall seconds of each run (peak resident MiB); ratios to openssl in the same round"
    printf "%-6s", "round"
    for (t = 1; t <= tool_count; t++) printf " %15s", tools[t]
    printf " %9s %9s\n", "encrypt", "decrypt"
    for (r = 1; r <= rounds; r++) {
      printf "%-6d", r
      for (t = 1; t <= tool_count; t++) printf " %7.3f (%5.1f)", s[tools[t], r], kib[tools[t], r] / 1024
      ex[r] = s["openssl", r] / s["encrypt", r]
      dx[r] = s["openssl", r] / s["decrypt", r]
      ecx[r] = cpu["openssl", r] / cpu["encrypt", r]
      dcx[r] = cpu["openssl", r] / cpu["decrypt", r]
      printf " %8.2fx %8.2fx\n", ex[r], dx[r]
    }
    printf "\n%-10s %10s %12s %10s %14s %13s\n", "median", "wall s", "MiB/s", "CPU s", "peak RSS MiB", "max RSS MiB"
    for (t = 1; t <= tool_count; t++) {
      max = 0
      for (r = 1; r <= rounds; r++) {
        w[r] = s[tools[t], r]; c[r] = cpu[tools[t], r]; m[r] = kib[tools[t], r] / 1024
        if (m[r] > max) max = m[r]
      }
      wall = median(w, rounds)
      printf "%-10s %10.3f %12.1f %10.2f %14.1f %13.1f\n", tools[t], wall, mib / wall, median(c, rounds), median(m, rounds), max
    }
    printf "\nsame-round ratios to openssl, median of %d rounds (targets: encrypt 5x, decrypt 4x; aim 8x)\n", rounds
    printf "  wall time: encrypt %.2fx, decrypt %.2fx\n", median(ex, rounds), median(dx, rounds)
    printf "  CPU time:  encrypt %.2fx, decrypt %.2fx\n", median(ecx, rounds), median(dcx, rounds)
  }' "$results"

# The durable rows: each tool's median, and varnelle's time over the durable
# copy's in the same round.
awk -v rounds="$rounds" '
  function median(list, n,    i, j, t, a) {
    for (i = 1; i <= n; i++) a[i] = list[i]
    for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  { s[$1, $2] = $3 / 1e6 }
  END {
    printf "\ndurable copies: wall seconds, and varnelle over them in the same round\n"
    printf "%-6s %9s %9s %9s %9s %9s %9s %9s %9s\n", "round", "encrypt", "decrypt", "dd+fsync", "enc/dd", "dec/dd", "notes", "cp-r+sync", "notes/cp"
    for (r = 1; r <= rounds; r++) {
      e[r] = s["encrypt", r] / s["dd+fsync", r]; d[r] = s["decrypt", r] / s["dd+fsync", r]
      n[r] = s["notes-encrypt", r] / s["cp-r+sync", r]
      en[r] = s["encrypt", r]; de[r] = s["decrypt", r]; dd[r] = s["dd+fsync", r]; no[r] = s["notes-encrypt", r]; cp[r] = s["cp-r+sync", r]
      printf "%-6d %9.3f %9.3f %9.3f %8.2fx %8.2fx %9.3f %9.3f %8.2fx\n", r, en[r], de[r], dd[r], e[r], d[r], no[r], cp[r], n[r]
    }
    printf "%-6s %9.3f %9.3f %9.3f %8.2fx %8.2fx %9.3f %9.3f %8.2fx\n", "median", median(en, rounds), median(de, rounds), median(dd, rounds), median(e, rounds), median(d, rounds), median(no, rounds), median(cp, rounds), median(n, rounds)
    printf "goals: encrypt and decrypt over dd+fsync at most 1.00x; notes over cp -r + sync at most 2.00x\n"
  }' "$results"
