#!/usr/bin/env bash
# Gathers real text files of this machine into FOLDER for warning_figures:
# the licences, every package's copyright file, the README files under
# /usr/share/doc and one manual page in MAN_EVERY (default 40), the
# compressed ones decompressed.
# Usage: warning_corpus.sh FOLDER [MAN_EVERY]
set -euo pipefail
folder=$1
man_every=${2:-40}
rm -rf "$folder"
mkdir -p "$folder/licenses" "$folder/copyright" "$folder/readme" "$folder/man"
cp -L /usr/share/common-licenses/* "$folder/licenses/" 2>/dev/null || true
n=0
for file in /usr/share/doc/*/copyright; do
  [ -f "$file" ] && cp -L "$file" "$folder/copyright/$((n += 1))"
done
n=0
while IFS= read -r -d '' file; do
  n=$((n + 1))
  case "$file" in
    *.gz) gzip -dc "$file" > "$folder/readme/$n" 2>/dev/null || rm -f "$folder/readme/$n" ;;
    *) cp -L "$file" "$folder/readme/$n" ;;
  esac
done < <(find /usr/share/doc -iname 'README*' -type f -print0 | sort -z)
n=0
while IFS= read -r -d '' file; do
  n=$((n + 1))
  if [ $((n % man_every)) -eq 0 ]; then
    gzip -dc "$file" > "$folder/man/$n" 2>/dev/null || rm -f "$folder/man/$n"
  fi
done < <(find /usr/share/man -name '*.gz' -type f -print0 | sort -z)
find "$folder" -type f -empty -delete
echo "$(find "$folder" -type f | wc -l) files in $folder"
