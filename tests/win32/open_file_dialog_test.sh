#!/usr/bin/env bash
# The open-file dialog of the real varnelle.exe, typed into as a user
# would, under Wine drawing through X: a path typed in full ("Encrypt a
# File"); then, in the folder of that choice and with the default extension
# the decryption sets, a name typed without its extension ("letter" is
# letter.enc, not "File does not exist"). Each output must be there, byte
# for byte varnelle-cli's, with nothing else left beside it. (A typed path
# of more than 260 characters is not tried: Wine's own dialog code crashes
# on it, see scripts/wine-faults.)
# Usage: open_file_dialog_test.sh VARNELLE_EXE VARNELLE_CLI_EXE WORK
# (WINEPREFIX names the X11 prefix)
test_name=open_file_dialog_test
program=$1
varnelle_cli=$2
work=$3
source "$(dirname "$0")/wine_on_x11.sh"
start_wine_on_x11

files="$work/files"
reference="$work/reference"
mkdir -p "$files" "$reference"
printf 'Dear Ann,\r\nthe keys are under the mat.\r\nBen\r\n' >"$files/letter.txt"
cli encrypt -o "$(windows_path "$reference/letter.enc")" "$(windows_path "$files/letter.txt")"
cli decrypt -o "$(windows_path "$reference/letter.dec")" "$(windows_path "$reference/letter.enc")"

"$wine" "$program" </dev/null >"$work/varnelle.log" 2>&1 &
program_pid=$!
started_pids+=("$program_pid")
give_password

dialog_up() { window_named '^Select File\.\.\.$'; }
# The output is named only once complete.
made() {
  kill -0 "$program_pid" 2>/dev/null || fail "varnelle.exe ended before it made $1"
  [ -e "$1" ]
}
# Opens the command's dialog, types the name and presses Enter; the output
# must then appear, equal to the reference.
choose() {  # click_command typed output reference
  "$1"
  wait_for "the open-file dialog" "$window_seconds" dialog_up
  type_into "$found" "$2"
  xdotool key Return
  wait_for "$3 after typing $2 in the dialog" "$window_seconds" made "$3"
  cmp -s "$3" "$4" || fail "$3 is not varnelle-cli's $4"
  close_the_message
}

choose click_encrypt_a_file "$(windows_path "$files/letter.txt")" "$files/letter.enc" "$reference/letter.enc"
choose click_decrypt_a_file letter "$files/letter.dec" "$reference/letter.dec"

click_quit
program_ended() { ! kill -0 "$program_pid" 2>/dev/null; }
wait_for "varnelle.exe to end on Quit" "$window_seconds" program_ended
# No temporary file is left beside the outputs.
left=$(cd "$files" && ls -A | tr '\n' ' ')
[ "$left" = "letter.dec letter.enc letter.txt " ] || fail "the folder holds $left"
echo "$test_name: typed a full path, then 'letter' after the decryption's default extension; each output is varnelle-cli's"
