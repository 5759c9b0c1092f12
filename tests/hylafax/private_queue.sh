#!/usr/bin/env bash
# The private queue script itself: it starts two daemons of its own that take
# a real job, refuses what it must (a busy port, a folder in use, a folder that
# is not a queue of its own), and stop leaves no daemon and no folder behind.
set -uo pipefail
. "$(dirname "$0")/lib.sh"
need_hylafax

tmp=$(make_scratch) || exit 1
trap 'stop_queue "$tmp/q" 2>/dev/null; stop_queue "$tmp/r" 2>/dev/null; rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

start_queue "$tmp/q" || fail "the queue did not start"
[ "$QUEUE_SPOOL" = "$tmp/q/spool" ] || fail "start printed '$QUEUE_SPOOL', not the spool folder"
read -r _ faxq_pid <"$tmp/q/private-queue.pids"
hfaxd_pid=$(sed -n 's/^hfaxd //p' "$tmp/q/private-queue.pids")
for pid in "$faxq_pid" "$hfaxd_pid"; do
    [ -d "/proc/$pid" ] || fail "daemon $pid is not running"
done
ss -Hltnp "sport = :$QUEUE_PORT" | grep -q "127.0.0.1:$QUEUE_PORT .*pid=$hfaxd_pid," ||
    fail "hfaxd does not listen on the loopback port: $(ss -Hltnp "sport = :$QUEUE_PORT")"

# A job goes in at once (no "Unable to open scheduler FIFO").
echo "hello" >"$tmp/doc.txt"
out=$(sendfax -n -h "$QUEUE_SERVER" -d 5550100 "$tmp/doc.txt" 2>&1) || fail "sendfax: $out"
[[ $out == "request id is 1 "* ]] || fail "sendfax said: $out"
grep -qx 'number:5550100' "$tmp/q/spool/sendq/q1" || fail "job 1 is not in the queue"

# Refusals, each with a message and no harm to the running queue.
check_refused() {
    local what=$1 want=$2; shift 2
    local out status=0
    out=$("$private_queue" "$@" 2>&1) || status=$?
    [ "$status" -ne 0 ] || fail "$what: exit status 0"
    [[ $out == *"$want"* ]] || fail "$what: said '$out', expected '$want'"
}
check_refused "a busy port" "already in use" start "$tmp/r" "$QUEUE_PORT"
[ ! -e "$tmp/r" ] || fail "a refused start left $tmp/r"
check_refused "a folder in use" "not empty" start "$tmp/q" 1
mkdir "$tmp/plain" && echo keep >"$tmp/plain/file"
check_refused "a folder that is no queue" "is not a private queue" stop "$tmp/plain"
[ -f "$tmp/plain/file" ] || fail "stop removed a folder that was not a queue"
check_refused "a bad port" "port must be a number" start "$tmp/r" 12x
check_refused "no arguments" "usage" start
mkdir -m 700 "$tmp/closed"
check_refused "a folder uucp cannot reach" "uucp cannot reach" start "$tmp/closed/q" "$QUEUE_PORT"
[ ! -e "$tmp/closed/q" ] || fail "a refused start left $tmp/closed/q"

# A client session still open when the queue stops goes with it.
exec 3<>"/dev/tcp/127.0.0.1/$QUEUE_PORT"
read -r -t 5 greeting <&3 || fail "no greeting from hfaxd"
[[ $greeting == 220* ]] || fail "hfaxd greeted with: $greeting"

"$private_queue" stop "$tmp/q" || fail "stop failed"
exec 3>&-
[ ! -e "$tmp/q" ] || fail "stop left $tmp/q"
for pid in "$faxq_pid" "$hfaxd_pid"; do
    if [ -r "/proc/$pid/stat" ]; then
        state=$(sed -e 's/^.*) //' "/proc/$pid/stat" | cut -d' ' -f1)
        [ "$state" = Z ] || fail "daemon $pid still runs (state $state)"
    fi
done
ss -Hltn "sport = :$QUEUE_PORT" | grep -q . && fail "port $QUEUE_PORT still listens"
pgrep -f -- "-q $tmp/q/spool" >/dev/null && fail "a process of the queue is left"
echo "private queue: ok"
