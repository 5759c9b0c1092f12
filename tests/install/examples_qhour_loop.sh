#!/usr/bin/env bash
# examples/scripts/qhour-loop.sh with qhour and faxpost played by stand-ins:
# the error levels pick the nightly, hourly and quarter-hourly jobs, faxpost
# runs after every wait with the settings given, and the loop stops when
# qhour ends with something that is not an error level.
# Arguments: SOURCE_DIR
set -euo pipefail
src=$1

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$tmp/bin" "$tmp/node/jobs"
trace=$tmp/trace

# qhour stand-in: the next level of its list; past the list, Ctrl-C as the
# terminal delivers it, to the loop's shell as well, and status 130.
cat >"$tmp/bin/qhour" <<'STUB'
#!/bin/sh
n=$(cat qhour.count 2>/dev/null || echo 0)
echo $((n + 1)) > qhour.count
set -- 30 102 170 239 0 135 Ctrl-C
shift "$n"
echo "qhour -> $1" >>"$TRACE"
if [ "$1" = Ctrl-C ]; then
    kill -INT "$PPID"
    exit 130
fi
exit "$1"
STUB
cat >"$tmp/bin/faxpost" <<'STUB'
#!/bin/sh
printf 'faxpost %s in %s\n' "$*" "${PWD##*/}" >>"$TRACE"
exit 3
STUB
for job in nightly hourly quarterly; do
    printf '#!/bin/sh\necho "%s job" >>"$TRACE"\n' "$job" >"$tmp/node/jobs/$job"
done
chmod 755 "$tmp/bin/"* "$tmp/node/jobs/"*

status=0
(cd "$tmp" && TRACE=$trace PATH="$tmp/bin:$PATH" NODE_DIR=node FAX_DIR='\srv\fax' FAX_TYPE=2 \
    sh "$src/examples/scripts/qhour-loop.sh" >"$tmp/out" 2>"$tmp/err") || status=$?
[ "$status" -eq 130 ] || fail "the loop ended with $status, not 130: $(cat "$tmp/err")"
grep -q 'interrupted; stopping' "$tmp/err" || fail "no stop message: $(cat "$tmp/err")"

fax="faxpost \\srv\\fax /T=2 in node"
expected=$(printf '%s\n' \
    "qhour -> 30" "nightly job" "hourly job" "quarterly job" "$fax" \
    "qhour -> 102" "quarterly job" "$fax" \
    "qhour -> 170" "hourly job" "quarterly job" "$fax" \
    "qhour -> 239" "quarterly job" "$fax" \
    "qhour -> 0" "hourly job" "quarterly job" "$fax" \
    "qhour -> 135" "quarterly job" "$fax" \
    "qhour -> Ctrl-C")
[ "$(cat "$trace")" = "$expected" ] || fail "the loop ran
--- expected
$expected
--- got
$(cat "$trace")"
grep -q 'faxpost ended with status 3' "$tmp/out" || fail "faxpost's status was not reported: $(cat "$tmp/out")"

# A missing program stops the loop before the first wait, instead of
# passing the shell's 127 off as an error level.
status=0
(cd "$tmp" && PATH="$tmp/bin:$PATH" NODE_DIR=node QHOUR=no-such-qhour \
    sh "$src/examples/scripts/qhour-loop.sh" >/dev/null 2>"$tmp/err") || status=$?
[ "$status" -eq 127 ] || fail "a missing qhour ended the loop with $status"
grep -q 'cannot find no-such-qhour' "$tmp/err" || fail "no message for a missing qhour"

# A fax program directory with slashes would reach faxpost as an option.
status=0
(cd "$tmp" && PATH="$tmp/bin:$PATH" NODE_DIR=node FAX_DIR=/srv/fax \
    sh "$src/examples/scripts/qhour-loop.sh" >/dev/null 2>"$tmp/err") || status=$?
[ "$status" -eq 2 ] || fail "FAX_DIR=/srv/fax ended the loop with $status"
grep -qF "write FAX_DIR with backslashes ('\srv\fax')" "$tmp/err" ||
    fail "no message for FAX_DIR with slashes: $(cat "$tmp/err")"

echo "qhour loop: ok"
