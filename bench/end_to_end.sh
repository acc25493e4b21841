#!/usr/bin/env bash
# End to end, as a table of goals: each goal a ratio formed within one
# round (varnelle-cli's time over the tool it is held to, run just before
# or after it), with the median of the rounds, and the same for an older
# varnelle-cli (--baseline) measured in the same rounds beside it:
#
#   - a 4 KiB note and a MIB file encrypted with another program's data
#     unflushed, over dd conv=fsync (bench/busy_disk.sh; goals 3x, 1.5x);
#   - decryption of MIB of 60-100-character lines over dd bs=1M conv=fsync
#     (goal 1.0x) and over the encryption of the same text (1.3x);
#   - 8- and 1-character lines against long lines on 1, 2, 4 and all cores
#     (bench/end_to_end_lines.sh, with its own table; goals 60 %, 30 %);
#   - four MIB files in one call over four processes side by side, both
#     ways, each twice a round in turn (goal 1.2x);
#   - NOTES notes of 1 to 4 KiB in one call over cp -r + sync, both ways
#     (goal 1.2x), and the system calls that look up a path, per note
#     (strace, where it is installed; goal 6);
#   - 1 MiB and 16 MiB files over dd conv=fsync, both ways (goal 1.5x);
#   - the peak resident memory of every varnelle-cli run (goal: under 64 MiB).
#
#   bench/end_to_end.sh [--cli PATH --text-tool PATH] [--baseline PATH] [--quick] [ROUNDS [MIB]]
#   cmake --build <dir> --target bench_end_to_end
#
# ROUNDS defaults to 5, MIB to 256, NOTES (environment) to 2000, OTHER_MIB
# (the other program's unflushed data) to 1024, FOUR_PAUSE (the pause
# before each run of four files, outside the timing) to 4 seconds. --quick
# is 2 rounds of 16 MiB, 200 notes and 128 MiB unflushed: a check in a few
# minutes, not figures. Without --cli the release build is made first. Every run starts
# with its output removed and the disk synced, outside the timing. The
# files are made under build/ (one file system for all) and removed after.
# Run on a real disk, not tmpfs.
set -euo pipefail
cd "$(dirname "$0")/.."

cli=""
text_tool=""
baseline=""
quick=""
while [ $# -gt 0 ]; do
  case $1 in
    --cli) cli=$2; shift 2 ;;
    --text-tool) text_tool=$2; shift 2 ;;
    --baseline) baseline=$2; shift 2 ;;
    --quick) quick=1; shift ;;
    *) break ;;
  esac
done
four_pause=${FOUR_PAUSE:-4}
if [ -n "$quick" ]; then
  rounds=${1:-2}; mib=${2:-16}; notes=${NOTES:-200}; other_mib=${OTHER_MIB:-128}
else
  rounds=${1:-5}; mib=${2:-256}; notes=${NOTES:-2000}; other_mib=${OTHER_MIB:-1024}
