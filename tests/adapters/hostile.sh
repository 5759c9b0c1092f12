#!/usr/bin/env bash
# The adapters against a local user who can write the node folder (run as
# root, with that user's links made and lchown'ed to nobody): a link planted
# under a converted file's name is replaced, never written through; the log
# never follows a planted link and never blocks on a planted FIFO, and by
# default lies outside the node folder; a document reached through a planted
# link counts as missing. Links the sysop (root, or the user running it)
# made keep working.
# Arguments: CMAKE BUILD_DIR FAXPOST
set -uo pipefail
cmake=$1 build=$2 FAXPOST=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/lib.sh"
setup_site "$cmake" "$build"
if [ "$(id -u)" != 0 ]; then
    echo "SKIP: links of another user can only be made as root" >&2
    exit 77
fi

cat >"$tmp/send" <<'SEND'
#!/bin/sh
printf '%s|%s\n' "$2" "$(cat "$2")" >>"$SEND_RECORD"
SEND
chmod 755 "$tmp/send"
export FAX_SEND_COMMAND=$tmp/send SEND_RECORD=$tmp/sent
list=$'7\r\ndocs\\LETTERHEAD.TXT\r\n555-0100\r\n'

# plant NAME TARGET OWNER: a symbolic link in the node folder, owned by OWNER.
plant() { ln -s "$2" "$tmp/node/$1" && chown -h "$3" "$tmp/node/$1"; }

# run_planted TYPE FOLDER NAME OWNER: one run with NAME planted as a link to
# the victim file before the run (faxpost's node folder is made afresh).
run_planted() {
    local type=$1 folder=$2 name=$3 owner=$4
    rm -rf "$tmp/node" "$SEND_RECORD" "${FAX_ADAPTER_LOG:-$tmp/none}" "$MSGS"
    mkdir -p "$tmp/node/docs"
    echo "letter" >"$tmp/node/docs/LETTERHEAD.TXT"
    printf '%s' "$list" >"$tmp/node/FAXPEND.LST"
    echo "victim" >"$tmp/victim"
    plant "$name" "$tmp/victim" "$owner"
    (cd "$tmp/node" && "$FAXPOST" "$(tr / '\\' <<<"$ADAPTERS/$folder")" "/T=$type") >/dev/null 2>"$tmp/stderr"
}

# --- Converted files: a planted link is replaced, never written through ----
# type folder converted-name
while read -r type folder name; do
    for owner in nobody root; do
        run_planted "$type" "$folder" "$name" "$owner"
        expect "type $type, $name planted by $owner: the link's target" victim "$(cat "$tmp/victim")"
        expect "type $type, $name planted by $owner: what was sent" "./$name|letter" "$(cat "$SEND_RECORD" 2>/dev/null)"
    done
done <<'TYPES'
3 quicklink LETTERHE.qfx
4 cpcfax LETTERHE
5 faxtalk LETTERHE.001
7 bgfax LETTERHE.OUT
TYPES
# The same through FAX_CONVERT_COMMAND, which is handed a fresh name.
cat >"$tmp/convert" <<'CONVERT'
#!/bin/sh
case $2 in ./.LETTERHE.qfx.??????) ;; *) echo "converter got $2" >&2; exit 1 ;; esac
[ -f "$2" ] && [ ! -s "$2" ] && [ ! -L "$2" ] || exit 1
tr a-z A-Z <"$1" >"$2"
CONVERT
chmod 755 "$tmp/convert"
FAX_CONVERT_COMMAND=$tmp/convert run_planted 3 quicklink LETTERHE.qfx nobody
expect "a converter of the site's own: the link's target" victim "$(cat "$tmp/victim")"
expect "a converter of the site's own: what was sent" "./LETTERHE.qfx|LETTER" "$(cat "$SEND_RECORD" 2>/dev/null)"
# A converter that fails leaves no converted file and no temporary one.
cat >"$tmp/convert-fails" <<'CONVERT'
#!/bin/sh
echo partial >"$2"
exit 1
CONVERT
chmod 755 "$tmp/convert-fails"
FAX_CONVERT_COMMAND=$tmp/convert-fails run_planted 5 faxtalk OTHER.001 nobody
expect "a failed conversion: what was sent" "" "$(cat "$SEND_RECORD" 2>/dev/null)"
expect "a failed conversion: the node folder" "./OTHER.001 ./docs ./docs/LETTERHEAD.TXT " \
    "$(cd "$tmp/node" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')"

# --- The log ----------------------------------------------------------------
# A log link planted by someone else is not followed: the line goes to the
# error output instead. One the sysop made is followed.
export FAX_ADAPTER_LOG=$tmp/node/fax-adapter.log
run_planted 2 bitfax fax-adapter.log nobody
expect "a planted log link: its target" victim "$(cat "$tmp/victim")"
grep -q 'bitfax send ./docs/LETTERHEAD.TXT to 555-0100: status 0 (adapter log not writable)' "$tmp/stderr" ||
    fail "the log line did not reach the error output: $(cat "$tmp/stderr")"
run_planted 2 bitfax fax-adapter.log root
grep -q 'bitfax send ./docs/LETTERHEAD.TXT to 555-0100: status 0$' "$tmp/victim" ||
    fail "the sysop's log link was not followed: $(cat "$tmp/victim")"
