#!/usr/bin/env bash
# End to end, by line length and by cores: varnelle-cli encrypt and decrypt
# of generated text files of lines of 60 to 100 characters, of 8 and of 1
# character (each ended by CR LF), each run on 1, 2, 4 and all cores (the
# process held to that many CPUs with taskset, VARNELLE_THREADS set to the
# same number), in interleaved rounds. Prints the medians of wall time,
# throughput and peak resident memory, and two ratios formed within each
# round, with their medians: the speed-up over one core, and the speed of
# the short lines over that of the 60-100-character lines on as many cores.
# Each round also copies the long-line text with dd bs=1M conv=fsync, and
# shows each time over that copy's in the same round. With --base OTHER_CLI
# another build runs the same commands in the same rounds, alternately first
# and second, and the ratio of the two times is shown too.
#
#   bench/end_to_end_lines.sh [--cli PATH --text-tool PATH] [--base OTHER_CLI] [ROUNDS [MIB]]
#   cmake --build <dir> --target bench_end_to_end_lines
#
# ROUNDS defaults to 5, MIB (the size of each text file) to 256. The files
# are made in a temporary folder under VARNELLE_BENCH_DIR (default build/;
# /dev/shm gives the CPU-bound figures, a folder on disk the durable ones)
# and removed after. Throughput is MiB of the text file per second in both
# directions. Every run starts with its output removed.
set -euo pipefail
cd "$(dirname "$0")/.."

cli=""
text_tool=""
base=""
while [ $# -gt 0 ]; do
  case $1 in
    --cli) cli=$2; shift 2 ;;
    --text-tool) text_tool=$2; shift 2 ;;
    --base) base=$2; shift 2 ;;
    *) break ;;
  esac
done
rounds=${1:-5}
mib=${2:-256}

