#!/usr/bin/env bash
# Gathers real text files of this machine into FOLDER for warning_figures:
# the licences, every package's copyright file, the README files under
# /usr/share/doc and one manual page in MAN_EVERY (default 40), the
# compressed ones decompressed.
# With --other, a second corpus of other kinds, to check that what was set
# on the first holds: the other documents under /usr/share/doc (change logs,
# news, notes in text, Markdown or reST), other manual pages (the ones half
# way between those of the first), and one C header in 16 and one Python
# file in 3 of the system's.
# With --third, a third set for the false alarms of a rule set on the
# others: C headers and Python files the second left out (one in 16, one
# in 3), and half of the Perl modules and documents under /usr/share/perl*.
# Usage: warning_corpus.sh [--other | --third] FOLDER [MAN_EVERY]
set -euo pipefail
other=false
third=false
if [ "${1:-}" = --other ]; then
  other=true
  shift
elif [ "${1:-}" = --third ]; then
  third=true
  shift
fi
folder=$1
man_every=${2:-40}
rm -rf "$folder"

# Copies each file of the list (NUL-separated on standard input) whose number
# is `offset` modulo `every` into FOLDER/KIND, decompressing .gz files.
take() {
  local kind=$1 every=$2 offset=$3 n=0 file
  mkdir -p "$folder/$kind"
  while IFS= read -r -d '' file; do
    n=$((n + 1))
    [ $((n % every)) -eq "$offset" ] || continue
    case "$file" in
      *.gz) gzip -dc "$file" > "$folder/$kind/$n" 2>/dev/null || rm -f "$folder/$kind/$n" ;;
      *) cp -L "$file" "$folder/$kind/$n" ;;
    esac
  done
}

if $third; then
  find /usr/include -name '*.h' -type f -print0 | sort -z | take headers 16 8
  find /usr/lib/python3 /usr/lib/python3.* -name '*.py' -type f -print0 2>/dev/null | sort -z | take python 3 1
  find /usr/share/perl /usr/share/perl5 -type f \( -name '*.pm' -o -name '*.pl' -o -name '*.pod' \) \
      -print0 2>/dev/null | sort -z | take perl 2 0
elif $other; then
  find /usr/share/doc -type f \( -iname 'changelog*' -o -iname 'NEWS*' -o -iname 'TODO*' -o -iname 'AUTHORS*' \
      -o -iname '*.txt' -o -iname '*.txt.gz' -o -iname '*.md' -o -iname '*.md.gz' -o -iname '*.rst' \) \
      -print0 | sort -z | take doc 3 0
  find /usr/share/man -name '*.gz' -type f -print0 | sort -z | take man "$man_every" $((man_every / 2))
  find /usr/include -name '*.h' -type f -print0 | sort -z | take headers 16 0
  find /usr/lib/python3 /usr/lib/python3.* -name '*.py' -type f -print0 2>/dev/null | sort -z | take python 3 0
else
  mkdir -p "$folder/licenses" "$folder/copyright"
  cp -L /usr/share/common-licenses/* "$folder/licenses/" 2>/dev/null || true
  n=0
  for file in /usr/share/doc/*/copyright; do
    [ -f "$file" ] && cp -L "$file" "$folder/copyright/$((n += 1))"
  done
  find /usr/share/doc -iname 'README*' -type f -print0 | sort -z | take readme 1 0
  find /usr/share/man -name '*.gz' -type f -print0 | sort -z | take man "$man_every" 0
fi
find "$folder" -type f -empty -delete
echo "$(find "$folder" -type f | wc -l) files in $folder"
