#!/usr/bin/env bash
# The installed adapters driven by the real faxpost, for every fax program
# type, with a sending program of the test's own that records what it gets:
# each adapter understands the command line that arrives, finds the document
# as faxpost would (DOS path, any letter case), the converters leave the file
# that the senders and faxpost expect (faxpost then deletes it), the sending
# program is started once per request with the number and the file, and for
# ZFAX its status decides the notice. Without a sending program nothing is
# claimed as sent.
# Arguments: CMAKE BUILD_DIR FAXPOST
set -uo pipefail
cmake=$1 build=$2 FAXPOST=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/lib.sh"
setup_site "$cmake" "$build"

list=$'7\r\ndocs\\LETTERHEAD.TXT\r\n555-0100\r\nC:docs\\PLAN.DOC\r\n555-0199\r\n'

# The node folder ends clean: the list consumed, converted files deleted.
expect_clean() {
    expect "type $1 left in the node folder" "./docs ./docs/LETTERHEAD.TXT ./docs/PLAN.DOC " \
        "$(cd "$tmp/node" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')"
}

# --- Nothing configured: never SENT, never status 0 ------------------------
not_configured='failed: not sent: no sending program is configured (set FAX_SEND_COMMAND) for'
# type folder: the adapter log's lines for the two requests
while read -r type folder; do
    run_faxpost "$type" "$folder" "$list"
    [ "$faxpost_status" -eq 0 ] || fail "type $type: faxpost exited with $faxpost_status: $faxpost_out"
    case $type in 0 | 1) want=$'FAILED\nFAILED' ;; *) want=$'attempted\nattempted' ;; esac
    expect "type $type without FAX_SEND_COMMAND: notices" "$want" "$(notices)"
    log_lines | grep -c -F "$not_configured" | grep -qx 2 ||
        fail "type $type: the log does not say twice that nothing is configured: $(log_lines)"
    expect_clean "$type"
done <<'TYPES'
0 zfax
1 zfax
2 bitfax
3 quicklink
4 cpcfax
5 faxtalk
6 multiexpress
7 bgfax
TYPES

# The adapters' own statuses without a sending program: in the failed class
# for zfax, non-zero for the others.
mkdir -p "$tmp/direct" && echo x >"$tmp/direct/A.TXT"
# program arguments... : expected status (the words are not globbed: a
# wildcard in a document path reaches the adapter as it is)
set -f
while IFS='|' read -r program args want; do
    status=0
    # shellcheck disable=SC2086  # the table's words are the arguments
    (cd "$tmp/direct" && "$ADAPTERS/$program" $args) 2>/dev/null || status=$?
    expect "$program $args: status" "$want" "$status"
done <<'DIRECT'
zfax/zfax|1 -A.TXT 5550100|3
zfax/zfax|1 /A.TXT 5550100|3
zfax/zfax|1 A.TXT -5550100|2
zfax/zfax|1 A.TXT /5550100|2
zfax/zfax|1 "A.TXT 5550100|3
zfax/zfax|1 A.TXT "5550100|2
zfax/zfax|1 A.TXT 555"0100|2
zfax/zfax|1 A.T"XT 5550100|3
zfax/zfax|1 A.TX? 5550100|3
zfax/zfax|1 A.* 5550100|3
zfax/zfax|1 [A].TXT 5550100|3
bitfax/bitfax|-f-A.TXT -p5550100|3
bitfax/bitfax|-f"A.TXT -p5550100|3
multiexpress/sendfax|-it -5550100 A.TXT|2
multiexpress/sendfax|5550100 -it|3
zfax/zfax|1 A.TXT 5550100|5
zfax/zfax|sf a.txt 5550100|5
zfax/zfax|1 NOWHERE.TXT 5550100|3
zfax/zfax|1 A.TXT 555;ATH|2
zfax/zfax|1 A.TXT|4
zfax/zfax|2 A.TXT 5550100|4
bitfax/bitfax|-fA.TXT -p5550100|5
multiexpress/sendfax|-it 5550100 A.TXT|5
multiexpress/sendfax|5550100 A.TXT extra|4
quicklink/qld001|3 /F:A.TXT /FN:5550100|5
cpcfax/ccomsend|A.TXT 5550100|5
faxtalk/sendafax|A.TXT 5550100|5
bgfax/bgfax|/SEND:14400 A.TXT 5550100|5
bgfax/bgfax|/INIT|0
bgfax/makefax|A.TXT A.EXE|4
DIRECT
set +f

