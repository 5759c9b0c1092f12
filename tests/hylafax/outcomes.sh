#!/usr/bin/env bash
# Outcome notices for types 2 to 7 against a real HylaFAX queue with no
# modem: two BBS nodes (each its own data directory) share one server
# through the installed adapters and the real faxpost; "faxpost --outcomes"
# lists what is pending, gives status 1 and loses nothing while the server
# is down, delivers what ended while no collection ran (the node was down),
# writes each caller's notice once into that node's message file only, also
# when two collections run at once, and tells the caller of a fax the
# server never took why it failed. Jobs end here by removal (no modem): the
# SENT notices come from the real calls in tests/fax-loopback.
# Arguments: CMAKE BUILD_DIR FAXPOST
set -uo pipefail
cmake=$1 build=$2 FAXPOST=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
need_hylafax
tmp=$(make_scratch) || exit 1
trap 'stop_queue "$tmp/queue"; rm -rf "$tmp"' EXIT
. "$here/../adapters/lib.sh"
setup_site "$cmake" "$build"
start_queue "$tmp/queue" || fail "no queue"
# The outcome folders' default lies in the user's state folder.
mkdir -m 700 "$tmp/home"
export HOME=$tmp/home FAXSERVER=$QUEUE_SERVER FAX_SEND_COMMAND=$ADAPTERS/send-hylafax \
    FAX_CONVERT_COMMAND=$ADAPTERS/convert-g3
unset XDG_STATE_HOME FAX_OUTCOME_DIR FAX_OUTCOME_FORGET_MINUTES
removed="FAILED (removed from the fax queue).  Please try again."

# node SITE USER TYPE FOLDER NUMBER...: one faxpost run on node SITE (its
# SBBSCTRL SITE/ctrl, messages in SITE/DATA/MSGS) for USER's list of one
# text document to each NUMBER.
node() {
    local site=$1 user=$2 type=$3 folder=$4 number list
    shift 4
    mkdir -p "$site/ctrl" "$site/DATA/MSGS" "$site/node/docs"
    printf 'Order 4711\r\nTwo boxes of paper.\r\n' >"$site/node/docs/ORDER.TXT"
    list="$user"$'\r\n'
    for number in "$@"; do list+=$'docs\\ORDER.TXT\r\n'"$number"$'\r\n'; done
    printf '%s' "$list" >"$site/node/FAXPEND.LST"
    (cd "$site/node" && SBBSCTRL=$site/ctrl "$FAXPOST" "$(tr / '\\' <<<"$ADAPTERS/$folder")" "/T=$type") \
        >/dev/null 2>>"$tmp/stderr" || fail "faxpost on $site: status $?"
}

# collect SITE: faxpost --outcomes for node SITE; sets out and status.
collect() {
    status=0
    out=$(SBBSCTRL=$1/ctrl "$FAXPOST" --outcomes 2>&1) || status=$?
}

# told SITE USER: the outcome notices of USER on node SITE, one a line,
# without the prefix and line end ("attempted" notices left out).
told() {
    [ -f "$1/DATA/MSGS/$(printf '%04d' "$2").MSG" ] || return 0
    grep -av 'was attempted' "$1/DATA/MSGS/$(printf '%04d' "$2").MSG" |
        sed -e 's/^\x01r\x01hVelmar FAX:\x01y Your FAX to //' -e 's/\r$//'
}

job_of() { sed -n "s/.* to $1 as job \\([0-9][0-9]*\\).*/\\1/p" "$FAX_ADAPTER_LOG" | tail -n 1; }

A=$tmp/a B=$tmp/b
node "$A" 7 2 bitfax 5550100 555-0101
node "$B" 7 6 multiexpress 5550200
node "$A" 8 7 bgfax 5550102
for n in 5550100 555-0101 5550200 5550102; do
    [ -n "$(job_of "$n")" ] || fail "no job for $n: $(cat "$FAX_ADAPTER_LOG" "$tmp/stderr")"
done

# --- All pending: each node lists its own records only ----------------------
collect "$A"
expect "node A, all pending: status" 0 "$status"
expect "node A, all pending: lines" "3 pending" "$(grep -c '^pending ' <<<"$out") pending"
for n in 5550100 555-0101 5550102; do
    grep -q "^pending .* number $n  job $(job_of "$n")  server $QUEUE_SERVER  state [A-Z]*$" <<<"$out" ||
        fail "node A does not list $n as pending: $out"
done
grep -q 5550200 <<<"$out" && fail "node A lists node B's fax: $out"
folder_a=$(sed -n 's/^outcomes folder //p' <<<"$out")
collect "$B"
expect "node B, all pending: lines" "1 pending" "$(grep -c '^pending ' <<<"$out") pending"
folder_b=$(sed -n 's/^outcomes folder //p' <<<"$out")
[ "$folder_a" != "$folder_b" ] || fail "two BBS nodes share the outcome folder $folder_a"
case $folder_a in "$HOME"/.local/state/velmar-bbs-tools/outcomes/data-*) ;; *) fail "folder $folder_a" ;; esac
expect "the folder's mode" "700 $(id -u)" "$(stat -c '%a %u' "$folder_a")"
expect "nothing told yet" "" "$(told "$A" 7)$(told "$A" 8)$(told "$B" 7)"

