#!/usr/bin/env bash
# Real fax calls between two software modems on the loopback, through the
# installed adapters and the real faxpost:
# - one call carries four faxes (HylaFAX puts the jobs to one number into
#   one call: they are queued while the modems are held, then let go): a
#   type 0 request, which ends SENT as zfax waits for it, and requests of
#   types 2 (a text document), 7 (a PDF) and 3 (a text), whose callers get
#   their SENT outcome notices from "faxpost --outcomes";
# - the pages received are the callers' documents: what convert-g3 made of
#   the PDF and the text (types 7 and 3), pixel for pixel; the pages HylaFAX
#   set from the texts itself (types 0 and 2) arrive as pages with ink on;
# - a call nobody answers (the answering faxgetty stopped, one dial allowed)
#   ends in a FAILED outcome notice with a reason.
# The evidence (session lines, tiffinfo of the pages, the message files,
# the collection's listings) is kept in BUILD_DIR/fax-loopback-evidence.
# Arguments: CMAKE BUILD_DIR FAXPOST
set -uo pipefail
cmake=$1 build=$2 FAXPOST=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../hylafax/lib.sh"
need_hylafax
. "$here/lib.sh"
need_modems
tmp=$(make_scratch) || exit 1
trap 'stop_loopback; rm -rf "$tmp"' EXIT
. "$here/../adapters/lib.sh"
setup_site "$cmake" "$build"
evidence=$build/fax-loopback-evidence
rm -rf "$evidence" && mkdir -p "$evidence" || fail "cannot make $evidence"

# A dial nobody answers is given up after 20 s (180 s as shipped).
printf 'ModemDialResponseTimeout: 20000\n' >"$tmp/settings"
start_loopback "$tmp" "$tmp/settings" || fail "the modems did not start"
mkdir -m 700 "$tmp/home"
export HOME=$tmp/home FAXSERVER=$LOOPBACK_SERVER FAX_SEND_COMMAND=$ADAPTERS/send-hylafax \
    FAX_CONVERT_COMMAND=$ADAPTERS/convert-g3 FAX_WAIT_SECONDS=300
unset XDG_STATE_HOME FAX_OUTCOME_DIR FAX_OUTCOME_FORGET_MINUTES
number=5550002
site=$tmp/site
mkdir -p "$site/ctrl" "$site/DATA/MSGS" "$site/docs"

# The callers' documents.
printf 'ORDER 4711\r\n\r\nTwo boxes of paper, one of toner.\r\nDeliver to the back door.\r\n' \
    >"$site/docs/LETTER.TXT"
printf 'MEMO\r\n\r\nThe fax line works again.\r\n' >"$site/docs/MEMO.TXT"
printf 'NOTE\r\n\r\nCall me back after five.\r\n' >"$site/docs/NOTE.TXT"
printf '%%!PS\n/Helvetica-Bold findfont 36 scalefont setfont 72 700 moveto (INVOICE 1234) show\n%s\n' \
    'newpath 72 200 moveto 520 200 lineto 520 560 lineto 72 560 lineto closepath 4 setlinewidth stroke showpage' \
    >"$tmp/invoice.ps"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile="$site/docs/INVOICE.PDF" "$tmp/invoice.ps" ||
    fail "no PDF fixture"
chmod -R a+rX "$site/docs"

# run_node USER TYPE FOLDER DOCUMENT: one faxpost run in a node folder of its
# own for USER's list of one request to $number, the document in the node's
# DOCS folder as the host puts it there.
run_node() {
    local user=$1 type=$2 folder=$3 document=$4 node=$site/node-$1
    mkdir -p "$node/DOCS"
    cp "$site/docs/$document" "$node/DOCS/$document"
    printf '%s\r\nDOCS\\%s\r\n%s\r\n' "$user" "$document" "$number" >"$node/FAXPEND.LST"
    (cd "$node" && SBBSCTRL=$site/ctrl "$FAXPOST" "$(tr / '\\' <<<"$ADAPTERS/$folder")" "/T=$type") \
        >/dev/null 2>>"$tmp/stderr"
}

collect() { SBBSCTRL=$site/ctrl "$FAXPOST" --outcomes 2>&1; }
message_file() { echo "$site/DATA/MSGS/$(printf '%04d' "$1").MSG"; }
# told USER: USER's notices but the "attempted" ones, without prefix and CR.
told() {
    [ -f "$(message_file "$1")" ] || return 0
    grep -av 'was attempted' "$(message_file "$1")" |
        sed -e 's/^\x01r\x01hVelmar FAX:\x01y Your FAX //' -e 's/\r$//'
}
jobs_queued() { grep -c ' as job ' "$FAX_ADAPTER_LOG" 2>/dev/null; }

