#!/usr/bin/env bash
# The manual pages: groff finds nothing to warn about, man renders them with
# every section a sysop looks for, and the exit statuses they document are
# the ones the programs give.
# Arguments: SOURCE_DIR FAXPOST QHOUR VERSION
set -euo pipefail
src=$1 faxpost=$2 qhour=$3 version=$4

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The statuses first: they need no formatter.
# exit_status_documented PAGE STATUS WORDS: the EXIT STATUS section of PAGE
# lists STATUS with WORDS in its description.
exit_status_documented() {
    local page=$1 status=$2 words=$3
    awk -v s="$status" -v w="$words" '
        /^\.SH / { in_exit = ($0 ~ /EXIT STATUS/) }
        in_exit && prev_tp && $0 == ".B " s { want = 1; next }
        want { if (index($0, w)) found = 1; want = 0 }
        { prev_tp = ($0 == ".TP") }
        END { exit !found }' "$page"
}

status=0
(cd "$tmp" && "$faxpost" /? >/dev/null) || status=$?
exit_status_documented "$src/man/faxpost.1" "$status" "usage screen" ||
    fail "faxpost /? exits with $status, which faxpost.1 does not give for the usage screen"

# A read-only list is read but cannot be deleted: nothing is sent.
mkdir "$tmp/node"
printf '42\r\nDOC.TXT\r\n555-0100\r\n' >"$tmp/node/FAXPEND.LST"
chmod a-w "$tmp/node/FAXPEND.LST"
status=0
out=$(cd "$tmp/node" && TZ=EST5EDT SBBSCTRL="$tmp/ctrl" "$faxpost" '\nonexistent' /T=2) || status=$?
[[ $out == *$'\aERROR: Unable to delete FAXPEND.LST'* ]] ||
    fail "faxpost gave no delete message for a read-only list: $out"
grep -q 'ERROR: Unable to delete FAXPEND.LST' "$src/man/faxpost.1" ||
    fail "faxpost.1 does not list the delete message"
exit_status_documented "$src/man/faxpost.1" "$status" "could not be deleted" ||
    fail "faxpost exits with $status on a list it cannot delete, which faxpost.1 does not give"

# A fax program directory too long to hold stops the run before the list.
status=0
long_dir=$(printf 'D%.0s' $(seq 300))
(cd "$tmp" && "$faxpost" "$long_dir" >/dev/null) || status=$?
exit_status_documented "$src/man/faxpost.1" "$status" "longer than 255" ||
    fail "faxpost exits with $status on a 300-character directory, which faxpost.1 does not give"

status=0
(cd "$tmp" && "$qhour" /? >/dev/null) || status=$?
exit_status_documented "$src/man/qhour.1" "$status" "usage screen" ||
    fail "qhour /? exits with $status, which qhour.1 does not give for the usage screen"

# The title line carries the version the package is built with.
for page in faxpost qhour; do
    grep -q "^\.TH .* \"velmar-bbs-tools $version\" " "$src/man/$page.1" ||
        fail "$page.1 does not name version $version on its .TH line"
done

if grep -n '@[A-Z_]*@' "$src/man/faxpost.1" "$src/man/qhour.1"; then
    fail "a manual page still holds a placeholder"
fi

if ! command -v groff >/dev/null || ! command -v man >/dev/null; then
    echo "SKIP: groff or man is missing (Debian's groff-base and man-db)"
    exit 77
fi

for page in faxpost qhour; do
    file=$src/man/$page.1
    # groff -ww: every warning; -z: no output, only the complaints.
    warnings=$(groff -man -ww -z "$file" 2>&1)
    [ -z "$warnings" ] || fail "groff warns about $page.1:
$warnings"

    rendered=$(MANWIDTH=80 MANPAGER=cat PAGER=cat LC_ALL=C man -l "$file" 2>"$tmp/man.err")
    [ ! -s "$tmp/man.err" ] || fail "man -l $page.1 complains: $(cat "$tmp/man.err")"
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES ENVIRONMENT \
                   "EXIT STATUS" "POSIX NOTES" NOTES EXAMPLES "SEE ALSO"; do
        grep -qx "$section" <<<"$rendered" || fail "$page.1 has no $section section"
    done
    # No line runs past the 80 columns it was rendered for.
    long=$(awk 'length($0) > 80' <<<"$rendered")
    [ -z "$long" ] || fail "$page.1 renders lines wider than 80 columns:
$long"
done

echo "manual pages: ok"
