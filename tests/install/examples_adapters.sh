#!/usr/bin/env bash
# The stand-in adapters under examples/adapters, driven by the real faxpost:
# for every fax program type each adapter understands the command line that
# arrives, the converters leave the file that the senders and faxpost expect
# (faxpost then deletes it, so the node folder ends clean), and for ZFAX the
# site's sending command decides the notice through the exit status.
# Arguments: SOURCE_DIR FAXPOST
set -euo pipefail
src=$1 faxpost=$2

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

export TZ=EST5EDT SBBSCTRL=$tmp/ctrl FAX_ADAPTER_LOG=$tmp/adapter.log
unset FAX_SEND_COMMAND FAX_CONVERT_COMMAND BGFAX
mkdir -p "$tmp/ctrl" "$tmp/DATA/MSGS"
msgs=$tmp/DATA/MSGS/0007.MSG

# run_type TYPE FOLDER LIST: a fresh node folder with two documents and the
# given FAXPEND.LST, the adapter folder as the fax program directory (named
# with backslashes, as faxpost takes it), one faxpost run.
run_type() {
    local type=$1 folder=$2 list=$3 status
    rm -rf "$tmp/node" "$tmp/fax" "$FAX_ADAPTER_LOG" "$msgs"
    mkdir -p "$tmp/node/docs"
    echo "letter" >"$tmp/node/docs/LETTERHEAD.TXT"
    echo "plan" >"$tmp/node/docs/PLAN.DOC"
    printf '%s' "$list" >"$tmp/node/FAXPEND.LST"
    cp -p -R "$src/examples/adapters/$folder" "$tmp/fax"
    status=0
    (cd "$tmp/node" && "$faxpost" "$(tr / '\\' <<<"$tmp/fax")" "/T=$type") >"$tmp/out" ||
        status=$?
    [ "$status" -eq 0 ] || fail "type $type: faxpost exited with $status: $(cat "$tmp/out")"
    # Nothing left behind: the list is consumed, the converted files deleted.
    local left
    left=$(cd "$tmp/node" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')
    [ "$left" = "./docs ./docs/LETTERHEAD.TXT ./docs/PLAN.DOC " ] ||
        fail "type $type left in the node folder: $left"
}

# expect_log TYPE LINES...: the adapter log holds exactly these lines.
expect_log() {
    local type=$1; shift
    local want got
    want=$(printf '%s\n' "$@")
    got=$(cat "$FAX_ADAPTER_LOG" 2>/dev/null || true)
    [ "$want" = "$got" ] || fail "type $type: adapter log
--- expected
$want
--- got
$got"
}

# expect_notices TYPE WORDS...: the caller's message file holds one notice
# per word, in order, each containing that word.
expect_notices() {
    local type=$1; shift
    local n=0 word line
    [ -f "$msgs" ] || fail "type $type: no notices in $msgs"
    for word in "$@"; do
        n=$((n + 1))
        line=$(sed -n "${n}p" "$msgs")
        [[ $line == *"$word"* ]] || fail "type $type: notice $n is not '$word': $line"
    done
    [ "$(wc -l <"$msgs")" -eq "$n" ] || fail "type $type: $(wc -l <"$msgs") notices, not $n"
}

list=$'7\r\ndocs\\LETTERHEAD.TXT\r\n555-0100\r\nC:docs\\PLAN.DOC\r\n555-0199\r\n'
only_logged='(logged only: FAX_SEND_COMMAND is not set)'

for type in 0 1; do
    run_type "$type" zfax "$list"
    expect_log "$type" \
        "zfax send docs/LETTERHEAD.TXT to 555-0100 $only_logged" \
        "zfax send docs/PLAN.DOC to 555-0199 $only_logged"
    expect_notices "$type" "was SENT on" "was SENT on"
done

run_type 2 bitfax "$list"
expect_log 2 \
    "bitfax send docs/LETTERHEAD.TXT to 555-0100 $only_logged" \
    "bitfax send docs/PLAN.DOC to 555-0199 $only_logged"
expect_notices 2 attempted attempted

run_type 3 quicklink "$list"
expect_log 3 \
    "convert made LETTERHE.qfx from docs/LETTERHEAD.TXT: status 0" \
    "qld001 send LETTERHE.qfx to 555-0100 $only_logged" \
    "convert made PLAN.qfx from docs/PLAN.DOC: status 0" \
    "qld001 send PLAN.qfx to 555-0199 $only_logged"
expect_notices 3 attempted attempted

run_type 4 cpcfax "$list"
expect_log 4 \
    "convert made LETTERHE from docs/LETTERHEAD.TXT: status 0" \
    "ccomsend send LETTERHE to 555-0100 $only_logged" \
    "convert made PLAN from docs/PLAN.DOC: status 0" \
    "ccomsend send PLAN to 555-0199 $only_logged"

run_type 5 faxtalk "$list"
expect_log 5 \
    "convert made LETTERHE.001 from docs/LETTERHEAD.TXT: status 0" \
    "sendafax send LETTERHE.001 to 555-0100 $only_logged" \
    "convert made PLAN.001 from docs/PLAN.DOC: status 0" \
    "sendafax send PLAN.001 to 555-0199 $only_logged"

# Type 6 puts the number first, and asks for an import (-it) of a .DOC.
run_type 6 multiexpress "$list"
expect_log 6 \
    "sendfax send docs/LETTERHEAD.TXT to 555-0100 $only_logged" \
    "sendfax send docs/PLAN.DOC to 555-0199 $only_logged"

run_type 7 bgfax "$list"
bgfax_dir=$(tr / '\\' <<<"$tmp/fax")
expect_log 7 \
    "makefax made LETTERHE.OUT from docs/LETTERHEAD.TXT: status 0" \
    "bgfax init (BGFAX=$bgfax_dir)" \
    "bgfax send LETTERHE.OUT to 555-0100 $only_logged" \
    "makefax made PLAN.OUT from docs/PLAN.DOC: status 0" \
    "bgfax init (BGFAX=$bgfax_dir)" \
    "bgfax send PLAN.OUT to 555-0199 $only_logged"

# ZFAX with a sending command of the site's own: its exit status is zfax's,
# so 75 asks faxpost for another attempt, 0 is sent and 12 failed. A number
# that could reach the modem as a command is refused before anything runs.
cat >"$tmp/send" <<'SEND'
#!/bin/sh
n=$(cat "$SEND_STATE" 2>/dev/null || echo 0)
echo $((n + 1)) >"$SEND_STATE"
printf '%s|' "$@" >>"$SEND_STATE.args"; echo >>"$SEND_STATE.args"
set -- 75 0 12
shift "$n"
exit "$1"
SEND
chmod 755 "$tmp/send"
export FAX_SEND_COMMAND=$tmp/send SEND_STATE=$tmp/send.state
list3=$'7\r\ndocs\\LETTERHEAD.TXT\r\n555-0100\r\ndocs\\PLAN.DOC\r\n555;ATH\r\ndocs\\PLAN.DOC\r\n+1(555)0199\r\n'
run_type 0 zfax "$list3"
expect_log 0 \
    "zfax send docs/LETTERHEAD.TXT to 555-0100: status 75" \
    "zfax send docs/LETTERHEAD.TXT to 555-0100: status 0" \
    "zfax refused: fax number '555;ATH'" \
    "zfax send docs/PLAN.DOC to +1(555)0199: status 12"
expect_notices 0 "was SENT on" "FAILED!" "FAILED!"
[ "$(cat "$tmp/send.state.args")" = $'555-0100|docs/LETTERHEAD.TXT|\n555-0100|docs/LETTERHEAD.TXT|\n+1(555)0199|docs/PLAN.DOC|' ] ||
    fail "the sending command got: $(cat "$tmp/send.state.args")"

echo "adapters: ok"