# A FIFO planted as the log: nothing blocks (no reader), nothing is lost.
rm -rf "$tmp/node" && mkdir -p "$tmp/node/docs"
echo "letter" >"$tmp/node/docs/LETTERHEAD.TXT"
printf '%s' "$list" >"$tmp/node/FAXPEND.LST"
mkfifo "$tmp/node/fax-adapter.log" && chown nobody "$tmp/node/fax-adapter.log"
(cd "$tmp/node" && timeout 60 "$FAXPOST" "$(tr / '\\' <<<"$ADAPTERS/bitfax")" /T=2) >/dev/null 2>"$tmp/stderr"
[ "$?" = 0 ] || fail "faxpost with a FIFO as the adapter log did not end normally"
grep -q 'adapter log not writable' "$tmp/stderr" || fail "the log line was lost: $(cat "$tmp/stderr")"

# By default the log lies in the user's state folder, not the node folder.
unset FAX_ADAPTER_LOG XDG_STATE_HOME
export HOME=$tmp/home
run_planted 2 bitfax unrelated nobody
expect "the default log: the node folder" "./docs ./docs/LETTERHEAD.TXT ./unrelated " \
    "$(cd "$tmp/node" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')"
grep -q 'bitfax send ./docs/LETTERHEAD.TXT to 555-0100: status 0$' \
    "$tmp/home/.local/state/velmar-bbs-tools/fax-adapter.log" || fail "no default log in the state folder"
export FAX_ADAPTER_LOG=$tmp/adapter.log

# --- Documents reached through a planted link count as missing --------------
echo "secret" >"$tmp/secret"
# link name in docs | owner | what is sent
while read -r name owner want; do
    rm -rf "$tmp/node" "$SEND_RECORD" && mkdir -p "$tmp/node/docs"
    ln -s "$tmp/secret" "$tmp/node/docs/$name" && chown -h "$owner" "$tmp/node/docs/$name"
    printf '7\r\ndocs\\SECRET.TXT\r\n5550100\r\n' >"$tmp/node/FAXPEND.LST"
    (cd "$tmp/node" && "$FAXPOST" "$(tr / '\\' <<<"$ADAPTERS/zfax")" /T=0) >/dev/null 2>&1
    got=$(cat "$SEND_RECORD" 2>/dev/null)
    expect "document link $name owned by $owner" "$want" "${got:-none}"
done <<'LINKS'
SECRET.TXT nobody none
secret.txt nobody none
SECRET.TXT root ./docs/SECRET.TXT|secret
LINKS
# A planted folder link on the way.
rm -rf "$tmp/node" "$SEND_RECORD" && mkdir -p "$tmp/node" "$tmp/elsewhere"
echo "elsewhere" >"$tmp/elsewhere/SECRET.TXT"
ln -s "$tmp/elsewhere" "$tmp/node/docs" && chown -h nobody "$tmp/node/docs"
printf '7\r\ndocs\\SECRET.TXT\r\n5550100\r\n' >"$tmp/node/FAXPEND.LST"
(cd "$tmp/node" && "$FAXPOST" "$(tr / '\\' <<<"$ADAPTERS/zfax")" /T=0) >/dev/null 2>&1
[ ! -e "$SEND_RECORD" ] || fail "a document behind a planted folder link was sent: $(cat "$SEND_RECORD")"

# --- FAX_DOCUMENT_DIRS: documents only from the folders the sysop names -----
echo "outside" >"$tmp/outside.txt"
# type folder | request path (DOS) | link in docs to outside (yes/no) | sent?
while IFS='|' read -r type folder path link want; do
    rm -rf "$tmp/node" "$SEND_RECORD" && mkdir -p "$tmp/node/docs"
    echo "inside" >"$tmp/node/docs/INSIDE.TXT"
    [ "$link" = yes ] && ln -s "$tmp/outside.txt" "$tmp/node/docs/LINK.TXT"
    printf '7\r\n%s\r\n5550100\r\n' "$path" >"$tmp/node/FAXPEND.LST"
    (cd "$tmp/node" && FAX_DOCUMENT_DIRS="relative:$tmp/node/docs" \
        "$FAXPOST" "$(tr / '\\' <<<"$ADAPTERS/$folder")" "/T=$type") >/dev/null 2>&1
    got=$(cut -d'|' -f2 "$SEND_RECORD" 2>/dev/null)
    expect "FAX_DOCUMENT_DIRS, type $type, $path" "$want" "${got:-none}"
done <<CASES
0|zfax|docs\INSIDE.TXT|no|inside
0|zfax|$(tr / '\\' <<<"$tmp/outside.txt")|no|none
2|bitfax|docs\LINK.TXT|yes|none
6|multiexpress|docs\..\..\outside.txt|no|none
3|quicklink|docs\INSIDE.TXT|no|inside
3|quicklink|$(tr / '\\' <<<"$tmp/outside.txt")|no|none
CASES
log_lines | grep -q "refused: '.*outside.txt' lies outside FAX_DOCUMENT_DIRS" ||
    fail "no refusal logged: $(log_lines)"

echo "adapters against a hostile local user: ok"
