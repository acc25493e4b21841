#!/usr/bin/env bash
# Do two builds of varnelle-cli decrypt to the same bytes? One file of each
# kind of text of the fidelity benchmark (bench/fidelity_texts), encrypted
# once, then decrypted by both under the right password and a wrong one, as
# it is and damaged (a byte cut at a tenth of it, three bytes put before
# it), on 1, 2, 4 and all cores (VARNELLE_THREADS): the outputs, the
# messages and the exit statuses must be the same. Prints one line per
# kind; exits 1 at the first difference.
#   bench/decrypt_same_bytes.sh --base OTHER_CLI --cli THIS_CLI --texts-tool FIDELITY_TEXTS [MIB]
# The files go to VARNELLE_BENCH_DIR (default /dev/shm).
set -euo pipefail
base='' cli='' texts_tool=''
while [ $# -gt 0 ]; do
  case "$1" in
    --base) base=$2; shift 2 ;;
    --cli) cli=$2; shift 2 ;;
    --texts-tool) texts_tool=$2; shift 2 ;;
    *) break ;;
  esac
done
mib=${1:-16}
[ -n "$base" ] && [ -n "$cli" ] && [ -n "$texts_tool" ] ||
  { echo "usage: $0 --base OTHER_CLI --cli THIS_CLI --texts-tool FIDELITY_TEXTS [MIB]" >&2; exit 2; }
dir=$(mktemp -d "${VARNELLE_BENCH_DIR:-/dev/shm}/varnelle-same-bytes.XXXXXX")
trap 'rm -rf "$dir"' EXIT
printf 'Fid3lity\n' > "$dir/right"
printf 'Wr0ngPw!\n' > "$dir/wrong"
"$texts_tool" "$dir" "$mib"
all=$(nproc)

# CLI OUT INPUT PASSWORD THREADS: decrypts; the output, then the messages and status, in OUT.*
decrypt() {
  local status=0
  rm -f "$dir/out.dec"
  VARNELLE_THREADS=$5 "$1" decrypt --force --password-file "$4" -o "$dir/out.dec" "$3" >"$2.said" 2>&1 || status=$?
  mv "$dir/out.dec" "$2.dec" 2>/dev/null || : >"$2.dec"
  sed "s|$dir/||g" "$2.said" >"$2.msg"
  echo "status $status" >>"$2.msg"
}

for text in "$dir"/*.txt; do
  kind=$(basename "$text" .txt)
  "$cli" encrypt -q --password-file "$dir/right" -o "$dir/$kind.enc" "$text"
  size=$(stat -c %s "$dir/$kind.enc")
  { head -c $((size / 10)) "$dir/$kind.enc"; tail -c +$((size / 10 + 2)) "$dir/$kind.enc"; } >"$dir/$kind.cut.enc"
  { printf 'xyz'; cat "$dir/$kind.enc"; } >"$dir/$kind.lead.enc"
  runs=0
  for input in "$kind.enc" "$kind.cut.enc" "$kind.lead.enc"; do
    for password in right wrong; do
      decrypt "$base" "$dir/base" "$dir/$input" "$dir/$password" "$all"
      for threads in 1 2 4 "$all"; do
        decrypt "$cli" "$dir/this" "$dir/$input" "$dir/$password" "$threads"
        if ! cmp -s "$dir/base.dec" "$dir/this.dec" || ! cmp -s "$dir/base.msg" "$dir/this.msg"; then
          echo "$kind: $input under the $password password on $threads threads decrypts differently:" >&2
          diff "$dir/base.msg" "$dir/this.msg" >&2 || true
          cmp "$dir/base.dec" "$dir/this.dec" >&2 || true
          exit 1
        fi
        runs=$((runs + 1))
      done
    done
  done
  printf '%-18s %4d runs the same (%s)\n' "$kind" "$runs" "$(tr '\n' ' ' <"$dir/base.msg" | cut -c1-80)"
done
