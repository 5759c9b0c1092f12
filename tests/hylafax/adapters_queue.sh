#!/usr/bin/env bash
# One request of each fax program type through the installed adapters, the
# real faxpost, send-hylafax and convert-g3 into a private HylaFAX queue:
# the job is queued with the caller's number, and its document is the
# request's document (types 0, 1, 2 and 6) or a G3 fax image made from it
# (types 3, 4, 5 and 7). Types 0 and 1 wait for the outcome; with no modem
# the job never finishes, so the test removes it while zfax waits (FAILED).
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
export FAXSERVER=$QUEUE_SERVER FAX_SEND_COMMAND=$ADAPTERS/send-hylafax \
    FAX_CONVERT_COMMAND=$ADAPTERS/convert-g3 FAX_WAIT_SECONDS=600

printf '%%!PS\n/Helvetica findfont 24 scalefont setfont 72 700 moveto (ORDER 1234) show showpage\n' >"$tmp/order.ps"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile="$tmp/order.pdf" "$tmp/order.ps" ||
    fail "no PDF fixture"

# node_with DOCUMENT-FILE NAME NUMBER: a node folder whose list asks to fax
# the file (copied in as DOCS\NAME, written in other letter case in the list).
node_with() {
    rm -rf "$tmp/node" "$MSGS" "$FAX_ADAPTER_LOG"
    mkdir -p "$tmp/node/docs"
    cp "$1" "$tmp/node/docs/$2"
    printf '7\r\nC:DOCS\\%s\r\n%s\r\n' "${2^^}" "$3" >"$tmp/node/FAXPEND.LST"
}

# the job the adapter log names ("... as job N")
logged_job() { sed -n 's/.* as job \([0-9][0-9]*\).*/\1/p' "$FAX_ADAPTER_LOG" | tail -n 1; }

# type folder number document-fixture document-name
while read -r type folder number fixture name; do
    node_with "$tmp/$fixture" "$name" "$number"
    before=$(queued_jobs "$QUEUE_SPOOL")
    fax_dir=$(tr / '\\' <<<"$ADAPTERS/$folder")
    if [ "$type" -le 1 ]; then
        # zfax waits for the outcome: look at the job meanwhile, then take
        # it off the queue as a sysop would.
        (cd "$tmp/node" && "$FAXPOST" "$fax_dir" "/T=$type") >/dev/null 2>"$tmp/stderr" &
        pid=$!
        for ((i = 0; i < 600; i++)); do
            job=$(logged_job 2>/dev/null)
            [ -n "$job" ] && [ -f "$QUEUE_SPOOL/sendq/q$job" ] && break
            sleep 0.1
        done
        [ -n "$job" ] || fail "type $type: no job queued: $(cat "$FAX_ADAPTER_LOG" "$tmp/stderr")"
        qfile=$QUEUE_SPOOL/sendq/q$job
        document=$(job_document "$QUEUE_SPOOL" "$qfile")
        cmp -s "$tmp/$fixture" "$document" || fail "type $type: the job's document is not the request's"
        faxrm -h "$QUEUE_SERVER" "$job" >/dev/null 2>&1
        wait "$pid" || fail "type $type: faxpost exited with $?"
        qfile=$(job_file "$QUEUE_SPOOL" "$job")
        expect "type $type: the removed job's state" 8 "$(job_field "$qfile" state)"
        expect "type $type, job removed while zfax waited: notices" FAILED "$(notices)"
        grep -q "failed: job $job to $number failed on the server (or was removed there)" "$FAX_ADAPTER_LOG" ||
            fail "type $type: the log does not say the job failed: $(cat "$FAX_ADAPTER_LOG")"
    else
        (cd "$tmp/node" && "$FAXPOST" "$fax_dir" "/T=$type") >/dev/null 2>"$tmp/stderr" ||
            fail "type $type: faxpost exited with $?"
        job=$(logged_job)
        [ -n "$job" ] || fail "type $type: no job queued: $(cat "$FAX_ADAPTER_LOG" "$tmp/stderr")"
        qfile=$QUEUE_SPOOL/sendq/q$job
        [ -f "$qfile" ] || fail "type $type: job $job is not in the queue"
        expect "type $type: notices" attempted "$(notices)"
        document=$(job_document "$QUEUE_SPOOL" "$qfile")
        case $type in
        2 | 6)
            cmp -s "$tmp/$fixture" "$document" || fail "type $type: the job's document is not the request's" ;;
        *)
            expect "type $type: the job's document kind" tiff "$(job_kind "$qfile")"
            expect "type $type: the job's document" "1728 204 196 G3" "$(g3_pages "$document")" ;;
        esac
    fi
    expect "type $type: the number" "$number" "$(job_field "$qfile" number)"
    expect "type $type: jobs submitted" $((before + 1)) "$(queued_jobs "$QUEUE_SPOOL")"
    # Nothing left in the node folder: the list consumed, converted files gone.
    expect "type $type: the node folder" "./docs ./docs/$name " \
        "$(cd "$tmp/node" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')"
done <<'TYPES'
0 zfax 555-0100 order.pdf Order.pdf
1 zfax +1(555)0101 order.pdf order.pdf
2 bitfax 5550102 order.pdf ORDER.PDF
3 quicklink 5550103 order.ps order.ps
4 cpcfax 555-0104 order.pdf Order.Pdf
5 faxtalk 5550105 order.ps ORDER.PS
6 multiexpress 5550106 order.ps Order.ps
7 bgfax 5550107 order.pdf order.pdf
TYPES

# A text document: the client turns it into PostScript that holds its words.
printf 'ORDER 1234\r\nTwo boxes of paper.\r\n' >"$tmp/order.txt"
node_with "$tmp/order.txt" order.txt 5550108
(cd "$tmp/node" && "$FAXPOST" "$(tr / '\\' <<<"$ADAPTERS/bitfax")" /T=2) >/dev/null 2>&1
qfile=$QUEUE_SPOOL/sendq/q$(logged_job)
expect "a text document: its kind" postscript "$(job_kind "$qfile")"
grep -q 'Two boxes of paper' "$(job_document "$QUEUE_SPOOL" "$qfile")" ||
    fail "a text document: the PostScript lacks its words"

# The queue the sysop sees.
faxstat -s -h "$QUEUE_SERVER" >"$tmp/listing" 2>&1
for number in 5550102 5550103 555-0104 5550105 5550106 5550107 5550108; do
    grep -q " $number " "$tmp/listing" || fail "faxstat does not list $number: $(cat "$tmp/listing")"
done
echo "adapters into a HylaFAX queue: ok"
