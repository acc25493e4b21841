#!/usr/bin/env bash
# Builds the .deb from the build tree, installs it into a root of its own
# with dpkg, and checks what a user of the installed package meets: the
# file list, the validators of Debian and the desktop, the manual pages,
# the bash completion, and an encrypt/decrypt with the installed tool.
# Usage: package_test.sh BUILD_DIR VERSION SOURCE_DIR
set -euo pipefail

build=$1
version=$2
source_dir=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for tool in cpack dpkg dpkg-deb lintian desktop-file-validate appstreamcli \
            update-mime-database groff; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup installs it)"; exit 1; }
done

# The package, under the name Debian gives it.
cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }
deb=$work/out/varnelle_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "FAIL: no $(basename "$deb")"; ls "$work/out"; exit 1; }

# Its libraries come from dpkg-shlibdeps; Qt's platform plugins are named.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libqt6core6 libqt6widgets6 qt6-qpa-plugins; do
  [[ "$depends," == *"$library "* || "$depends," == *"$library,"* ]] || fail "Depends lacks $library: $depends"
done

# Installed into a fresh root: an empty dpkg database, no maintainer
# scripts to run, the libraries those of this machine.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --log=/dev/null --force-depends --force-script-chrootless \
     --force-not-root -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; exit 1; }
dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}\n' varnelle | grep -q 'install ok installed' ||
  fail "dpkg does not show varnelle installed"

expected="/usr/bin/varnelle
/usr/bin/varnelle-cli
/usr/share/applications/org.varnelle.Varnelle.desktop
/usr/share/bash-completion/completions/varnelle-cli
/usr/share/doc/varnelle/changelog.gz
/usr/share/doc/varnelle/copyright
/usr/share/fish/vendor_completions.d/varnelle-cli.fish"
for size in 128 16 22 24 256 32 48 64; do
  expected+="
/usr/share/icons/hicolor/${size}x${size}/apps/varnelle.png
/usr/share/icons/hicolor/${size}x${size}/mimetypes/application-x-varnelle-encrypted.png"
done
expected+="
/usr/share/icons/hicolor/scalable/apps/varnelle.svg
/usr/share/icons/hicolor/scalable/mimetypes/application-x-varnelle-encrypted.svg
/usr/share/man/man1/varnelle-cli.1.gz
/usr/share/man/man1/varnelle.1.gz
/usr/share/metainfo/org.varnelle.Varnelle.metainfo.xml
/usr/share/mime/packages/varnelle.xml
/usr/share/zsh/vendor-completions/_varnelle-cli"
listed=$(dpkg-query --admindir="$root/var/lib/dpkg" -L varnelle |
         while read -r path; do [ -d "$root$path" ] || echo "$path"; done | sort)
if [ "$listed" != "$(sort <<<"$expected")" ]; then
  fail "the package's files differ from those expected:"
  diff <(sort <<<"$expected") <(echo "$listed") || true
fi
usr=$root/usr

# lintian: no errors; its warnings are shown.
lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || true
grep -E '^[EW]: ' "$work/lintian.log" || true
if grep -q '^E: ' "$work/lintian.log"; then fail "lintian reports errors"; fi

