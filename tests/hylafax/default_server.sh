#!/usr/bin/env bash
# send-hylafax without FAXSERVER reaches the local server, which listens on
# HylaFAX's own port 4559 of the loopback. That port is the machine's: CTest
# runs this test alone (RESOURCE_LOCK), and where something else holds the
# port (another checkout's run) the test says so and is skipped.
# Arguments: CMAKE BUILD_DIR FAXPOST
set -uo pipefail
cmake=$1 build=$2 FAXPOST=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
need_hylafax
if ss -Hltn 'sport = :4559' | grep -q .; then
    echo "SKIP: port 4559 is in use by another program: $(ss -Hltnp 'sport = :4559')" >&2
    exit 77
fi
tmp=$(make_scratch) || exit 1
trap 'stop_queue "$tmp/queue"; rm -rf "$tmp"' EXIT
. "$here/../adapters/lib.sh"
setup_site "$cmake" "$build"
"$private_queue" start "$tmp/queue" 4559 >/dev/null || fail "no queue on port 4559"
export FAX_SEND_COMMAND=$ADAPTERS/send-hylafax
unset FAXSERVER

run_faxpost 6 multiexpress $'7\r\ndocs\\LETTERHEAD.TXT\r\n555-0100\r\n'
expect "the local server: notices" attempted "$(notices)"
job=$(sed -n 's/.* as job \([0-9][0-9]*\)$/\1/p' "$FAX_ADAPTER_LOG")
[ -n "$job" ] || fail "nothing queued: $(log_lines) $(cat "$tmp/stderr")"
expect "the local server: the number" 555-0100 "$(job_field "$tmp/queue/spool/sendq/q$job" number)"
echo "the local server by default: ok"