# --- One call, four faxes -----------------------------------------------------
"$loopback" hold "$LOOPBACK_DIR" || fail "cannot hold the modems"
run_node 21 2 bitfax LETTER.TXT || fail "type 2: faxpost status $?"
run_node 23 7 bgfax INVOICE.PDF || fail "type 7: faxpost status $?"
run_node 22 3 quicklink MEMO.TXT || fail "type 3: faxpost status $?"
run_node 20 0 zfax NOTE.TXT &
zfax_run=$!
for ((i = 0; i < 300; i++)); do [ "$(jobs_queued)" = 4 ] && break; sleep 0.1; done
expect "jobs queued" 4 "$(jobs_queued)"
collect >"$evidence/outcomes-before.txt"
expect "pending before the call" 3 "$(grep -c "^pending .* number $number .* server $LOOPBACK_SERVER  state " \
    "$evidence/outcomes-before.txt")"
started=$(date +%s)
"$loopback" release "$LOOPBACK_DIR" || fail "cannot let the modems go"

status=0
wait "$zfax_run" || status=$?
expect "type 0: faxpost's status" 0 "$status"
for ((i = 0; i < 300; i++)); do
    [ "$(grep -c '	RECV	' "$LOOPBACK_SPOOL/log/xferfaxlog" 2>/dev/null)" = 4 ] &&
        [ "$(grep -l '^state:7$' "$LOOPBACK_SPOOL"/doneq/q* 2>/dev/null | wc -l)" = 4 ] && break
    sleep 1
done
echo "four faxes in $(($(date +%s) - started)) s" >"$evidence/timing.txt"
cp "$LOOPBACK_SPOOL/log/xferfaxlog" "$evidence/xferfaxlog"
for f in "$LOOPBACK_SPOOL"/recvq/fax*.tif; do
    echo "== ${f##*/}"
    tiffinfo "$f" 2>/dev/null
done >"$evidence/recvq-tiffinfo.txt"
expect "calls made" 1 "$(grep '	SEND	' "$LOOPBACK_SPOOL/log/xferfaxlog" | cut -f3 | sort -u | wc -l)"
expect "pages received" 4 "$(ls "$LOOPBACK_SPOOL"/recvq/fax*.tif 2>/dev/null | wc -l)"
expect "type 0: told" "was SENT on" "$(told 20 | sed 's/.*\(was SENT on\).*/\1/')"

collect >"$evidence/outcomes-after.txt"
collect >"$evidence/outcomes-again.txt"
stamp='[A-Z][a-z][a-z] [0-3][0-9], 20[0-9][0-9] @ [0-2][0-9]:[0-5][0-9]:[0-5][0-9]'
for user in 21 22 23; do
    told "$user" | grep -qx "to $number was SENT on $stamp" ||
        fail "user $user: told $(told "$user"); the collection said: $(cat "$evidence/outcomes-after.txt")"
    expect "user $user: notices" 2 "$(grep -c . "$(message_file "$user")")"
done
grep -q '^0 notified, 0 pending$' "$evidence/outcomes-again.txt" ||
    fail "the second collection: $(cat "$evidence/outcomes-again.txt")"

