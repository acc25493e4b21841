#!/usr/bin/env bash
# A .enc file opened as Explorer opens it, after the installer (/S): `wine
# start` of the file (ShellExecute, through the installer's association)
# starts varnelle.exe with it; once the password is typed in, the .dec is
# there, byte for byte varnelle-cli's.
#
# The installer registers for this user (HKCU\Software\Classes), which
# Windows shows merged into HKEY_CLASSES_ROOT. This Wine's
# HKEY_CLASSES_ROOT is HKLM\Software\Classes alone (Wine bug 14771;
# scripts/wine-faults shows it with no Varnelle in it): where the
# installer's .enc is not seen there, the test copies its keys to
# HKLM\Software\Classes as they are, and says so.
# Usage: open_from_explorer_test.sh INSTALLER VARNELLE_CLI_EXE WORK
# (WINEPREFIX names the X11 prefix)
test_name=open_from_explorer_test
installer=$1
varnelle_cli=$2
work=$3
source "$(dirname "$0")/wine_on_x11.sh"
start_wine_on_x11

"$wine" "$installer" /S </dev/null || fail "the installer failed"
classes='Software\Classes'
query() { "$wine" reg query "$@" </dev/null 2>/dev/null | tr -d '\r'; }
if ! grep -q 'REG_SZ.*Varnelle.Encrypted' <<<"$(query 'HKCR\.enc' /ve)"; then
  grep -q 'REG_SZ.*Varnelle.Encrypted' <<<"$(query "HKCU\\$classes\\.enc" /ve)" ||
    fail "the installer did not make .enc Varnelle's"
  echo "$test_name: this Wine's HKEY_CLASSES_ROOT does not show HKCU\\$classes: the installer's keys are copied to HKLM\\$classes"
  for key in .enc Varnelle.Encrypted; do
    "$wine" reg copy "HKCU\\$classes\\$key" "HKLM\\$classes\\$key" /s /f </dev/null >/dev/null 2>&1 ||
      fail "could not copy HKCU\\$classes\\$key"
  done
fi

files="$work/files"
reference="$work/reference"
mkdir -p "$files" "$reference"
printf 'Dear Ann,\r\nthe keys are under the mat.\r\nBen\r\n' >"$reference/letter.txt"
cli encrypt -o "$(windows_path "$files/letter.enc")" "$(windows_path "$reference/letter.txt")"
cli decrypt -o "$(windows_path "$reference/letter.dec")" "$(windows_path "$files/letter.enc")"

# As a double-click in Explorer: by the file's type alone.
"$wine" start /unix "$files/letter.enc" </dev/null >"$work/start.log" 2>&1 ||
  fail "wine start of letter.enc failed: $(tr -d '\r' <"$work/start.log")"
give_password
# The file from the command line is taken once the password is in.
wait_for "letter.dec once the password was typed" "$window_seconds" test -e "$files/letter.dec"
cmp -s "$files/letter.dec" "$reference/letter.dec" || fail "letter.dec is not varnelle-cli's"
close_the_message
click_quit
program_gone() { ! main_window_up && ! password_window_up; }
wait_for "varnelle.exe to end on Quit" "$window_seconds" program_gone
left=$(cd "$files" && ls -A | tr '\n' ' ')
[ "$left" = "letter.dec letter.enc " ] || fail "the folder holds $left"
echo "$test_name: wine start of letter.enc ran varnelle.exe with it; letter.dec is varnelle-cli's"