# --- A sending program of the site's own -----------------------------------
# It records one line per start (number|file|FAX_SEND_WAIT|what the file
# holds) and ends with the statuses listed in $SEND_PLAN, one per start.
# The file is "private:NAME" when it is a copy in the adapter's private
# folder (the TMPDIR the adapter gives it, mode 0700), as it must be.
cat >"$tmp/send" <<'SEND'
#!/bin/bash
n=$(cat "$SEND_STATE" 2>/dev/null || echo 0)
echo $((n + 1)) >"$SEND_STATE"
file=$2
[ "${2%/in/*}" = "$TMPDIR" ] && [ "$(stat -c %a "$TMPDIR")" = 700 ] && file=private:${2##*/}
printf '%s|%s|%s|%s\n' "$1" "$file" "${FAX_SEND_WAIT-unset}" "$(cat "$2")" >>"$SEND_STATE.args"
set -- $SEND_PLAN
shift "$n"
exit "${1:-0}"
SEND
chmod 755 "$tmp/send"
export FAX_SEND_COMMAND=$tmp/send SEND_STATE=$tmp/send.state SEND_PLAN=0

# type folder file1 file2: what the sending program got as the file.
while read -r type folder file1 file2; do
    rm -f "$SEND_STATE" "$SEND_STATE.args"
    run_faxpost "$type" "$folder" "$list"
    case $type in 0 | 1) wait=1 want=$'SENT\nSENT' ;; *) wait=0 want=$'attempted\nattempted' ;; esac
    expect "type $type: notices" "$want" "$(notices)"
    expect "type $type: what the sending program got" \
        "555-0100|$file1|$wait|letter
555-0199|$file2|$wait|plan" "$(cat "$SEND_STATE.args" 2>/dev/null)"
    expect_clean "$type"
done <<'TYPES'
0 zfax private:LETTERHEAD.TXT private:PLAN.DOC
1 zfax private:LETTERHEAD.TXT private:PLAN.DOC
2 bitfax private:LETTERHEAD.TXT private:PLAN.DOC
3 quicklink private:LETTERHE.qfx private:PLAN.qfx
4 cpcfax private:LETTERHE private:PLAN
5 faxtalk private:LETTERHE.001 private:PLAN.001
6 multiexpress private:LETTERHEAD.TXT private:PLAN.DOC
7 bgfax private:LETTERHE.OUT private:PLAN.OUT
TYPES

# ZFAX: the sending program's status is zfax's. 75 asks faxpost for another
# attempt, 0 is sent, 12 failed; a program that cannot be started (127) or
# that was killed (137) is not tried again, since it may have handed the
# fax on already. A number that could reach the modem as a command is
# refused before anything runs.
rm -f "$SEND_STATE" "$SEND_STATE.args"
export SEND_PLAN="75 0 12 137"
list5=$'7\r\ndocs\\LETTERHEAD.TXT\r\n555-0100\r\ndocs\\PLAN.DOC\r\n555;ATH\r\ndocs\\PLAN.DOC\r\n+1(555)0199\r\ndocs\\PLAN.DOC\r\n5550142\r\n'
run_faxpost 0 zfax "$list5"
expect "zfax statuses: notices" $'SENT\nFAILED\nFAILED\nFAILED' "$(notices)"
expect "zfax statuses: starts" "555-0100|private:LETTERHEAD.TXT|1|letter
555-0100|private:LETTERHEAD.TXT|1|letter
+1(555)0199|private:PLAN.DOC|1|plan
5550142|private:PLAN.DOC|1|plan" "$(cat "$SEND_STATE.args")"
log_lines | grep -qxF "zfax failed: refused: fax number '555;ATH'" || fail "no refusal logged: $(log_lines)"
export FAX_SEND_COMMAND=$tmp/no-such-program
run_faxpost 1 zfax $'7\r\ndocs\\PLAN.DOC\r\n5550100\r\n'
expect "a sending program that cannot start: notices" FAILED "$(notices)"
[ "$(log_lines | grep -c '^zfax send .*status 127$')" = 1 ] || fail "zfax was started again: $(log_lines)"
export FAX_SEND_COMMAND=$tmp/send SEND_PLAN=0

