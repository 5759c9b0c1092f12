#!/usr/bin/env bash
# cpack -G DEB: the package carries a proper name, version, description,
# maintainer and the dependencies dpkg-shlibdeps found in the binaries; it
# holds the programs, manual pages and documents; unpacked into a scratch
# root (dpkg -x, and dpkg --root where dpkg allows it), both programs run.
# Everything happens in a temporary folder, never in the build folder.
# Arguments: CPACK BUILD_DIR VERSION
set -euo pipefail
cpack=$1 build=$2 upstream=$3
package=velmar-bbs-tools
# The package's own revision follows the upstream version.
version=$upstream-1

for tool in dpkg dpkg-deb dpkg-shlibdeps; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is missing (Debian's dpkg and dpkg-dev)"
        exit 77
    fi
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
    { cat "$tmp/cpack.log" >&2; fail "cpack -G DEB failed"; }
arch=$(dpkg --print-architecture)
deb=$tmp/out/${package}_${version}_${arch}.deb
[ -f "$deb" ] || fail "no $deb; cpack made: $(ls "$tmp/out")"

# Control fields.
info=$(dpkg-deb -I "$deb")
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = "$package" ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] ||
    fail "Maintainer is not 'Name <address>': $(field Maintainer)"
[ "$(field Section)" = comm ] || fail "Section: $(field Section)"
# The dependencies come from the binaries: the C and C++ runtimes at least.
depends=$(field Depends)
[[ $depends == *libc6* ]] || fail "Depends lacks libc6: $depends"
[[ $depends == *libstdc++6* ]] || fail "Depends lacks libstdc++6: $depends"
# The adapters' tools are suggested, never required.
[ "$(field Suggests)" = "hylafax-client, hylafax-server, efax, ghostscript, libtiff-tools" ] ||
    fail "Suggests: $(field Suggests)"
[[ $depends != *hylafax* ]] || fail "Depends requires HylaFAX: $depends"
description=$(field Description)
[[ $(head -n1 <<<"$description") == "BBS fax callout and quarter-hour wait programs" ]] ||
    fail "Description synopsis: $(head -n1 <<<"$description")"
[[ $description == *FAXPEND.LST* && $description == *"quarter hour"* ]] ||
    fail "Description has no long part: $description"
grep -q 'Installed-Size:' <<<"$info" || fail "no Installed-Size field"

# Contents: programs, manual pages, documents, nothing of the build.
contents=$(dpkg -c "$deb")
mode_of() { awk -v p="./$1" '$NF == p { print $1 }' <<<"$contents"; }
for p in usr/bin/faxpost usr/bin/qhour; do
    [ "$(mode_of "$p")" = -rwxr-xr-x ] || fail "$p: mode '$(mode_of "$p")'"
done
for p in usr/share/man/man1/faxpost.1.gz usr/share/man/man1/qhour.1.gz \
         "usr/share/doc/$package/README.md" \
         "usr/share/doc/$package/copyright" \
         "usr/share/doc/$package/changelog.Debian.gz" \
         "usr/share/lintian/overrides/$package" \
         "usr/share/doc/$package/examples/scripts/QHOURLUP.BAT" \
         "usr/share/$package/adapters/README.md" \
         "usr/share/$package/adapters/adapter-lib.sh" \
         "usr/lib/systemd/system/velmar-faxpost@.service" \
         "usr/lib/systemd/system/velmar-faxpost@.timer" \
         "usr/lib/systemd/system/velmar-fax-outcomes@.service" \
         "usr/lib/systemd/system/velmar-fax-outcomes@.timer" \
         "usr/share/doc/$package/examples/systemd/node1.conf"; do
    [ "$(mode_of "$p")" = -rw-r--r-- ] || fail "$p: mode '$(mode_of "$p")'"
done
[ "$(mode_of "usr/share/doc/$package/examples/scripts/faxpost-node")" = -rwxr-xr-x ] ||
    fail "examples/scripts/faxpost-node is not executable in the package"
[ "$(mode_of "usr/share/doc/$package/examples/scripts/qhour-loop.sh")" = -rwxr-xr-x ] ||
    fail "examples/scripts/qhour-loop.sh is not executable in the package"