if [ -z "$cli" ] || [ -z "$text_tool" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target varnelle-cli end_to_end_text >/dev/null
  cli=build/release/app/cli/varnelle-cli
  text_tool=build/release/bench/end_to_end_text
fi
for tool in /usr/bin/time taskset; do
  command -v "$tool" >/dev/null ||
    { echo "end_to_end_lines: needs $tool (Debian packages 'time', 'util-linux')" >&2; exit 2; }
done

folder=${VARNELLE_BENCH_DIR:-$PWD/build}
mkdir -p "$folder"
work=$(mktemp -d "$folder/end-to-end-lines.XXXXXX")
trap 'rm -rf "$work"' EXIT
printf 'B3nchm4k\n' >"$work/password"

# The CPUs this process may use, in order; the first N make "N cores".
mapfile -t cpus < <(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' |
  awk -F- '{ if (NF == 2) for (i = $1; i <= $2; i++) print i; else print $1 }')
all=${#cpus[@]}
core_counts=$(printf '%s\n' 1 2 4 "$all" | awk -v all="$all" '$1 <= all && !seen[$1]++')
cpu_list() { local IFS=,; echo "${cpus[*]:0:$1}"; }

kinds="long 8 1"
"$text_tool" $((mib << 20)) "$work/long.txt"
"$text_tool" $((mib << 20)) "$work/8.txt" 8 8
"$text_tool" $((mib << 20)) "$work/1.txt" 1 1
for kind in $kinds; do
  "$cli" encrypt -q --password-file "$work/password" "$work/$kind.txt"
  cp "$work/$kind.enc" "$work/$kind.first.enc"
done

results=$work/results
: >"$results"
# Runs one command on `cores` CPUs; appends "build kind way cores round microseconds peak_kib".
run() {
  local build=$1 kind=$2 way=$3 cores=$4 round=$5 output=$6
  shift 6
  rm -f "$output"
  local start end
  start=$(date +%s%N)
  VARNELLE_THREADS=$cores taskset -c "$(cpu_list "$cores")" \
    /usr/bin/time -f '%M' -o "$work/usage" "$@" ||
    { echo "end_to_end_lines: $way of $kind lines on $cores cores failed" >&2; exit 1; }
  end=$(date +%s%N)
  echo "$build $kind $way $cores $round $(( (end - start) / 1000 )) $(tail -n 1 "$work/usage")" >>"$results"
}
# Encrypts and decrypts the `kind` text with one build; the bytes must be those of the first encryption.
both_ways() {
  local build=$1 tool=$2 kind=$3 cores=$4 round=$5
  run "$build" "$kind" encrypt "$cores" "$round" "$work/$kind.enc" \
    "$tool" encrypt -q --password-file "$work/password" "$work/$kind.txt"
  cmp -s "$work/$kind.enc" "$work/$kind.first.enc" ||
    { echo "end_to_end_lines: $build: $kind lines on $cores cores encrypted differently" >&2; exit 1; }
  run "$build" "$kind" decrypt "$cores" "$round" "$work/$kind.dec" \
    "$tool" decrypt -q --password-file "$work/password" "$work/$kind.enc"
  cmp -s "$work/$kind.txt" "$work/$kind.dec" ||
    { echo "end_to_end_lines: $build: $kind lines on $cores cores decrypted differently" >&2; exit 1; }
}

echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $all CPUs for this run, $(uname -sr)"
echo "folder: $folder ($(df -T "$folder" | awk 'NR == 2 { print $2 }'))"
echo "texts: $mib MiB each, lines of 60 to 100 characters (long), of 8 and of 1"
echo "varnelle-cli: $cli"
[ -z "$base" ] || echo "base: $base"
echo
for round in $(seq 1 "$rounds"); do
  run dd long copy "$all" "$round" "$work/long.copy" dd if="$work/long.txt" of="$work/long.copy" bs=1M conv=fsync status=none
  for cores in $core_counts; do
    for kind in $kinds; do
      if [ -n "$base" ] && [ $((round % 2)) -eq 0 ]; then
        both_ways base "$base" "$kind" "$cores" "$round"
      fi
      both_ways this "$cli" "$kind" "$cores" "$round"
      if [ -n "$base" ] && [ $((round % 2)) -eq 1 ]; then
        both_ways base "$base" "$kind" "$cores" "$round"
      fi
    done
  done
done

awk -v mib="$mib" -v rounds="$rounds" -v core_list="$(echo $core_counts)" -v kind_list="$kinds" -v with_base="${base:+1}" '
  function median(list, n,    i, j, t, a) {
    for (i = 1; i <= n; i++) a[i] = list[i]
    for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  { s[$1, $2, $3, $4, $5] = $6 / 1e6; kib[$1, $2, $3, $4, $5] = $7 }
  END {
    core_count = split(core_list, cores, " ")
    kind_count = split(kind_list, kinds, " ")
    split("encrypt decrypt", ways, " ")
    builds = with_base ? "this base" : "this"
    build_count = split(builds, build, " ")
    for (r = 1; r <= rounds; r++) dd[r] = s["dd", "long", "copy", cores[core_count], r]
    printf "dd bs=1M conv=fsync of the long-line text: %.3f s (median)\n\n", median(dd, rounds)
    printf "%-5s %-8s %-5s %5s %8s %8s %9s %9s %9s %8s", "lines", "", "build", "cores", "wall s", "MiB/s", "peak MiB", "speed-up", "of long", "of dd"
    printf "%s\n", with_base ? "  this/base" : ""
    for (k = 1; k <= kind_count; k++) for (w = 1; w <= 2; w++) for (c = 1; c <= core_count; c++) for (b = 1; b <= build_count; b++) {
      kind = kinds[k]; way = ways[w]; n = cores[c]; who = build[b]; max = 0
      for (r = 1; r <= rounds; r++) {
        t[r] = s[who, kind, way, n, r]
        up[r] = s[who, kind, way, cores[1], r] / t[r]
        of[r] = s[who, "long", way, n, r] / t[r]
        over_dd[r] = t[r] / dd[r]
        vs[r] = s["this", kind, way, n, r] / s["base", kind, way, n, r]
        if (kib[who, kind, way, n, r] > max) max = kib[who, kind, way, n, r]
      }
      wall = median(t, rounds)
      printf "%-5s %-8s %-5s %5d %8.3f %8.1f %9.1f %8.2fx %8.0f%% %7.2fx", kind, way, who, n, wall, mib / wall, max / 1024, median(up, rounds), 100 * median(of, rounds), median(over_dd, rounds)
      printf "%s\n", with_base && who == "this" ? sprintf(" %9.2fx", median(vs, rounds)) : ""
    }
    printf "\ndecrypt over encrypt of the long lines, same build, same round (target at most 1.3x):\n"
    for (c = 1; c <= core_count; c++) for (b = 1; b <= build_count; b++) {
      for (r = 1; r <= rounds; r++) de[r] = s[build[b], "long", "decrypt", cores[c], r] / s[build[b], "long", "encrypt", cores[c], r]
      printf "  %-5s %2d cores: %.2fx\n", build[b], cores[c], median(de, rounds)
    }
    printf "\nmedians of %d rounds; peak MiB is the largest of the rounds. speed-up: over %d core(s) in the same round;\n", rounds, cores[1]
    printf "of long: MiB/s of these lines over that of the 60-100-character lines on as many cores in the same round;\n"
    printf "of dd: the time over that of dd in the same round; this/base: the time of this build over the base build'"'"'s\n"
    printf "in the same round (targets: 8-character lines at least 60%%, 1-character lines at least 30%%, both ways;\n"
    printf "decrypt of the long lines at most 1.0x dd)\n"
  }' "$results"
