#!/usr/bin/env bash
# The cipher alone against OpenSSL's DES-ECB, single thread, in one session:
# medians of 5 repetitions of cipher_bench, OpenSSL's `speed` figure for
# 16384-byte buffers (the median of three runs, before, between and after),
# and the ratio per byte of each fast path to it.
#
#   bench/cipher_speed.sh [build dir, default build/release]
#   cmake --build <dir> --target bench_cipher
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
bench="$build/bench/cipher_bench"
[ -x "$bench" ] || { echo "no $bench: build the release preset first" >&2; exit 1; }

# OpenSSL 3 keeps DES in its legacy provider.
openssl_rate() {
  openssl speed -seconds 3 -provider legacy -provider default -evp des-ecb 2>/dev/null |
    awk '/^DES-ECB/ { v = $NF; sub(/k$/, "", v); print v * 1000 }'
}

rates=("$(openssl_rate)")
results=$("$bench" --benchmark_filter='^(reference|table|bitslice)' --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null)
rates+=("$(openssl_rate)")
results+=$'\n'$("$bench" --benchmark_filter='^keying' --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null | tail -n +2)
rates+=("$(openssl_rate)")

openssl=$(printf '%s\n' "${rates[@]}" | sort -g | sed -n 2p)
echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(uname -m)"
echo "openssl speed des-ecb (16384-byte buffers): runs ${rates[*]} bytes/s; median $(awk -v r="$openssl" 'BEGIN { printf "%.1f MB/s, %.1f ns per 8-byte block", r / 1e6, 8e9 / r }')"
echo
printf '%-34s %14s %12s %10s\n' "benchmark (median of 5)" "ns per block" "MB/s" "x openssl"
echo "$results" | awk -F, -v openssl="$openssl" '
  NR == 1 { for (i = 1; i <= NF; i++) if ($i ~ /per_block/) col = i; next }
  $1 ~ /_median"?$/ {
    name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
    if (col && $col != "") {
      ns = $col * 1e9
      printf "%-34s %14.2f %12.1f %10.4g\n", name, ns, 8e3 / ns, (8e9 / ns) / openssl
    } else {
      printf "%-34s %14s %12s %10s   (%s %s a call)\n", name, "-", "-", "-", $3, $5
    }
  }'