# The pages: convert-g3's images of the PDF and the memo, pixel for pixel
# (tiffcmp -t compares the pixels of each row and ends with 0 only when none
# differs; tags such as the compression, G4 received and G3 sent, may
# differ). HylaFAX fills each page out to the A4 length (2292 rows at 196
# lines per inch; convert-g3 makes 2287): the rows below the page sent must
# be white. HylaFAX's own pages of the two texts carry ink.
rows() { tiffinfo "$1" 2>/dev/null | sed -n 's/.*Image Length: \([0-9]*\).*/\1/p' | head -n 1; }
same_page() {
    local want=$1 got=$2 rw rg
    rw=$(rows "$want") rg=$(rows "$got")
    [ -n "$rw" ] && [ -n "$rg" ] || return 1
    if [ "$rg" = "$rw" ]; then
        tiffcmp -t "$want" "$got" >/dev/null 2>&1
        return
    fi
    [ "$rg" -gt "$rw" ] && [ $((rg - rw)) -le 10 ] || return 1
    rm -f "$tmp/top.tif" "$tmp/rest.tif"
    tiffcrop -U px -z "1,1,1728,$rw" "$got" "$tmp/top.tif" 2>/dev/null &&
        tiffcmp -t "$want" "$tmp/top.tif" >/dev/null 2>&1 &&
        tiffcrop -U px -z "1,$((rw + 1)),1728,$rg" "$got" "$tmp/rest.tif" 2>/dev/null &&
        [ "$(ink "$tmp/rest.tif")" = 0 ]
}
received() {
    local f
    for f in "$LOOPBACK_SPOOL"/recvq/fax*.tif; do
        same_page "$1" "$f" && { echo "${f##*/}"; return 0; }
    done
    return 1
}
"$ADAPTERS/convert-g3" "$site/docs/INVOICE.PDF" "$tmp/invoice.g3" || fail "convert-g3 of the PDF"
"$ADAPTERS/convert-g3" "$site/docs/MEMO.TXT" "$tmp/memo.g3" || fail "convert-g3 of the memo"
invoice=$(received "$tmp/invoice.g3") || fail "type 7: no page received is the PDF's image"
memo=$(received "$tmp/memo.g3") || fail "type 3: no page received is the memo's image"
[ "$invoice" != "$memo" ] || fail "the PDF's and the memo's images both match $memo"
{
    for pair in "7 INVOICE.PDF invoice $invoice" "3 MEMO.TXT memo $memo"; do
        read -r type document image file <<<"$pair"
        echo "type $type ($document through convert-g3, $(rows "$tmp/$image.g3") rows) arrived as" \
            "$file ($(rows "$LOOPBACK_SPOOL/recvq/$file") rows): no pixel of the page sent differs;" \
            "rows below it, if any, are white"
    done
} >"$evidence/pages.txt"
for f in "$LOOPBACK_SPOOL"/recvq/fax*.tif; do
    case ${f##*/} in "$invoice" | "$memo") continue ;; esac
    expect "${f##*/}: pages, width, rows per inch" "1 1728 196" \
        "$(tiffinfo "$f" 2>/dev/null | awk '/Image Width/ {n++; w = $3} /Resolution:/ {gsub(",", ""); r = $3}
            END {print n, w, r}')"
    n=$(ink "$f")
    [ "${n:-0}" -ge 100 ] || fail "${f##*/}: a blank page ($n bytes of ink)"
    echo "${f##*/} (a text HylaFAX set itself): $n bytes of ink" >>"$evidence/pages.txt"
done

# --- A call nobody answers: FAILED, with a reason -----------------------------
"$loopback" answer "$LOOPBACK_DIR" off || fail "cannot stop the answering side"
# One dial for this fax: the client's settings, in this run only.
{ cat /etc/hylafax/hyla.conf 2>/dev/null; printf 'MaxDials: 1\nMaxTries: 1\n'; } >"$tmp/hyla.conf"
(
    export -f run_node
    export site number ADAPTERS FAXPOST tmp
    unshare -m --propagation private bash -c \
        'mount --bind "$1" /etc/hylafax/hyla.conf && run_node 24 2 bitfax LETTER.TXT' sh "$tmp/hyla.conf"
) || fail "type 2, unanswered: faxpost status $?"
started=$(date +%s)
for ((i = 0; i < 120; i++)); do
    collect >"$evidence/outcomes-unanswered.txt"
    grep -q '^notified ' "$evidence/outcomes-unanswered.txt" && break
    sleep 1
done
told 24 >"$evidence/unanswered.txt"
told 24 | grep -qx "to $number FAILED ([ -~]\{1,40\}).  Please try again." ||
    fail "user 24: told $(told 24); the collection said: $(cat "$evidence/outcomes-unanswered.txt")"
echo "unanswered call: FAILED notice $(($(date +%s) - started)) s after it was handed on" >>"$evidence/timing.txt"

# The message files as the callers' BBS has them.
for user in 20 21 22 23 24; do
    echo "== $(printf '%04d' "$user").MSG"
    cat -v "$(message_file "$user")"
done >"$evidence/message-files.txt"
grep -h '	\(SEND\|RECV\)	' "$LOOPBACK_SPOOL/log/xferfaxlog" >"$evidence/session-lines.txt"
echo "real fax calls: ok (evidence in $evidence)"
