#!/usr/bin/env bash
# The installer under Wine: /S installs for this user (no administrator),
# the programs (varnelle-cli.exe stripped, as in the zip), the read-me, the
# licence, the Start-menu shortcut and the entry among the installed
# programs are there and the program starts; while varnelle.exe runs,
# neither the installer nor the uninstaller changes anything and both end
# with status 2; after it, the uninstaller takes all of it away again.
# Usage: installer_test.sh INSTALLER LICENSE RUNNING_MARK_PROBE OBJDUMP
# (WINEPREFIX names the prefix)
set -euo pipefail
installer=$1
licence=$2
probe=$3
objdump=$4
export WINEDEBUG=-all
wine=$(command -v wine64 || command -v wine)
fail() { echo "installer_test: $*" >&2; exit 1; }

user_dir=$("$wine" cmd /c 'echo %LOCALAPPDATA%' </dev/null 2>/dev/null | tr -d '\r')
menu_dir=$("$wine" cmd /c 'echo %APPDATA%' </dev/null 2>/dev/null | tr -d '\r')
[ -n "$user_dir" ] || fail "no %LOCALAPPDATA% in the prefix"
install_dir=$(winepath -u "$user_dir\\Programs\\Varnelle")
shortcut=$(winepath -u "$menu_dir\\Microsoft\\Windows\\Start Menu\\Programs\\Varnelle.lnk")
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Varnelle'
rm -rf "$install_dir"

"$wine" "$installer" /S </dev/null || fail "the installer failed"
for file in varnelle.exe varnelle-cli.exe README.txt LICENSE.txt uninstall.exe; do
  [ -f "$install_dir/$file" ] || fail "$file is not in $install_dir"
done
cmp -s <(sed 's/$/\r/' "$licence") "$install_dir/LICENSE.txt" || fail "LICENSE.txt is not LICENSE with CR LF"
[ -f "$shortcut" ] || fail "no Start-menu shortcut at $shortcut"
entry=$("$wine" reg query "$key" </dev/null 2>/dev/null | tr -d '\r')
grep -q 'DisplayName.*Varnelle' <<<"$entry" || fail "no entry among the installed programs: $entry"
grep -q 'UninstallString.*uninstall.exe' <<<"$entry" || fail "the entry has no uninstaller: $entry"
"$wine" "$install_dir/varnelle-cli.exe" --version </dev/null >/dev/null || fail "the installed varnelle-cli does not start"

# Opened from Explorer: .enc files are Varnelle's, with the padlock, every
# file has "Encrypt with Varnelle", and Send to holds Varnelle; each runs
# varnelle.exe with the file's name.
classes='HKCU\Software\Classes'
registration_keys=("$classes\Varnelle.Encrypted" "$classes\*\shell\Varnelle.Encrypt"
                   "$classes\Applications\varnelle.exe" "$classes\.enc")
query() { "$wine" reg query "$@" </dev/null 2>/dev/null | tr -d '\r'; }
grep -q 'REG_SZ.*Varnelle.Encrypted' <<<"$(query "$classes\.enc" /ve)" || fail ".enc is not Varnelle's: $(query "$classes\.enc" /s)"
grep -qF 'varnelle.exe,0' <<<"$(query "$classes\Varnelle.Encrypted\DefaultIcon" /ve)" || fail ".enc files have no padlock"
for command_key in "$classes\Varnelle.Encrypted\shell\open\command" "$classes\*\shell\Varnelle.Encrypt\command"; do
  grep -qF 'varnelle.exe" "%1"' <<<"$(query "$command_key" /ve)" || fail "$command_key does not run varnelle.exe with the file"
done
grep -q 'Encrypt with Varnelle' <<<"$(query "$classes\*\shell\Varnelle.Encrypt" /ve)" || fail "no \"Encrypt with Varnelle\""
send_to=$(winepath -u "$menu_dir\Microsoft\Windows\SendTo\Varnelle.lnk")
[ -f "$send_to" ] || fail "no Varnelle in Send to ($send_to)"
if "$objdump" -h "$install_dir/varnelle-cli.exe" | grep -q '\.debug'; then
  fail "the installed varnelle-cli.exe holds debugging sections"
fi

# While varnelle.exe runs (its password window up, under the null driver)
# it holds the mark the installer looks for; a minute is a fault.
running() { "$wine" "$probe" </dev/null >/dev/null 2>&1; }
wait_until() {
  for _ in $(seq 600); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}
not_running() { ! running; }
"$wine" "$install_dir/varnelle.exe" </dev/null >/dev/null 2>&1 &
program=$!
trap 'kill "$program" 2>/dev/null || true' EXIT
wait_until running || fail "varnelle.exe holds no running mark"
installed_state() {
  (cd "$install_dir" && find . -type f -printf '%p %s %T@\n' | sort)
  [ -f "$shortcut" ] && echo "shortcut"
  "$wine" reg query "$key" </dev/null 2>/dev/null | tr -d '\r'
}
before=$(installed_state)
status=0
"$wine" "$installer" /S </dev/null || status=$?
[ "$status" = 2 ] || fail "the installer, run while Varnelle runs, ended with status $status"
# In its place (_?=) the uninstaller's status is its own: without, it copies
# itself away and ends at once with 0, its copy doing the work.
status=0
"$wine" "$install_dir/uninstall.exe" /S "_?=$user_dir\\Programs\\Varnelle" </dev/null || status=$?
[ "$status" = 2 ] || fail "the uninstaller, run while Varnelle runs, ended with status $status"
[ "$(installed_state)" = "$before" ] || fail "the installed files changed while Varnelle ran"
kill "$program"
wait "$program" 2>/dev/null || true
wait_until not_running || fail "the running mark outlived varnelle.exe"

# The uninstaller copies itself away and returns at once; its copy works on
# after. Its last step is the folder (the entry and shortcut go before it).
"$wine" "$install_dir/uninstall.exe" /S </dev/null || fail "the uninstaller failed"
for _ in $(seq 600); do
  [ -e "$install_dir" ] || break
  sleep 0.1
done
[ ! -e "$install_dir" ] || fail "the uninstaller left $(ls -A "$install_dir" | tr '\n' ' ')"
[ ! -e "$shortcut" ] || fail "the uninstaller left the shortcut"
if "$wine" reg query "$key" </dev/null >/dev/null 2>&1; then
  fail "the uninstaller left the entry among the installed programs"
fi
for registration in "${registration_keys[@]}"; do
  if "$wine" reg query "$registration" </dev/null >/dev/null 2>&1; then
    fail "the uninstaller left $registration: $(query "$registration" /s)"
  fi
done
[ ! -e "$send_to" ] || fail "the uninstaller left Varnelle in Send to"
echo "installer_test: installed in $user_dir\\Programs\\Varnelle and removed again"
