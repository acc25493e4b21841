#!/usr/bin/env bash
# Writes the seed corpora from the test fixtures: fuzz/make_seeds.sh BUILD_DIR
# (a build with varnelle-cli). Findings kept in the corpora are not touched;
# run by hand when the fixtures change.
set -euo pipefail
cd "$(dirname "$0")"
cli="$1/app/cli/varnelle-cli"
fixtures=../tests/data/files
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'fixture1\n' >"$work/password"

mkdir -p corpus/cipher_reader corpus/round_trip corpus/output_path corpus/command_line

# Setting bytes, cycled over the seeds so that they start from varied chunk
# sizes and reader limits.
settings=('\x07\x0f' '\x00\x00' '\xff\xff' '\x6e\x35' '\x91\x2a')
i=0
for f in "$fixtures"/*.txt "$fixtures"/*.bin; do
  name=$(basename "$f")
  s=${settings[i % ${#settings[@]}]}
  i=$((i + 1))
  { printf "\\x$(printf %02x $((i * 37 % 256)))"; printf "$s"; cat "$f"; } >"corpus/round_trip/seed-$name"
  cp "$f" "$work/$name"
  "$cli" encrypt -q --password-file "$work/password" -o "$work/$name.enc" "$work/$name"
  { printf "$s"; cat "$work/$name.enc"; } >"corpus/cipher_reader/seed-$name.enc"
done
# Cipher lines whose blocks hold line-end bytes, from the fixture table.
while IFS=$'\t' read -r name password plain cipher; do
  [ "${name:0:1}" = "#" ] && continue
  {
    printf '\x07\x0f'
    printf "$(echo "$cipher" | sed 's/../\\x&/g')\r\n"
    printf "$(echo "$cipher$cipher" | sed 's/../\\x&/g')\r\n\r\n"
  } >"corpus/cipher_reader/seed-$name"
done <"$fixtures/line-end-blocks.tsv"

n=0
for path in folder/notes.txt folder/notes.enc 'C:\Users\folder\notes.txt' \
            /home/john.doe/my.docs/notes.txt /home/me/.config/notes archive.tar.gz \
            notes. notes .profile home/.profile .profile.bak 'a\b/c.d\e' dir/ .. \
            'with space/and "quotes".txt' '-notes.txt'; do
  n=$((n + 1))
  { printf "\\x$(printf %02x $((n % 2)))"; printf '%s' "$path"; } >"corpus/output_path/seed-$n"
done

n=0
while IFS= read -r line; do
  n=$((n + 1))
  printf '%s' "$line" | tr '|' '\0' >"corpus/command_line/seed-$n"
done <<'ARGS'
--help
--version
encrypt|--help
encrypt|notes.txt
decrypt|-q|--password-file|pw|a.enc|b.enc
encrypt|-o|out.enc|--password-file|-|notes.txt
encrypt|--password-file=pw|--output=out.enc|notes.txt
encrypt|--|-notes.txt
encrypt|-o|out.enc|a|b
encrypt|-o||a
encrypt|--password-file||a
encrypt|-
decrypt|--password-file|pw|--password-file|pw|a
scramble|a
encrypt|--password|secret12|a
encrypt|-psecret12|a
encrypt|--bogus|a
encrypt|-qoout.enc|/data/notes.txt
encrypt|-o|-q|a
-q|encrypt|a
decrypt|--quiet=1|--|-o|[a,b]
--|encrypt|a
ARGS