# --- Document paths: DOS text, found regardless of letter case --------------
# Each file holds its own path, so what was sent tells which file it was.
# request path | files in the node folder | the file the sender gets
while IFS='|' read -r path files want; do
    rm -rf "$tmp/node" "$SEND_STATE" "$SEND_STATE.args"
    mkdir -p "$tmp/node"
    for f in $files; do mkdir -p "$tmp/node/$(dirname -- "$f")"; echo "$f" >"$tmp/node/$f"; done
    printf '7\r\n%s\r\n5550100\r\n' "$path" >"$tmp/node/FAXPEND.LST"
    (cd "$tmp/node" && "$FAXPOST" "$(tr / '\\' <<<"$ADAPTERS/zfax")" /T=0) >/dev/null 2>&1
    got=$(cut -d'|' -f4 "$SEND_STATE.args" 2>/dev/null)
    expect "document $path among $files" "$want" "${got:-none}"
done <<'PATHS'
C:\FAXOUT\ORDER.TXT|faxout/order.txt|none
C:FAXOUT\ORDER.TXT|faxout/order.txt|faxout/order.txt
faxout/Order.Txt|FAXOUT/ORDER.TXT|FAXOUT/ORDER.TXT
Out\A.txt|out/a.txt Out/A.txt|Out/A.txt
out\plan.DOC|out/Plan.doc out/PLAN.doc|out/PLAN.doc
-rf.TXT|-RF.txt|none
sub\..\A.TXT|a.txt sub/x|none
PATHS
# An absolute DOS path, drive dropped: \TMP\...\ORDER.TXT is /tmp/.../order.txt.
rm -rf "$tmp/node" "$SEND_STATE.args" && mkdir -p "$tmp/node" "$tmp/abs/faxout"
echo abs >"$tmp/abs/faxout/order.txt"
printf '7\r\nC:%s\\FAXOUT\\ORDER.TXT\r\n5550100\r\n' "$(tr / '\\' <<<"$tmp/ABS")" >"$tmp/node/FAXPEND.LST"
(cd "$tmp/node" && "$FAXPOST" "$(tr / '\\' <<<"$ADAPTERS/zfax")" /T=0) >/dev/null
expect "an absolute DOS path" "abs" "$(cut -d'|' -f4 "$SEND_STATE.args" 2>/dev/null)"

# --- send-hylafax refuses before it talks to any server ---------------------
# (the server named does not exist: reaching it would fail with status 10)
echo "memo" >"$tmp/memo.txt"
# FAXSERVER | arguments | status | what the error output says
while IFS='|' read -r server args want says; do
    status=0
    # shellcheck disable=SC2086  # the table's words are the arguments
    FAXSERVER=$server "$ADAPTERS/send-hylafax" $args 2>"$tmp/err" || status=$?
    expect "send-hylafax $args (FAXSERVER=$server): status" "$want" "$status"
    grep -qF "$says" "$tmp/err" || fail "send-hylafax $args: said $(cat "$tmp/err")"
done <<CASES
192.0.2.1:1|5550100|4|usage: send-hylafax NUMBER FILE
192.0.2.1:1|5550100 $tmp/memo.txt extra|4|usage: send-hylafax NUMBER FILE
192.0.2.1:1|555@host $tmp/memo.txt|2|refused: fax number '555@host'
192.0.2.1:1|5550100 $tmp/nowhere.txt|3|no readable file
192.0.2.1:1|5550100 $tmp|3|no readable file
-hlocalhost|5550100 $tmp/memo.txt|10|FAXSERVER is not a host name
CASES

echo "adapters' command lines: ok"
