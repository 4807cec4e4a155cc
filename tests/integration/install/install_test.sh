#!/usr/bin/env bash
# install_test.sh BUILD-DIR: installs the build into a temporary prefix and
# tries the result as a user and a packager would. Fails on the first
# thing that does not hold.
set -euo pipefail
build=$1
work=$(mktemp -d)
installed_package=0
cleanup() {
  if [ $installed_package -eq 1 ]; then dpkg -r dovrel-mail >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/windmail bin/dmtool lib/dovrel-mail/windmail lib/dovrel-mail/dmtool lib/dovrel-mail/WINDMAIL.DAT \
         lib/dovrel-mail/WINDMSTR.DAT lib/dovrel-mail/WDM-LMTT.RSC lib/dovrel-mail/W32NW4.so \
         share/applications/dovrel-mail.desktop share/metainfo/dovrel-mail.metainfo.xml \
         share/icons/hicolor/scalable/apps/dovrel-mail.svg share/icons/hicolor/48x48/apps/dovrel-mail.png \
         share/man/man1/windmail.1.gz share/man/man1/dmtool.1.gz share/bash-completion/completions/dmtool; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done

# The installed programs find their program directory through the links.
"$prefix/bin/windmail" -H || fail "windmail -H exited $?"
"$prefix/bin/windmail" --help | grep -q -- '-T ADDRESSES' || fail "windmail --help lacks -T"
folder=$work/TEST.DMM
env -u DM_PROGRAM_DIR "$prefix/bin/dmtool" mkfolder "$folder" "Installed" >/dev/null || fail "dmtool mkfolder"
env -u DM_PROGRAM_DIR "$prefix/bin/dmtool" check "$folder" >/dev/null || fail "dmtool check"
env -u DM_PROGRAM_DIR "$prefix/bin/dmtool" settings "$work/none.ini" >/dev/null 2>&1 && fail "dmtool settings of a missing file succeeded"

# An administrator prepares a mailbox root for several users.
env -u DM_PROGRAM_DIR "$prefix/bin/dmtool" admin init "$work/spool" --admin boss:"The Boss" --user nobody \
  --config "$work/etc/DMAIL.CFG" >/dev/null 2>&1 || fail "dmtool admin init"
[ -f "$work/etc/DMAIL.CFG" ] && [ "$(stat -c %s "$work/etc/DMAIL.CFG")" -eq 512 ] || fail "admin init: DMAIL.CFG"
grep -q '^A;boss;The Boss' "$work/spool/DMAIL.USR" || fail "admin init: DMAIL.USR"
[ "$(stat -c %a "$work/spool/nobody")" = 3733 ] || fail "admin init: drop box mode"
if [ "$(id -u)" -eq 0 ]; then [ "$(stat -c %U "$work/spool/nobody")" = nobody ] || fail "admin init: drop box owner"; fi
env -u DM_PROGRAM_DIR "$prefix/bin/dmtool" admin init "$work/spool" --admin boss --config "$work/etc/DMAIL.CFG" \
  >/dev/null 2>&1 && fail "admin init over an installation succeeded"

desktop-file-validate "$prefix/share/applications/dovrel-mail.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$prefix/share/metainfo/dovrel-mail.metainfo.xml" >/dev/null || fail "metainfo"

# Manual pages: every dmtool command is documented, and man renders them
# without warnings.
for page in windmail dmtool; do
  warnings=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1.gz" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || fail "man $page: $warnings"
done
text=$(MANWIDTH=200 man -l "$prefix/share/man/man1/dmtool.1.gz" 2>/dev/null)
for c in $(env -u DM_PROGRAM_DIR "$prefix/bin/dmtool" --help | sed -n 's/^  \([a-z-]*\) .*/\1/p'); do
  grep -q "^ *$c\b" <<<"$text" || fail "dmtool(1) lacks the command $c"
done
# The completion offers the commands.
words=$(bash -c "source '$prefix/share/bash-completion/completions/dmtool'; COMP_WORDS=(dmtool li); COMP_CWORD=1; _dmtool; echo \${COMPREPLY[*]}")
[ "$words" = "list" ] || fail "completion of 'dmtool li' gave '$words'"

# The Debian package.
command -v dpkg-deb >/dev/null || { echo "SKIP: no dpkg-deb"; exit 0; }
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/pkg" >/dev/null) || fail "cpack"
deb=$(ls "$work"/pkg/dovrel-mail_*.deb)
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/windmail ./usr/lib/dovrel-mail/WINDMAIL.DAT ./usr/share/applications/dovrel-mail.desktop \
         ./usr/share/doc/dovrel-mail/copyright; do
  grep -q " $f" <<<"$contents" || fail "package lacks $f"
done
dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6 || fail "package does not depend on Qt"
if command -v lintian >/dev/null; then
  errors=$(lintian "$deb" 2>/dev/null | grep '^E:' || true)
  [ -z "$errors" ] || fail "lintian: $errors"
fi
# As root on a machine without the program, the package installs, the
# menu knows it, and it goes again without a trace.
if [ "$(id -u)" -eq 0 ] && ! dpkg-query -W dovrel-mail >/dev/null 2>&1; then
  installed_package=1
  dpkg -i "$deb" >/dev/null 2>&1 || fail "dpkg -i"
  [ -x /usr/bin/windmail ] && /usr/bin/windmail -H || fail "installed windmail"
  [ -f /usr/share/applications/dovrel-mail.desktop ] || fail "installed desktop entry"
  grep -q '^x-scheme-handler/mailto=.*dovrel-mail.desktop' /usr/share/applications/mimeinfo.cache ||
    fail "the desktop does not know the program handles mailto: links"
  dpkg -r dovrel-mail >/dev/null 2>&1 || fail "dpkg -r"
  installed_package=0
  [ ! -e /usr/bin/windmail ] && [ ! -e /usr/lib/dovrel-mail ] || fail "files left after removal"
fi
echo "install test passed"
