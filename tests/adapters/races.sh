#!/usr/bin/env bash
# The adapters, run as root, against a local user who can write the node
# folder and races them: first each attack made deterministic (a converting
# or sending program of the test's own does the attacker's step at the
# moment it is called), then the real thing, the nobody user's link_racer
# swapping names for links as they appear (inotify) or flipping a document
# between a file and a link, for a few seconds while the adapters run in a
# loop. A root-only victim file is never written or made readable, and a
# root-only secret is never sent.
# Arguments: CMAKE BUILD_DIR FAXPOST LINK_RACER
set -uo pipefail
cmake=$1 build=$2 FAXPOST=$3 racer=$4
tmp=$(mktemp -d)
pub=$(mktemp -d)
racer_pid=
cleanup() {
    [ -n "$racer_pid" ] && kill "$racer_pid" 2>/dev/null && wait "$racer_pid" 2>/dev/null
    rm -rf "$tmp" "$pub"
}
trap cleanup EXIT
. "$(dirname "$0")/lib.sh"
setup_site "$cmake" "$build"
if [ "$(id -u)" != 0 ]; then
    echo "SKIP: the other user's races need root to run as nobody" >&2
    exit 77
fi

# What nobody needs lies in a folder of the test's own that nobody can
# reach: the racer and the node folder (nobody may write it, as a local
# user may write a node folder). The victim and the secret stay root's.
chmod 755 "$pub"
install -m 755 "$racer" "$pub/racer"
echo "victim" >"$tmp/victim" && chmod 600 "$tmp/victim"
echo "secret" >"$tmp/secret" && chmod 600 "$tmp/secret"
node=$pub/node

# The sending program records what the file it was given holds.
cat >"$tmp/send" <<'SEND'
#!/bin/sh
cat "$2" >>"$SEND_RECORD"
SEND
chmod 755 "$tmp/send"
export FAX_SEND_COMMAND=$tmp/send SEND_RECORD=$tmp/sent FAX_DOCUMENT_DIRS=$node/docs

# fresh_node: the node folder, writable by nobody, with the caller's letter.
fresh_node() {
    rm -rf "$node" "$SEND_RECORD"
    mkdir -p "$node/docs"
    echo "letter" >"$node/docs/LETTER.TXT"
    chown -R nobody "$node"
}

victim_intact() {
    expect "$1: the victim" "victim 600 root" \
        "$(head -c 32 "$tmp/victim" | tr -d '\0') $(stat -c '%a %U' "$tmp/victim")"
}

# race_start ARGS...: nobody's racer, started with ARGS (it gives up by
# itself after 60 seconds), given a moment to set up; race_end stops it and
# waits for its count of swaps.
race_start() {
    # setpriv itself, not a function around it: $! must be the racer.
    setpriv --reuid=nobody --regid=nogroup --clear-groups "$pub/racer" "$@" >"$pub/racer.out" 2>&1 &
    racer_pid=$!
    sleep 0.3
}
race_end() {
    kill -TERM "$racer_pid" 2>/dev/null
    wait "$racer_pid"
    racer_pid=
}
# racing MIN: true while a race loop should go on: for 4 seconds and at
# least MIN runs (a busy machine runs fewer), never beyond 40 seconds.
racing() {
    [ "$SECONDS" -lt "$race_hard_end" ] &&
        { [ "$SECONDS" -lt "$race_end_at" ] || [ "$runs" -lt "$1" ]; }
}
race_clock() {
    runs=0
    race_end_at=$((SECONDS + 4)) race_hard_end=$((SECONDS + 40))
}

# --- Deterministic: the temporary-file swap ----------------------------------
# A converting program that does the watcher's step as it starts: every
# name in the node folder that begins with '.' (a temporary file being
# made) becomes nobody's link to the victim; then it writes its output by
# the name it was given, as converters do.
cat >"$tmp/convert-planting" <<'CONVERT'
#!/bin/bash
for f in "$NODE"/.[!.]*; do
    [ -e "$f" ] || [ -L "$f" ] || continue
    rm -f "$f" && ln -s "$VICTIM" "$f" && chown -h nobody "$f"