# --- The server down: status 1, every record kept ----------------------------
hfaxd_pid=$(sed -n 's/^hfaxd //p' "$tmp/queue/private-queue.pids")
kill "$hfaxd_pid" && while kill -0 "$hfaxd_pid" 2>/dev/null && [ "$(ps -o stat= -p "$hfaxd_pid")" != Z ]; do sleep 0.05; done
before=$(ls "$folder_a")
collect "$A"
expect "server down: status" 1 "$status"
grep -q "^server $QUEUE_SERVER could not be asked" <<<"$out" || fail "server down: $out"
expect "server down: pending" 3 "$(grep -c '^pending .*server not reachable' <<<"$out")"
expect "server down: the records" "$before" "$(ls "$folder_a")"

# --- Jobs end while no node collects (the nodes were down) -------------------
setsid /usr/sbin/hfaxd -d -q "$QUEUE_SPOOL" -l 127.0.0.1 -i "$QUEUE_PORT" </dev/null >/dev/null 2>&1 &
echo "hfaxd $!" >>"$tmp/queue/private-queue.pids"
for ((i = 0; i < 100; i++)); do ss -Hltn "sport = :$QUEUE_PORT" | grep -q . && break; sleep 0.05; done
for n in 5550100 5550200 5550102; do faxrm -h "$QUEUE_SERVER" "$(job_of "$n")" >/dev/null 2>&1; done
for n in 5550100 5550200 5550102; do
    for ((i = 0; i < 100; i++)); do [ -f "$QUEUE_SPOOL/doneq/q$(job_of "$n")" ] && break; sleep 0.05; done
done

# Node A twice at once, then once more: one notice each, in A's files only.
collect "$A" & first=$!
collect "$A" & second=$!
wait "$first" "$second"
collect "$A"
expect "node A, user 7" "5550100 $removed" "$(told "$A" 7)"
expect "node A, user 8" "5550102 $removed" "$(told "$A" 8)"
expect "node B before its collection" "" "$(told "$B" 7)"
grep -q "^pending .* number 555-0101 " <<<"$out" || fail "555-0101 is no longer pending: $out"
collect "$B"
expect "node B: status" 0 "$status"
expect "node B, user 7" "5550200 $removed" "$(told "$B" 7)"
expect "node A's user 7 after B's collection" "5550100 $removed" "$(told "$A" 7)"

# --- A submission the server could not number is tried again -----------------
# The server's sequence number file held by another node's submission: no
# job exists, so sendfax is run again (here the first two runs fail so).
# flaky FOLDER FAILS: a sendfax in FOLDER that fails its first FAILS runs.
flaky() {
    mkdir -p "$1"
    cat >"$1/sendfax" <<EOF
#!/bin/sh
n=\$((\$(cat "$1/runs" 2>/dev/null || echo 0) + 1))
echo \$n >"$1/runs"
if [ \$n -le $2 ]; then
    echo "Unable to open sequence number file /var/spool/hylafax/etc/seqf; File exists."
    exit 1
fi
exec /usr/bin/sendfax "\$@"
EOF
    chmod 755 "$1/sendfax"
}
flaky "$tmp/flaky2" 2
PATH=$tmp/flaky2:$PATH node "$A" 10 2 bitfax 5550400
expect "passing refusal: sendfax runs" 3 "$(cat "$tmp/flaky2/runs")"
[ -n "$(job_of 5550400)" ] || fail "passing refusal: not queued: $(tail -5 "$FAX_ADAPTER_LOG")"
flaky "$tmp/flaky9" 9
PATH=$tmp/flaky9:$PATH node "$A" 11 2 bitfax 5550401
expect "lasting refusal: sendfax runs" 4 "$(cat "$tmp/flaky9/runs")"
collect "$A"
expect "lasting refusal: told" "5550401 FAILED (the fax server was too busy).  Please try again." \
    "$(told "$A" 11)"
grep -q "^pending .* number 5550400 " <<<"$out" || fail "passing refusal: not pending: $out"

# --- A fax the adapters gave up on before any server saw it -----------------
# A document outside FAX_DOCUMENT_DIRS: bitfax refuses it; for bgfax makefax
# refuses it and bgfax finds nothing to send. Each caller hears why, once.
mkdir -p "$A/node/docs" "$tmp/elsewhere"
echo "not for callers" >"$tmp/elsewhere/SECRET.TXT"
for t in "2 bitfax 12" "7 bgfax 13"; do
    read -r type folder user <<<"$t"
    printf '%s\r\n%s\r\n5550500\r\n' "$user" "$(tr / '\\' <<<"$tmp/elsewhere/SECRET.TXT")" >"$A/node/FAXPEND.LST"
    (cd "$A/node" && FAX_DOCUMENT_DIRS=$A/node/docs SBBSCTRL=$A/ctrl "$FAXPOST" \
        "$(tr / '\\' <<<"$ADAPTERS/$folder")" "/T=$type") >/dev/null 2>>"$tmp/stderr"
done
collect "$A"
collect "$A"
expect "refused document, bitfax: told" "5550500 FAILED (the document may not be faxed).  Please try again." \
    "$(told "$A" 12)"
expect "refused document, bgfax: told" \
    "5550500 FAILED (the document could not be made a fax).  Please try again." "$(told "$A" 13)"

# --- A fax the server never took ---------------------------------------------
stop_queue "$tmp/queue"
node "$B" 9 2 bitfax 5550300
collect "$B"
expect "not taken: status" 0 "$status"
expect "not taken: told" "5550300 FAILED (the fax server could not be reached).  Please try again." \
    "$(told "$B" 9)"
echo "outcome notices with HylaFAX: ok"
