#!/usr/bin/env bash
# The installer under Wine: /S installs for this user (no administrator),
# the programs, the read-me, the Start-menu shortcut and the entry among the
# installed programs are there and the program starts; the uninstaller takes
# all of it away again.
# Usage: installer_test.sh INSTALLER LICENSE (WINEPREFIX names the prefix)
set -euo pipefail
installer=$1
licence=$2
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
echo "installer_test: installed in $user_dir\\Programs\\Varnelle and removed again"