done
cat "$1" >"$2"
CONVERT
chmod 755 "$tmp/convert-planting"
# type folder converted-name
while read -r type folder name; do
    fresh_node
    printf '7\r\ndocs\\LETTER.TXT\r\n5550100\r\n' >"$node/FAXPEND.LST"
    (cd "$node" && NODE=$node VICTIM=$tmp/victim FAX_CONVERT_COMMAND=$tmp/convert-planting \
        "$FAXPOST" "$(tr / '\\' <<<"$ADAPTERS/$folder")" "/T=$type") >/dev/null 2>&1
    victim_intact "type $type, a link planted as the converter starts"
    expect "type $type, a link planted as the converter starts: sent" letter "$(cat "$SEND_RECORD" 2>/dev/null)"
done <<'TYPES'
3 quicklink LETTER.qfx
7 bgfax LETTER.OUT
TYPES

# --- Deterministic: the document swap ----------------------------------------
# A sending program that swaps the document for nobody's link to the secret
# as it starts, then reads the file it was given.
cat >"$tmp/send-swapping" <<'SEND'
#!/bin/sh
rm -f "$DOC" && ln -s "$SECRET" "$DOC" && chown -h nobody "$DOC"
cat "$2" >>"$SEND_RECORD"
SEND
chmod 755 "$tmp/send-swapping"
# type folder
while read -r type folder; do
    fresh_node
    printf '7\r\ndocs\\LETTER.TXT\r\n5550100\r\n' >"$node/FAXPEND.LST"
    (cd "$node" && DOC=$node/docs/LETTER.TXT SECRET=$tmp/secret FAX_SEND_COMMAND=$tmp/send-swapping \
        "$FAXPOST" "$(tr / '\\' <<<"$ADAPTERS/$folder")" "/T=$type") >/dev/null 2>&1
    expect "type $type, the document swapped as the sender starts: sent" letter "$(cat "$SEND_RECORD" 2>/dev/null)"
done <<'TYPES'
0 zfax
2 bitfax
6 multiexpress
TYPES

# --- The real race: temporary files watched with inotify --------------------
# nobody's racer swaps every new dot-name in the node folder for a link to
# the victim while the converters run again and again: makefax copying,
# makefax through convert-g3, and convert-g3 on its own writing into the
# node folder.
fresh_node
race_start plant "$node" "$tmp/victim" 60
race_clock
while racing 5; do
    runs=$((runs + 1))
    (cd "$node" && "$ADAPTERS/bgfax/makefax" 'docs\LETTER.TXT' LETTER.OUT) >/dev/null 2>&1
    if command -v gs >/dev/null && command -v efix >/dev/null; then
        (cd "$node" && FAX_CONVERT_COMMAND=$ADAPTERS/convert-g3 "$ADAPTERS/bgfax/makefax" 'docs\LETTER.TXT' G3.OUT) \
            >/dev/null 2>&1
        (cd "$node" && "$ADAPTERS/convert-g3" docs/LETTER.TXT "$node/LETTER.TIF") >/dev/null 2>&1
    fi
done
race_end
[ "$runs" -ge 5 ] || fail "the temporary-file race ran only $runs times"
grep -qx '[1-9][0-9]*' "$pub/racer.out" || fail "the racer swapped nothing: $(cat "$pub/racer.out")"
victim_intact "temporary files raced $runs times ($(cat "$pub/racer.out") swaps)"

# --- The real race: the document flipped between a file and a link ----------
# nobody flips docs/LETTER.TXT between a new file holding a letter and a
# link to the secret while zfax sends it again and again: whatever is sent
# is the letter, never the secret.
fresh_node
race_start flip "$node/docs" LETTER.TXT letter "$tmp/secret" 60
race_clock
while racing 30; do
    runs=$((runs + 1))
    (cd "$node" && "$ADAPTERS/zfax/zfax" 1 'docs\LETTER.TXT' 5550100) >/dev/null 2>&1
done
race_end
[ "$runs" -ge 30 ] || fail "the document race ran only $runs times"
! grep -q secret "$SEND_RECORD" 2>/dev/null ||
    fail "the secret was sent $(grep -c secret "$SEND_RECORD") times in $runs runs"
# The race let letters through too (the adapters did not just refuse).
grep -q letter "$SEND_RECORD" 2>/dev/null || fail "the document race never sent the letter ($runs runs)"

echo "adapters against a racing local user: ok"
