#!/usr/bin/env bash
# The manual pages render without a warning and have the sections a reader
# of Debian's manual pages looks for.
# Usage: man_pages_test.sh PAGE...
set -euo pipefail

sections=(NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES EXAMPLES SECURITY "SEE ALSO")
failed=0
for page in "$@"; do
  warnings=$(LC_ALL=C.UTF-8 groff -man -ww -z "$page" 2>&1)
  if [ -n "$warnings" ]; then
    echo "$page: groff warns:"; echo "$warnings"; failed=1
  fi
  for section in "${sections[@]}"; do
    if ! grep -q "^\.SH \"\?$section\"\?\$" "$page"; then
      echo "$page: no section $section"; failed=1
    fi
  done
done
exit $failed
