#!/usr/bin/env bash
# lintian on the Debian package that cpack makes: no error and no warning
# (the one tag the package overrides carries its reason in the override).
# Arguments: CPACK BUILD_DIR VERSION
set -euo pipefail
cpack=$1 build=$2 upstream=$3
package=velmar-bbs-tools

for tool in lintian dpkg dpkg-shlibdeps; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is missing (Debian's lintian, dpkg and dpkg-dev)"
        exit 77
    fi
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
    { cat "$tmp/cpack.log" >&2; fail "cpack -G DEB failed"; }
deb=$tmp/out/${package}_${upstream}-1_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $deb; cpack made: $(ls "$tmp/out")"

status=0
report=$(lintian --fail-on error,warning --display-level '>=warning' "$deb" 2>&1) || status=$?
report=$(grep -v '^running with root privileges is not recommended!$' <<<"$report" || true)
[ "$status" -eq 0 ] || fail "lintian (status $status):
$report"
[ -z "$report" ] || fail "lintian reports:
$report"
echo "lintian: no error, no warning ($(basename "$deb"))"
