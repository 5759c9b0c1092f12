#!/usr/bin/env bash
# What the caller is told for ZFAX (types 0 and 1) with send-hylafax against
# a real queue with no modem: a job not sent within FAX_WAIT_SECONDS is
# removed (and the server shows it removed) and gives exactly one FAILED
# notice, with one job submitted for all of faxpost's attempts; a server that
# is down or refuses gives FAILED (types 0 and 1) and a failing adapter
# (type 2); send-hylafax stopped while it waits removes its job first.
# Arguments: CMAKE BUILD_DIR FAXPOST
set -uo pipefail
cmake=$1 build=$2 FAXPOST=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
need_hylafax
tmp=$(make_scratch) || exit 1
trap 'stop_queue "$tmp/queue"; stop_queue "$tmp/refusing"; rm -rf "$tmp"' EXIT
. "$here/../adapters/lib.sh"
setup_site "$cmake" "$build"
start_queue "$tmp/queue" || fail "no queue"
export FAXSERVER=$QUEUE_SERVER FAX_SEND_COMMAND=$ADAPTERS/send-hylafax
spool=$QUEUE_SPOOL
list=$'7\r\ndocs\\LETTERHEAD.TXT\r\n555-0100\r\n'

# --- Not sent in time: removed, one FAILED notice, one job -----------------
for type in 0 1; do
    before=$(queued_jobs "$spool")
    FAX_WAIT_SECONDS=2 run_faxpost "$type" zfax "$list"
    expect "type $type, not sent in time: notices" FAILED "$(notices)"
    expect "type $type, not sent in time: jobs submitted" $((before + 1)) "$(queued_jobs "$spool")"
    job=$(sed -n 's/.* as job \([0-9][0-9]*\).*/\1/p' "$FAX_ADAPTER_LOG")
    qfile=$spool/doneq/q$job
    [ -f "$qfile" ] || fail "type $type: job $job was not removed from the queue"
    expect "type $type: the removed job's state" 8 "$(job_field "$qfile" state)"
    expect "type $type: the removed job's number" 555-0100 "$(job_field "$qfile" number)"
    grep -q "failed: job $job to 555-0100 not sent within 2 seconds: removed from the queue" "$FAX_ADAPTER_LOG" ||
        fail "type $type: the log says: $(cat "$FAX_ADAPTER_LOG")"
    [ "$(grep -c '^.* zfax send ' "$FAX_ADAPTER_LOG")" = 1 ] || fail "type $type: zfax ran more than once"
done

# --- Sent: done gives the SENT notice --------------------------------------
# With no modem nothing is ever sent, so here faxstat reports every job of
# the server as done (D), as it would after a real transmission; sendfax and
# faxrm stay the real ones.
mkdir -p "$tmp/modem"
cat >"$tmp/modem/faxstat" <<'FAXSTAT'
#!/bin/sh
/usr/bin/faxstat "$@" | sed 's/^\([0-9][0-9]*\) [A-Z]\(\r\{0,1\}\)$/\1 D\2/'
FAXSTAT
chmod 755 "$tmp/modem/faxstat"
for type in 0 1; do
    before=$(queued_jobs "$spool")
    PATH=$tmp/modem:$PATH FAX_WAIT_SECONDS=600 run_faxpost "$type" zfax "$list"
    expect "type $type, sent: notices" SENT "$(notices)"
    expect "type $type, sent: jobs submitted" $((before + 1)) "$(queued_jobs "$spool")"
    job=$(sed -n 's/.* as job \([0-9][0-9]*\).*/\1/p' "$FAX_ADAPTER_LOG")
    [ -f "$spool/sendq/q$job" ] || fail "type $type: a job reported sent was removed"
    log_lines | grep -qx "send-hylafax job $job to 555-0100 sent" || fail "type $type, sent: the log says $(log_lines)"
    faxrm -h "$QUEUE_SERVER" "$job" >/dev/null 2>&1
done

# --- Stopped while waiting: the job is removed before it ends --------------
mkdir -p "$tmp/direct" && echo "memo" >"$tmp/direct/memo.txt"
FAX_SEND_WAIT=1 FAX_WAIT_SECONDS=600 "$ADAPTERS/send-hylafax" 5550142 "$tmp/direct/memo.txt" 2>/dev/null &
pid=$!
for ((i = 0; i < 600; i++)); do
    job=$(sed -n 's/.*to 5550142 as job \([0-9][0-9]*\).*/\1/p' "$FAX_ADAPTER_LOG")
    [ -n "$job" ] && break
    sleep 0.1
done
[ -n "$job" ] || fail "send-hylafax queued nothing"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
expect "send-hylafax stopped while waiting: status" 13 "$status"
expect "send-hylafax stopped while waiting: the job's state" 8 "$(job_field "$(job_file "$spool" "$job")" state)"

# --- A server that is down ---------------------------------------------------
down=$QUEUE_PORT
stop_queue "$tmp/queue"
# type notice
while read -r type want; do
    before=$(ls "$tmp" | wc -l)
    case $type in 2) folder=bitfax ;; *) folder=zfax ;; esac
    FAXSERVER=127.0.0.1:$down run_faxpost "$type" "$folder" "$list"
    expect "type $type, server down: notices" "$want" "$(notices)"
    log_lines | grep -q "^send-hylafax failed: not queued: sendfax status" ||
        fail "type $type, server down: the log says: $(log_lines)"
    log_lines | grep -q "^$folder send ./docs/LETTERHEAD.TXT to 555-0100: status 10$" ||
        fail "type $type, server down: the adapter did not fail: $(log_lines)"
done <<'TYPES'
0 FAILED
1 FAILED
2 attempted
TYPES

# --- A server that refuses this client -------------------------------------
start_queue "$tmp/refusing" || fail "no second queue"
printf '192.0.2.1\n' >"$QUEUE_SPOOL/etc/hosts.hfaxd"
for type in 0 1; do
    FAXSERVER=$QUEUE_SERVER run_faxpost "$type" zfax "$list"
    expect "type $type, server refusing: notices" FAILED "$(notices)"
    log_lines | grep -q "^send-hylafax failed: not queued" ||
        fail "type $type, server refusing: the log says: $(log_lines)"
done
expect "a refusing server: jobs taken" 0 "$(queued_jobs "$QUEUE_SPOOL")"
echo "zfax outcomes with HylaFAX: ok"