# MIT, copyright The Varnelle developers: the maintainer, Debian's
# machine-readable copyright (MIT is "Expat" there) holding LICENSE's text,
# and the AppStream licences.
maintainer=$(dpkg-deb -f "$deb" Maintainer)
[[ "$maintainer" == "The Varnelle developers <"*">" ]] || fail "Maintainer is $maintainer"
copyright=$usr/share/doc/varnelle/copyright
[ "$(head -1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "the copyright file is not in Debian's machine-readable format"
grep -qx 'Files: \*' "$copyright" || fail "the copyright file has no Files: * paragraph"
grep -qx 'Copyright: 2026 The Varnelle developers' "$copyright" || fail "the copyright file names no copyright holder"
grep -qx 'License: Expat' "$copyright" || fail "the copyright file names no Expat (MIT) licence"
diff <(sed -n '/^License: Expat$/,$p' "$copyright" | tail -n +2 | sed 's/^ //; s/^\.$//') \
     <(sed -n '/^Permission/,$p' "$source_dir/LICENSE") >"$work/licence.diff" ||
  { cat "$work/licence.diff"; fail "the copyright file's licence text is not LICENSE's"; }
metainfo=$usr/share/metainfo/org.varnelle.Varnelle.metainfo.xml
grep -q '<metadata_license>MIT</metadata_license>' "$metainfo" || fail "the metainfo's metadata_license is not MIT"
grep -q '<project_license>MIT</project_license>' "$metainfo" || fail "the metainfo's project_license is not MIT"

desktop-file-validate "$usr/share/applications/org.varnelle.Varnelle.desktop" ||
  fail "desktop-file-validate"
# File managers offer it for .enc and text files, and hand it the files.
entry=$usr/share/applications/org.varnelle.Varnelle.desktop
grep -qx 'Exec=varnelle %F' "$entry" || fail "the desktop entry does not take files: $(grep Exec "$entry")"
grep -qx 'MimeType=application/x-varnelle-encrypted;text/plain;' "$entry" ||
  fail "the desktop entry lists no file types: $(grep MimeType "$entry" || true)"
appstreamcli validate --no-net "$usr/share/metainfo/org.varnelle.Varnelle.metainfo.xml" ||
  fail "appstreamcli validate"

# shared-mime-info takes the type in: *.enc is an encrypted file.
update-mime-database "$usr/share/mime" 2>"$work/mime.log" || { cat "$work/mime.log"; fail "update-mime-database"; }
grep -q '^50:application/x-varnelle-encrypted:\*\.enc$' "$usr/share/mime/globs2" ||
  fail "*.enc is not application/x-varnelle-encrypted in globs2"

for page in "$usr"/share/man/man1/*.1.gz; do
  warnings=$(zcat "$page" | LC_ALL=C.UTF-8 groff -man -ww -z 2>&1)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done

# The installed tool: its version, and a file there and back.
cli=$usr/bin/varnelle-cli
shown=$("$cli" --version)
[ "$(head -1 <<<"$shown")" = "varnelle-cli $version" ] || fail "varnelle-cli --version: $shown"
grep -q 'Copyright (c) 2026 The Varnelle developers' <<<"$shown" || fail "varnelle-cli --version names no copyright: $shown"
grep -q 'MIT licence' <<<"$shown" || fail "varnelle-cli --version names no licence: $shown"
mkdir "$work/files"
printf 'First line of a note\r\nsecond, with more than eight characters\n' >"$work/files/notes.txt"
printf 'pass1234\n' >"$work/key"
"$cli" encrypt -q --password-file "$work/key" "$work/files/notes.txt" </dev/null || fail "encrypt"
"$cli" decrypt -q --password-file "$work/key" "$work/files/notes.enc" </dev/null || fail "decrypt"
printf 'First line of a note\r\nsecond, with more than eight characters\r\n' >"$work/expected"
cmp -s "$work/expected" "$work/files/notes.dec" || fail "notes.dec is not the note"
# As the manual's SECURITY section says: the lowest bit of a character counts for nothing.
printf 'pass1235\n' >"$work/key2"
"$cli" encrypt -q --password-file "$work/key2" -o "$work/files/again.enc" "$work/files/notes.txt" </dev/null
cmp -s "$work/files/notes.enc" "$work/files/again.enc" || fail "pass1234 and pass1235 encrypt differently"

# The bash completion offers the commands, the options, and for decrypt
# only .enc files (any case) and folders.
mkdir -p "$work/complete/folder"
touch "$work/complete/a.enc" "$work/complete/B.ENC" "$work/complete/c.txt"
complete_words() {
  (cd "$work/complete" && bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$0"
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _varnelle_cli
    printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' \
    "$usr/share/bash-completion/completions/varnelle-cli" "$@")
}
check_completion() {
  local want=$1; shift
  local got; got=$(complete_words "$@")
  [ "$got" = "$want" ] || fail "completing '$*': '$got', not '$want'"
}
if [ -f /usr/share/bash-completion/bash_completion ]; then
  check_completion "decrypt encrypt " varnelle-cli ""
  check_completion "B.ENC a.enc folder " varnelle-cli decrypt ""
  check_completion "B.ENC a.enc c.txt folder " varnelle-cli encrypt ""
  check_completion "--password-file " varnelle-cli encrypt --pass
  check_completion "--recursive " varnelle-cli decrypt --rec
else
  fail "bash-completion is missing (scripts/setup installs it)"
fi

# dpkg takes it away again, every file.
dpkg --root="$root" --log=/dev/null --force-script-chrootless --force-not-root -r varnelle \
     >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -r"; }
[ ! -e "$usr/bin/varnelle-cli" ] || fail "varnelle-cli is still there after dpkg -r"

[ $failures -eq 0 ] && echo "package: $(basename "$deb") installs and works"
exit $((failures > 0))
