#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks what a desktop and a package manager
# see: the files, the desktop entry and metainfo validators, the manual pages, where an installed
# program keeps its files, and the Debian package made of the same build.
set -euo pipefail
build=$1
app_id=io.github.sitekeys.SiteKeys
root=$(mktemp -d)
trap 'chmod -R u+w "$root"; rm -rf "$root"' EXIT
chmod 755 "$root"
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$root/dest" cmake --install "$build" --prefix /usr > /dev/null
dest=$root/dest/usr
expected=(
    bin/sitekeys
    bin/sitekeys-cli
    share/applications/$app_id.desktop
    share/icons/hicolor/scalable/apps/$app_id.svg
    share/metainfo/$app_id.metainfo.xml
    share/man/man1/sitekeys.1.gz
    share/man/man1/sitekeys-cli.1.gz
)
for file in "${expected[@]}"; do
    [[ -f $dest/$file ]] || fail "not installed: $file"
done
[[ -x $dest/bin/sitekeys && -x $dest/bin/sitekeys-cli ]] || fail "programs not executable"

desktop-file-validate "$dest/share/applications/$app_id.desktop" | grep -v ': hint: ' && fail "desktop entry"
appstreamcli validate --no-net "$dest/share/metainfo/$app_id.metainfo.xml" > /dev/null \
    || fail "metainfo"
for page in man1/sitekeys man1/sitekeys-cli ru/man1/sitekeys; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$dest/share/man/$page.1.gz" 2>&1 > /dev/null)
    [[ -z $warnings ]] || fail "man page $page: $warnings"
done

# Where the installed program keeps its files: beside itself while it may write there, else in
# the data folder. The command line shows it through the marker file it reads at the start of a
# run: one that cannot be read (a folder of that name) is told in the log.
printf 'alpha\n' > "$root/keys.txt"
printf '127.0.0.1:1\n' > "$root/urls.txt"
run_cli() { # user, data home; the log on standard output
    local as=()
    [[ $1 == root ]] || as=(setpriv --reuid="$1" --regid="$1" --clear-groups)
    env -i PATH=/usr/bin:/bin HOME="$2" XDG_DATA_HOME="$2/share" \
        "${as[@]}" "$dest/bin/sitekeys-cli" -k "$root/keys.txt" "$root/urls.txt" 2>&1 > /dev/null
}
unreadable_markers="Не удалось прочитать файл prioritymarkers.txt"
mkdir -p "$root/home" && chmod 777 "$root/home"
if [[ $(id -u) -eq 0 ]]; then user=65534; else user=$(id -u); fi
chmod 777 "$dest/bin"
mkdir "$dest/bin/prioritymarkers.txt"
grep -q "$unreadable_markers" <<< "$(run_cli "$user" "$root/home")" ||
    fail "writable folder: the files beside the program not read"
# Only the history of runs lives in the data folder then.
[[ -z $(find "$root/home/share/sitekeys" -type f ! -name 'history.sqlite*' 2>/dev/null) ]] ||
    fail "writable folder: data folder used"
[[ -s $root/home/share/sitekeys/history.sqlite ]] || fail "no history in the data folder"
ls "$dest/bin"/log-*.txt > /dev/null 2>&1 && fail "a log file beside the program without --log"
rmdir "$dest/bin/prioritymarkers.txt"
chmod 555 "$dest/bin"
mkdir "$root/home/share/sitekeys/prioritymarkers.txt"
grep -q "$unreadable_markers" <<< "$(run_cli "$user" "$root/home")" ||
    fail "read-only folder: the files in the data folder not read"
rmdir "$root/home/share/sitekeys/prioritymarkers.txt"
chmod 755 "$dest/bin"

# The package: its control fields and that it holds exactly what the install put down.
(cd "$build" && cpack -G DEB -B "$root/package" > /dev/null)
deb=$(ls "$root"/package/sitekeys_*.deb)
info=$(dpkg-deb -I "$deb")
grep -q '^ Package: sitekeys$' <<< "$info" || fail "package name"
grep -q '^ Section: net$' <<< "$info" || fail "package section"
grep -q '^ Maintainer: ' <<< "$info" || fail "package maintainer"
grep -q '^ Depends: .*libqt6widgets6.*' <<< "$info" || fail "dependencies: $info"
grep -q '^ Depends: .*libcurl4' <<< "$info" || fail "dependencies: $info"
diff <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort) \
     <(cd "$root/dest" && find . -type f | sed 's|^\./||' | sort) || fail "package contents differ from the install"
echo "install and package checks passed"