fi
if [ -z "$cli" ] || [ -z "$text_tool" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target varnelle-cli end_to_end_text >/dev/null
  cli=build/release/app/cli/varnelle-cli
  text_tool=build/release/bench/end_to_end_text
fi
command -v /usr/bin/time >/dev/null || { echo "end_to_end: needs /usr/bin/time (Debian package 'time')" >&2; exit 2; }

mkdir -p build
work=$(mktemp -d "$PWD/build/end-to-end.XXXXXX")
trap 'rm -rf "$work"' EXIT
printf 'B3nchm4k\n' >"$work/password"
password=$work/password

# The tools of each round: varnelle-cli, and the baseline when given.
tools="new"
[ -n "$baseline" ] && tools="new old"
tool_path() { if [ "$1" = new ]; then echo "$cli"; else echo "$baseline"; fi; }

# Times one command; appends "name round microseconds peak_kib".
results=$work/results
: >"$results"
timed() {
  local name=$1 round=$2
  shift 2
  sync
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$work/usage" "$@" >/dev/null || { echo "end_to_end: $name failed" >&2; exit 1; }
  end=$(date +%s%N)
  echo "$name $round $(( (end - start) / 1000 )) $(tail -n 1 "$work/usage")" >>"$results"
}
# Four processes side by side, timed together; the peak is the largest one's.
four_processes() {
  local name=$1 round=$2 mode=$3 ending=$4 exe=$5
  sync
  local start end
  start=$(date +%s%N)
  for i in 1 2 3 4; do
    /usr/bin/time -f '%M' -o "$work/usage$i" "$exe" "$mode" -q --password-file "$password" "$work/four$i.$ending" &
  done
  wait
  end=$(date +%s%N)
  echo "$name $round $(( (end - start) / 1000 )) $(cat "$work"/usage? | sort -n | tail -n 1)" >>"$results"
}

# The files.
"$text_tool" $((mib << 20)) "$work/text.txt"
for i in 1 2 3 4; do cp "$work/text.txt" "$work/four$i.txt"; done
for size in 1 16; do "$text_tool" $((size << 20)) "$work/mib$size.txt"; done
mkdir -p "$work/notes"
"$text_tool" $((notes * 3200)) "$work/notes.txt"
awk -v dir="$work/notes" -v count="$notes" 'BEGIN { srand(7); n = 0; want = 1024 + int(rand() * 3072); size = 0 }
  n < count {
    name = sprintf("%s/note%05d.txt", dir, n)
    printf "%s\n", $0 >name; size += length($0) + 1
    if (size >= want) { close(name); n++; size = 0; want = 1024 + int(rand() * 3072) }
  }' "$work/notes.txt"
rm -f "$work/notes.txt"
# The inputs of decryption, and the bytes every later run must repeat.
"$cli" encrypt -q --password-file "$password" "$work/text.txt" "$work"/four?.txt "$work"/mib*.txt
"$cli" encrypt -q -r --password-file "$password" "$work/notes"
"$cli" decrypt -q --password-file "$password" "$work/text.enc"
cmp -s "$work/text.txt" "$work/text.dec" || { echo "end_to_end: decryption did not give the text back" >&2; exit 1; }
cp "$work/text.enc" "$work/first.enc"
mkdir -p "$work/cipher-notes"
mv "$work"/notes/*.enc "$work/cipher-notes/"

echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) CPUs, $(uname -sr)"
echo "disk: $(df -h --output=source,fstype,size "$work" | tail -n 1)"
echo "varnelle-cli: $cli${baseline:+; baseline: $baseline}"
echo "text: $mib MiB of 60-100-character lines; $notes notes of 1 to 4 KiB; $rounds rounds"

for round in $(seq 1 "$rounds"); do
  # Each build goes first in every other round, so that neither always
  # meets what the round before left (dirty pages, pages still to be
  # zeroed: a shared VM's kernel zeroing fresh page-cache pages made the
  # first build's large decryptions 2-10x slower in some rounds).
  order=$tools
  [ $((round % 2)) -eq 0 ] && order=$(echo "$tools" | awk '{ for (i = NF; i > 0; i--) printf "%s%s", $i, (i > 1 ? " " : "") }')
  for tool in $order; do
    exe=$(tool_path "$tool")
    rm -f "$work/text.enc"
    timed "$tool-encrypt" "$round" "$exe" encrypt -q --password-file "$password" "$work/text.txt"
    cmp -s "$work/text.enc" "$work/first.enc" || { echo "end_to_end: $tool encrypted differently" >&2; exit 1; }
    rm -f "$work/text.dec"
    timed "$tool-decrypt" "$round" "$exe" decrypt -q --password-file "$password" "$work/text.enc"
    cmp -s "$work/text.txt" "$work/text.dec" || { echo "end_to_end: $tool decrypted differently" >&2; exit 1; }
    for size in 1 16; do
      rm -f "$work/mib$size.enc"
      timed "$tool-encrypt-$size" "$round" "$exe" encrypt -q --password-file "$password" "$work/mib$size.txt"
      rm -f "$work/mib$size.dec"
      timed "$tool-decrypt-$size" "$round" "$exe" decrypt -q --password-file "$password" "$work/mib$size.enc"
    done
    for mode in encrypt decrypt; do
      from=txt; to=enc
      [ $mode = decrypt ] && { from=enc; to=dec; }
      # Each way runs twice a round, in the order one, apart, apart, one
      # (the other way about in even rounds), and the round's ratio is that
      # of the geometric means: a run right after another meets the pages
      # that one's outputs left, the first after the pause does not (fresh
      # pages cost this VM's kernel up to seconds to zero in some runs,
      # whoever writes them: bench/fresh_pages.sh), so one run of each in
      # turn made the ratio as much as 1.8x or 0.5x by who went first.
      ways="one apart apart one"
      [ $((round % 2)) -eq 0 ] && ways="apart one one apart"
      for way in $ways; do
        rm -f "$work"/four?.$to
        # A pause after the removal, outside the timing: right after 1 GiB
        # is freed, the next GiB written paid the zeroing in some runs and
        # never after a pause of 4 s (FOUR_PAUSE seconds; 0 for none).
        sleep "$four_pause"
        if [ "$way" = one ]; then
          timed "$tool-four-$mode" "$round" "$exe" $mode -q --password-file "$password" "$work"/four?.$from
        else
          four_processes "$tool-four-apart-$mode" "$round" $mode $from "$exe"
        fi
      done
      rm -f "$work"/four?.dec  # the .enc ones are the next mode's inputs
    done
    rm -f "$work"/notes/*.enc
    timed "$tool-notes-encrypt" "$round" "$exe" encrypt -q -r --password-file "$password" "$work/notes"
    [ "$(ls "$work/notes" | grep -c '\.enc$')" -eq "$notes" ] || { echo "end_to_end: $tool missed notes" >&2; exit 1; }
    rm -f "$work"/notes/*.enc "$work"/cipher-notes/*.dec
    timed "$tool-notes-decrypt" "$round" "$exe" decrypt -q -r --password-file "$password" "$work/cipher-notes"
    rm -f "$work"/cipher-notes/*.dec
  done
  rm -f "$work/dd.out"
  timed dd "$round" dd if="$work/text.txt" of="$work/dd.out" bs=1M conv=fsync status=none
  for size in 1 16; do
    rm -f "$work/dd.out"
    timed "dd-$size" "$round" dd if="$work/mib$size.txt" of="$work/dd.out" bs=1M conv=fsync status=none
  done
  rm -rf "$work/copy"
  timed cp-notes "$round" sh -c 'cp -r "$1" "$2" && sync' sh "$work/notes" "$work/copy"
  rm -rf "$work/copy"
  timed cp-cipher-notes "$round" sh -c 'cp -r "$1" "$2" && sync' sh "$work/cipher-notes" "$work/copy"
  rm -rf "$work/copy" "$work/dd.out"
done

# Path look-ups per note: the system calls that name a path (an fstat,
# AT_EMPTY_PATH with no other path, names none; a link of an open file
# names its new one), over the run of all notes, less the program's own
# start (a run over an empty folder).
lookups() {
  local exe=$1 mode=$2 folder=$3
  command -v strace >/dev/null || { echo "-"; return; }
  mkdir -p "$work/empty"
  # A file for each thread: no call is cut in two by another's.
  count() {
    rm -rf "$work/strace" && mkdir "$work/strace"
    strace -ff -e trace=%file -o "$work/strace/calls" "$exe" $mode -q -r --password-file "$password" "$1" \
      >/dev/null 2>&1 || true
    cat "$work"/strace/calls.* | grep -v -E '^[a-z0-9_]*\([0-9]+, "", [^"]*AT_EMPTY_PATH' | grep -c '^[a-z0-9_]*('
  }
  local all none
  all=$(count "$folder")
  none=$(count "$work/empty")
  awk -v a="$all" -v n="$none" -v c="$notes" 'BEGIN { printf "%.1f", (a - n) / c }'
}
for tool in $tools; do
  exe=$(tool_path "$tool")
  rm -f "$work"/notes/*.enc
  echo "$tool encrypt $(lookups "$exe" encrypt "$work/notes")" >>"$work/lookups"
  rm -f "$work"/cipher-notes/*.dec
  echo "$tool decrypt $(lookups "$exe" decrypt "$work/cipher-notes")" >>"$work/lookups"
  rm -f "$work"/notes/*.enc "$work"/cipher-notes/*.dec
done

echo
echo "goals: the median over $rounds rounds of the ratio formed in each round (the rounds' ratios after it)"
awk -v rounds="$rounds" -v tools="$tools" -v lookups="$work/lookups" '
  function median(list, n,    i, j, t, a) {
    for (i = 1; i <= n; i++) a[i] = list[i]
    for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  # One row: the ratio of a over b for each tool ("-" in a name: the tool
  # goes in front of it), its median and the rounds.
  function row(label, a, b, goal,    t, r, x, line, name_a, name_b) {
    line = sprintf("%-44s %8s", label, goal)
    for (t = 1; t <= tool_count; t++) {
      name_a = a ~ /^-/ ? tool[t] a : a
      name_b = b ~ /^-/ ? tool[t] b : b
      for (r = 1; r <= rounds; r++) x[r] = s[name_a, r] / s[name_b, r]
      rounds_text = ""
      for (r = 1; r <= rounds; r++) rounds_text = rounds_text sprintf("%s%.2f", r > 1 ? " " : "", x[r])
      line = line sprintf("  %6.2fx (%s)", median(x, rounds), rounds_text)
    }
    print line
  }
  # A name timed more than once in a round (the four files) counts as the
  # geometric mean of its times.
  {
    logs[$1, $2] += log($3); times[$1, $2]++; s[$1, $2] = exp(logs[$1, $2] / times[$1, $2])
    if ($1 !~ /^(dd|cp)/ && $4 > peak[substr($1, 1, 3)]) peak[substr($1, 1, 3)] = $4
  }
  END {
    tool_count = split(tools, tool, " ")
    header = sprintf("%-44s %8s", "goal", "target")
    for (t = 1; t <= tool_count; t++) header = header sprintf("  %-24s", tool[t] == "new" ? "varnelle-cli" : "baseline")
    print header
    row("decrypt 60-100-char lines / dd conv=fsync", "-decrypt", "dd", "1.00x")
    row("decrypt / encrypt of the same text", "-decrypt", "-encrypt", "1.30x")
    row("encrypt four files in one call / 4 processes", "-four-encrypt", "-four-apart-encrypt", "1.20x")
    row("decrypt four files in one call / 4 processes", "-four-decrypt", "-four-apart-decrypt", "1.20x")
    row("encrypt the notes in one call / cp -r + sync", "-notes-encrypt", "cp-notes", "1.20x")
    row("decrypt the notes in one call / cp -r + sync", "-notes-decrypt", "cp-cipher-notes", "1.20x")
    row("encrypt 1 MiB / dd conv=fsync", "-encrypt-1", "dd-1", "1.50x")
    row("decrypt 1 MiB / dd conv=fsync", "-decrypt-1", "dd-1", "1.50x")
    row("encrypt 16 MiB / dd conv=fsync", "-encrypt-16", "dd-16", "1.50x")
    row("decrypt 16 MiB / dd conv=fsync", "-decrypt-16", "dd-16", "1.50x")
    while ((getline line < lookups) > 0) {
      split(line, f, " ")
      look[f[1], f[2]] = f[3]
    }
    for (m = 1; m <= 2; m++) {
      mode = m == 1 ? "encrypt" : "decrypt"
      line = sprintf("%-44s %8s", "path look-ups a note, " mode, "6")
      for (t = 1; t <= tool_count; t++) line = line sprintf("  %-24s", look[tool[t], mode])
      print line
    }
    line = sprintf("%-44s %8s", "peak resident memory of any run, MiB", "< 64")
    for (t = 1; t <= tool_count; t++) line = line sprintf("  %-24.1f", peak[tool[t]] / 1024)
    print line
  }' "$results"

# The goals with a table of their own.
echo
base_args=()
[ -n "$baseline" ] && base_args=(--baseline "$baseline")
OTHER_MIB=$other_mib bench/busy_disk.sh --cli "$cli" --text-tool "$text_tool" "${base_args[@]}" "$rounds" "$mib"
echo
echo "short lines against long ones (goals: 8 characters at 60 %, 1 character at 30 % of long lines' speed)"
bench/end_to_end_lines.sh --cli "$cli" --text-tool "$text_tool" "$rounds" "$((mib < 64 ? mib : 64))"
if [ -n "$baseline" ]; then
  echo
  echo "the same, baseline:"
  bench/end_to_end_lines.sh --cli "$baseline" --text-tool "$text_tool" "$rounds" "$((mib < 64 ? mib : 64))"
fi