for p in zfax/zfax bgfax/bgfax bgfax/makefax send-hylafax convert-g3; do
    [ "$(mode_of "usr/share/$package/adapters/$p")" = -rwxr-xr-x ] ||
        fail "adapters/$p is not executable in the package"
done
[ "$(mode_of "usr/lib/$package/adapter-files")" = -rwxr-xr-x ] ||
    fail "the adapters' helper usr/lib/$package/adapter-files: mode '$(mode_of "usr/lib/$package/adapter-files")'"
awk '{ print $2 }' <<<"$contents" | grep -vqx 'root/root' &&
    fail "files not owned by root/root: $(awk '$2 != "root/root"' <<<"$contents")"
awk '{ print $NF }' <<<"$contents" | grep -v '^\./usr/' | grep -vqx '\./' &&
    fail "files outside /usr: $(awk '{ print $NF }' <<<"$contents" | grep -v '^\./usr/')"
grep -qE 'CMakeFiles|\.o$|_CPack_Packages' <<<"$contents" && fail "build files in the package"

# The copyright file names the licence, and the changelog's first entry is
# this version, both as Debian reads them.
dpkg -x "$deb" "$tmp/root"
doc=$tmp/root/usr/share/doc/$package
grep -qx 'License: BSD-2-clause' "$doc/copyright" || fail "copyright names no BSD-2-clause licence"
grep -qx 'Copyright: 2026 The Velmar BBS tools authors' "$doc/copyright" ||
    fail "copyright names no holder"
[[ $(gzip -dc "$doc/changelog.Debian.gz" | head -n1) == "$package ($version) "* ]] ||
    fail "changelog's first line: $(gzip -dc "$doc/changelog.Debian.gz" | head -n1)"
if command -v dpkg-parsechangelog >/dev/null; then
    gzip -dc "$doc/changelog.Debian.gz" >"$tmp/changelog"
    [ "$(dpkg-parsechangelog -l "$tmp/changelog" -S Version)" = "$version" ] ||
        fail "dpkg-parsechangelog reads another version"
fi
for page in faxpost qhour; do
    gzip -t "$tmp/root/usr/share/man/man1/$page.1.gz" || fail "$page.1.gz is no gzip file"
done

# The programs run from the unpacked tree.
run_programs() {
    local bin=$1 out status
    mkdir -p "$tmp/node"
    status=0
    out=$(cd "$tmp/node" && TZ=EST5EDT "$bin/faxpost" '\nonexistent' /T=3) || status=$?
    [ "$status" -eq 0 ] || fail "$bin/faxpost without a list exited with $status"
    [[ $out == *"Velmar FAX Callout Utility"* ]] || fail "faxpost printed no banner: $out"
    out=$(cd "$tmp/node" && "$bin/qhour" /?) || true
    [[ $out == *"Usage: QHOUR [xx]"* ]] || fail "qhour /? printed no usage screen: $out"
    [ -z "$(ls -A "$tmp/node")" ] || fail "the programs left files behind"
    rmdir "$tmp/node"
}
run_programs "$tmp/root/usr/bin"

# dpkg --root installs it for real into an empty dpkg database (the
# dependencies live in the host's database, not in that one).
if [ "$(id -u)" -eq 0 ]; then
    admin=$tmp/dpkgroot/var/lib/dpkg
    mkdir -p "$admin/info" "$admin/updates" "$tmp/dpkgroot/usr/bin"
    : >"$admin/status"
    : >"$admin/available"
    dpkg --root="$tmp/dpkgroot" --force-depends --force-script-chrootless \
         --log=/dev/null -i "$deb" >"$tmp/dpkg.log" 2>&1 ||
        { cat "$tmp/dpkg.log" >&2; fail "dpkg --root -i failed"; }
    dpkg --root="$tmp/dpkgroot" -s "$package" | grep -qx 'Status: install ok installed' ||
        fail "dpkg --root does not list the package as installed"
    run_programs "$tmp/dpkgroot/usr/bin"
fi

echo "Debian package: ok ($(basename "$deb"))"
