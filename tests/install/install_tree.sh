#!/usr/bin/env bash
# cmake --install with DESTDIR and with --prefix: the tree holds the two
# programs, their manual pages, the adapters, the README and the examples, with the right
# modes, and the installed programs run.
# Arguments: CMAKE BUILD_DIR SOURCE_DIR
set -euo pipefail
cmake=$1 build=$2 src=$3
package=velmar-bbs-tools

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The tree below ROOT (a prefix) must hold exactly what the install rules
# promise; the demo site that may sit among the examples is not ours to list.
check_tree() {
    local root=$1
    local doc=$root/share/doc/$package
    local expected actual
    expected=$(cd "$src" && {
        echo bin/faxpost
        echo bin/qhour
        echo share/man/man1/faxpost.1.gz
        echo share/man/man1/qhour.1.gz
        echo "share/doc/$package/README.md"
        echo "share/doc/$package/copyright"
        echo "share/doc/$package/changelog.Debian.gz"
        echo "share/lintian/overrides/$package"
        echo "lib/systemd/system/velmar-faxpost@.service"
        echo "lib/systemd/system/velmar-faxpost@.timer"
        echo "lib/systemd/system/velmar-fax-outcomes@.service"
        echo "lib/systemd/system/velmar-fax-outcomes@.timer"
        echo "lib/$package/adapter-files"
        find examples/scripts examples/systemd -type f ! -name .gitattributes |
            sed "s|^|share/doc/$package/|"
        find adapters \( -path adapters/windows -o -path adapters/posix \) -prune -o -type f ! -name .gitattributes \
            ! -name CMakeLists.txt -print | sed "s|^|share/$package/|"
    } | LC_ALL=C sort -u)
    actual=$(cd "$root" && find . \( -type f -o -type l \) | sed 's|^\./||' |
             grep -v "^share/doc/$package/examples/site/" | LC_ALL=C sort)
    [ "$expected" = "$actual" ] ||
        fail "install tree under $root differs:
$(diff <(echo "$expected") <(echo "$actual") || true)"

    for p in bin/faxpost bin/qhour; do
        [ -x "$root/$p" ] || fail "$p is not executable"
    done
    for page in faxpost.1 qhour.1; do
        gzip -dc "$root/share/man/man1/$page.gz" | cmp -s "$src/man/$page" - ||
            fail "$page.gz differs from man/$page"
    done
    cmp -s "$src/cmake/debian/copyright" "$doc/copyright" || fail "copyright differs"
    cmp -s "$src/README.md" "$doc/README.md" || fail "README.md differs"
    # Batch files keep their DOS line ends; scripts and adapters stay runnable.
    cmp -s "$src/examples/scripts/QHOURLUP.BAT" "$doc/examples/scripts/QHOURLUP.BAT" ||
        fail "QHOURLUP.BAT differs"
    [ -x "$doc/examples/scripts/qhour-loop.sh" ] || fail "qhour-loop.sh is missing or not executable"
    for f in zfax/zfax bitfax/bitfax quicklink/convert quicklink/qld001 \
             cpcfax/convert cpcfax/ccomsend faxtalk/convert faxtalk/sendafax \
             multiexpress/sendfax bgfax/makefax bgfax/bgfax send-hylafax convert-g3; do
        [ -x "$root/share/$package/adapters/$f" ] || fail "adapters/$f is missing or not executable"
    done
    [ -f "$root/share/$package/adapters/adapter-lib.sh" ] || fail "adapters/adapter-lib.sh is missing"
    [ -x "$root/lib/$package/adapter-files" ] || fail "lib/$package/adapter-files is missing or not executable"
}

# The installed programs run on their own: faxpost without a list ends with
# status 0 and touches nothing; qhour /? shows its usage screen.
run_programs() {
    local bin=$1 out status
    mkdir -p "$tmp/node"
    status=0
    out=$(cd "$tmp/node" && TZ=EST5EDT SBBSCTRL=/nonexistent "$bin/faxpost" '\nonexistent' /T=7) ||
        status=$?
    [ "$status" -eq 0 ] || fail "$bin/faxpost without a list exited with $status"
    [[ $out == *"Velmar FAX Callout Utility"* ]] || fail "faxpost printed no banner: $out"
    [ -z "$(ls -A "$tmp/node")" ] || fail "faxpost without a list left files behind"
    out=$(cd "$tmp/node" && "$bin/qhour" /?) || true
    [[ $out == *"Usage: QHOUR [xx]"* ]] || fail "qhour /? printed no usage screen: $out"
    [ -z "$(ls -A "$tmp/node")" ] || fail "qhour /? left files behind"
    rmdir "$tmp/node"
}

# 1. The packager's way: a prefix of /usr, staged below DESTDIR.
DESTDIR=$tmp/stage "$cmake" --install "$build" --prefix /usr >/dev/null
check_tree "$tmp/stage/usr"
[ "$(ls -A "$tmp/stage")" = usr ] || fail "DESTDIR holds more than usr/: $(ls -A "$tmp/stage")"
run_programs "$tmp/stage/usr/bin"

# 2. The sysop's way: a prefix of one's own, no DESTDIR.
"$cmake" --install "$build" --prefix "$tmp/opt/velmar" >/dev/null
check_tree "$tmp/opt/velmar"
run_programs "$tmp/opt/velmar/bin"

echo "install tree: ok"
