#!/usr/bin/env bash
# examples/scripts/qhour-loop.sh with qhour and faxpost played by stand-ins:
# the error levels pick the nightly, hourly and quarter-hourly jobs,
# faxpost-node checks and runs faxpost after every wait with the node's
# settings file, and the loop stops when qhour ends with something that is
# not an error level. Only trusted programs run: a job others may write is
# refused, and so is a settings file others may write.
# Arguments: SOURCE_DIR
set -euo pipefail
src=$1

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$tmp/bin" "$tmp/node" "$tmp/jobs"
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
[ "$1" = --check ] && exit 0
exit 3
STUB
for job in nightly hourly quarterly; do
    printf '#!/bin/sh\necho "%s job" >>"$TRACE"\n' "$job" >"$tmp/jobs/$job"
done
chmod 755 "$tmp/bin/"* "$tmp/jobs/"*
cat >"$tmp/node1.conf" <<CONF
NODE_DIR=$tmp/node
JOBS_DIR=$tmp/jobs
FAX_DIR='\\srv\\fax'
FAX_TYPE=2
FAXPOST=$tmp/bin/faxpost
LOG_DIR=$tmp/logs
CONF

loop() {
    status=0
    (cd "$tmp" && env TRACE="$trace" PATH="$tmp/bin:$PATH" "$@" \
        sh "$src/examples/scripts/qhour-loop.sh" "$tmp/node1.conf" >"$tmp/out" 2>"$tmp/err") || status=$?
}

loop
[ "$status" -eq 130 ] || fail "the loop ended with $status, not 130: $(cat "$tmp/err")"
grep -q 'interrupted; stopping' "$tmp/err" || fail "no stop message: $(cat "$tmp/err")"

fax=$(printf '%s\n' "faxpost --check \\srv\\fax /T=2 in node" "faxpost \\srv\\fax /T=2 in node" \
    "faxpost --outcomes in node")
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
grep -q 'faxpost-node ended with status 3' "$tmp/err" || fail "faxpost's status was not reported: $(cat "$tmp/err")"
grep -q 'the run ended with status 3' "$tmp/err" || fail "faxpost-node gave no reason: $(cat "$tmp/err")"
[ -s "$tmp/logs/screen.log" ] || fail "no screen log made"

# A job others may write is refused, and said so; the others still run.
rm -f "$tmp/node/qhour.count" "$trace"
chmod o+w "$tmp/jobs/quarterly"
loop
grep -q "$tmp/jobs/quarterly: not trusted or not executable; not run" "$tmp/err" ||
    fail "no refusal of an untrusted job: $(cat "$tmp/err")"
grep -q 'quarterly job' "$trace" && fail "an untrusted job ran"
grep -q 'nightly job' "$trace" || fail "the trusted jobs did not run"
chmod o-w "$tmp/jobs/quarterly"

# A missing program stops the loop before the first wait, instead of
# passing the shell's 127 off as an error level.
loop QHOUR=no-such-qhour
[ "$status" -eq 127 ] || fail "a missing qhour ended the loop with $status"
grep -q 'cannot find no-such-qhour' "$tmp/err" || fail "no message for a missing qhour"

# A program in a folder others may write is not run.
mkdir -p "$tmp/open"
cp "$tmp/bin/qhour" "$tmp/open/qhour"
chmod 777 "$tmp/open"
loop QHOUR=$tmp/open/qhour
[ "$status" -eq 126 ] || fail "a qhour in a folder others may write ended the loop with $status"
grep -q 'not in a trusted folder' "$tmp/err" || fail "no message for an untrusted qhour: $(cat "$tmp/err")"

# A settings file others may write is refused before anything runs.
chmod o+w "$tmp/node1.conf"
loop
[ "$status" -eq 2 ] || fail "a settings file others may write ended the loop with $status"
chmod o-w "$tmp/node1.conf"

# A fax program directory with slashes would reach faxpost as an option.
sed -i "s|^FAX_DIR=.*|FAX_DIR=/srv/fax|" "$tmp/node1.conf"
loop
[ "$status" -eq 2 ] || fail "FAX_DIR=/srv/fax ended the loop with $status"
grep -qF "write FAX_DIR with backslashes ('\\srv\\fax')" "$tmp/err" ||
    fail "no message for FAX_DIR with slashes: $(cat "$tmp/err")"

echo "qhour loop: ok"
