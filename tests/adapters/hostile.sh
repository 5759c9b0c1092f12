#!/usr/bin/env bash
# The adapters against a local user who can write the node folder (run as
# root, with that user's links made and lchown'ed to nobody) and against a
# caller's fields: a link planted under a converted file's name is replaced,
# never written through; the log never follows a planted link and never
# blocks on a planted FIFO, and by default lies outside the node folder (for
# a user without a home too); a document reached through a planted link
# counts as missing; documents come only from FAX_DOCUMENT_DIRS (none when
# it is unset, not from a sibling folder sharing its prefix); wildcards,
# quotes and option-like fields are refused; a caller's or a server's bytes
# reach the screen and the log escaped. Links the sysop (root, or the user
# running it) made keep working.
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

# The sending program records the file it got ("private:NAME" for a copy in
# the adapter's private folder, as it must be) and what it holds.
cat >"$tmp/send" <<'SEND'
#!/bin/bash
file=$2
[ "${2%/in/*}" = "$TMPDIR" ] && [ "$(stat -c %a "$TMPDIR")" = 700 ] && file=private:${2##*/}
printf '%s|%s\n' "$file" "$(cat "$2")" >>"$SEND_RECORD"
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
        expect "type $type, $name planted by $owner: what was sent" "private:$name|letter" "$(cat "$SEND_RECORD" 2>/dev/null)"
    done
done <<'TYPES'
3 quicklink LETTERHE.qfx
4 cpcfax LETTERHE
5 faxtalk LETTERHE.001
7 bgfax LETTERHE.OUT
TYPES
# The same through FAX_CONVERT_COMMAND, which works in the private folder
# (its TMPDIR and working folder, mode 0700): both names lie there, the
# output not yet made.
cat >"$tmp/convert" <<'CONVERT'
#!/bin/bash
case $1 in "$TMPDIR"/in/LETTERHEAD.TXT) ;; *) echo "converter got $1" >&2; exit 1 ;; esac
case $2 in "$TMPDIR"/out/LETTERHE.qfx) ;; *) echo "converter got $2" >&2; exit 1 ;; esac
[ "$PWD" = "$TMPDIR" ] && [ "$(stat -c %a "$TMPDIR")" = 700 ] && [ ! -e "$2" ] || exit 1
tr a-z A-Z <"$1" >"$2"
CONVERT
chmod 755 "$tmp/convert"
FAX_CONVERT_COMMAND=$tmp/convert run_planted 3 quicklink LETTERHE.qfx nobody
expect "a converter of the site's own: the link's target" victim "$(cat "$tmp/victim")"
expect "a converter of the site's own: what was sent" "private:LETTERHE.qfx|LETTER" "$(cat "$SEND_RECORD" 2>/dev/null)"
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

# --- The log's default: outside the node folder, one file per node user ---
# Cases as root and as nobody (a system user whose home does not exist),
# with what nobody needs in a folder of its own; /var/log is a fresh tmpfs
# in a mount namespace of the test's own, so the machine's stays untouched.
pub=$(mktemp -d)
trap 'rm -rf "$tmp" "$pub"' EXIT
chmod 755 "$pub"
cp -a "$tmp/prefix" "$tmp/send" "$pub/"
mkdir -p "$pub/node/docs" "$pub/logs" "$pub/state" "$pub/nhome"
echo "letter" >"$pub/node/docs/LETTERHEAD.TXT"
chown -R nobody "$pub/node" "$pub/logs" "$pub/state" "$pub/nhome"
# default_log WHO SETTINGS...: bitfax run once by WHO (root or nobody) in
# the node folder with only the settings given; prints where its line went.
default_log() {
    local who=$1 f
    shift
    local run=(env -i PATH=/usr/bin:/bin HOME=/nonexistent FAX_SEND_COMMAND=$pub/send
               SEND_RECORD=/dev/null FAX_DOCUMENT_DIRS=$pub/node/docs "$@")
    [ "$who" = nobody ] && run=(setpriv --reuid=nobody --regid=nogroup --clear-groups "${run[@]}")
    (cd "$pub/node" && "${run[@]}" "$pub/prefix/share/velmar-bbs-tools/adapters/bitfax/bitfax" \
        '-fdocs\LETTERHEAD.TXT' -p5550100) 2>"$pub/stderr"
    for f in /var/log/velmar-bbs-tools/*/fax-adapter.log "$pub"/*/fax-adapter.log \
        "$pub"/nhome/.local/state/velmar-bbs-tools/fax-adapter.log; do
        [ -f "$f" ] && grep -q 'bitfax send .* to 5550100: status 0$' "$f" && printf '%s ' "$f" && rm -f "$f"
    done
    grep -q 'status 0 (adapter log not writable)$' "$pub/stderr" && printf 'stderr '
    [ -z "$(cd "$pub/node" && find . -name '*.log')" ] || printf 'node-folder '
}
# The settings that name a folder, checked wherever the test runs.
# who | settings | where the line goes
named_log_cases() {
    while IFS='|' read -r who settings want; do
        # shellcheck disable=SC2086  # the settings are words
        got=$(default_log "$who" $settings)
        expect "the default log for $who with '$settings'" "$want" "$got"
    done <<CASES
nobody|LOGS_DIRECTORY=$pub/logs|$pub/logs/fax-adapter.log 
nobody|STATE_DIRECTORY=$pub/state:/elsewhere|$pub/state/fax-adapter.log 
nobody|HOME=$pub/nhome|$pub/nhome/.local/state/velmar-bbs-tools/fax-adapter.log 
nobody|FAX_ADAPTER_LOG=$pub/logs/fax-adapter.log|$pub/logs/fax-adapter.log 
CASES
}
# Nothing set: /var/log/velmar-bbs-tools/USER, checked on a fresh /var/log.
var_log_cases() {
    mount -t tmpfs tmpfs /var/log || fail "no tmpfs on /var/log"
    expect "the default log for root" "/var/log/velmar-bbs-tools/root/fax-adapter.log " "$(default_log root)"
    [ "$(stat -c '%a %U' /var/log/velmar-bbs-tools/root)" = "750 root" ] ||
        fail "root's log folder: $(stat -c '%a %U' /var/log/velmar-bbs-tools/root)"
    # A system user without a home and no folder of its own: the error output.
    expect "the default log for nobody" "stderr " "$(default_log nobody)"
    # The sysop made a folder for the node user: its log goes there, and
    # never into root's.
    install -d -o nobody -m 750 /var/log/velmar-bbs-tools/nobody
    expect "the default log for nobody with its folder made" \
        "/var/log/velmar-bbs-tools/nobody/fax-adapter.log " "$(default_log nobody)"
    # A folder of another owner under that name is not taken.
    chown root /var/log/velmar-bbs-tools/nobody
    expect "the default log for nobody in a folder not its own" "stderr " "$(default_log nobody)"
}
named_log_cases
if unshare -m --propagation private mount -t tmpfs tmpfs /var/log 2>/dev/null; then
    unshare -m --propagation private bash -c "$(declare -f fail expect default_log var_log_cases)
        pub='$pub'; var_log_cases" || exit 1
else
    echo "the default log under /var/log left out: no mount namespace here" >&2
fi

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
SECRET.TXT root private:SECRET.TXT|secret
LINKS
# A hard link of a file its maker may not read (where the system allows
# that) has that file's content under a name in an allowed folder: a
# document with more than one name is refused.
rm -rf "$tmp/node" "$SEND_RECORD" && mkdir -p "$tmp/node/docs"
ln "$tmp/secret" "$tmp/node/docs/HARD.TXT"
printf '7\r\ndocs\\HARD.TXT\r\n5550100\r\n' >"$tmp/node/FAXPEND.LST"
(cd "$tmp/node" && "$FAXPOST" "$(tr / '\\' <<<"$ADAPTERS/zfax")" /T=0) >/dev/null 2>&1
[ ! -e "$SEND_RECORD" ] || fail "a hard-linked document was sent: $(cat "$SEND_RECORD")"
log_lines | grep -qF "refused: document 'docs\HARD.TXT': it has more than one name (a hard link)" ||
    fail "the hard link's refusal: $(log_lines)"
# A converted file is the adapters' own: one of another owner (swapped in
# between the converter and the sender) is not sent.
# sender arguments | converted file
while IFS='|' read -r program args name; do
    rm -rf "$tmp/node" "$SEND_RECORD" && mkdir -p "$tmp/node"
    echo "planted" >"$tmp/node/$name" && chown nobody "$tmp/node/$name"
    status=0
    # shellcheck disable=SC2086  # the table's words are the arguments
    (cd "$tmp/node" && "$ADAPTERS/$program" $args) 2>/dev/null || status=$?
    expect "$program with $name of another owner: status" 3 "$status"
    [ ! -e "$SEND_RECORD" ] || fail "$program sent another owner's $name: $(cat "$SEND_RECORD")"
done <<'SENDERS'
quicklink/qld001|3 /F:LETTERHE.qfx /FN:5550100|LETTERHE.qfx
cpcfax/ccomsend|LETTERHE 5550100|LETTERHE
faxtalk/sendafax|LETTERHE.001 5550100|LETTERHE.001
bgfax/bgfax|/SEND:14400 LETTERHE.OUT 5550100|LETTERHE.OUT
SENDERS
# A planted folder link on the way.
rm -rf "$tmp/node" "$SEND_RECORD" && mkdir -p "$tmp/node" "$tmp/elsewhere"
echo "elsewhere" >"$tmp/elsewhere/SECRET.TXT"
ln -s "$tmp/elsewhere" "$tmp/node/docs" && chown -h nobody "$tmp/node/docs"
printf '7\r\ndocs\\SECRET.TXT\r\n5550100\r\n' >"$tmp/node/FAXPEND.LST"
(cd "$tmp/node" && "$FAXPOST" "$(tr / '\\' <<<"$ADAPTERS/zfax")" /T=0) >/dev/null 2>&1
[ ! -e "$SEND_RECORD" ] || fail "a document behind a planted folder link was sent: $(cat "$SEND_RECORD")"

# --- FAX_DOCUMENT_DIRS: documents only from the folders the sysop names -----
echo "outside" >"$tmp/outside.txt"
mkdir -p "$tmp/node-docs-private"
echo "sibling" >"$tmp/node-docs-private/SIBLING.TXT"
docs=$tmp/node/docs
# FAX_DOCUMENT_DIRS | type folder | request path (DOS) | link in docs to
# outside (yes/no) | what was sent
while IFS='|' read -r dirs type folder path link want; do
    rm -rf "$tmp/node" "$SEND_RECORD" && mkdir -p "$tmp/node/docs"
    echo "inside" >"$tmp/node/docs/INSIDE.TXT"
    [ "$link" = yes ] && ln -s "$tmp/outside.txt" "$tmp/node/docs/LINK.TXT"
    printf '7\r\n%s\r\n5550100\r\n' "$path" >"$tmp/node/FAXPEND.LST"
    (cd "$tmp/node" && FAX_DOCUMENT_DIRS=$dirs \
        "$FAXPOST" "$(tr / '\\' <<<"$ADAPTERS/$folder")" "/T=$type") >/dev/null 2>&1
    got=$(cut -d'|' -f2 "$SEND_RECORD" 2>/dev/null)
    expect "FAX_DOCUMENT_DIRS=$dirs, type $type, $path" "$want" "${got:-none}"
done <<CASES
relative:$docs|0|zfax|docs\INSIDE.TXT|no|inside
relative:$docs|0|zfax|$(tr / '\\' <<<"$tmp/outside.txt")|no|none
relative:$docs|2|bitfax|docs\LINK.TXT|yes|none
relative:$docs|6|multiexpress|docs\..\..\outside.txt|no|none
relative:$docs|3|quicklink|docs\INSIDE.TXT|no|inside
relative:$docs|3|quicklink|$(tr / '\\' <<<"$tmp/outside.txt")|no|none
$docs/|0|zfax|docs\INSIDE.TXT|no|inside
$tmp/node/doc|0|zfax|docs\INSIDE.TXT|no|none
$tmp/node/docs|0|zfax|\\$(tr / '\\' <<<"${tmp#/}/node-docs-private/SIBLING.TXT")|no|none
$tmp/node-docs|0|zfax|\\$(tr / '\\' <<<"${tmp#/}/node-docs-private/SIBLING.TXT")|no|none
ANY|0|zfax|$(tr / '\\' <<<"$tmp/outside.txt")|no|outside
ANY|2|bitfax|docs\LINK.TXT|yes|outside
CASES
log_lines | grep -q "refused: document '.*outside.txt': it lies outside FAX_DOCUMENT_DIRS" ||
    fail "no refusal logged: $(log_lines)"

# Unset or empty, every document is refused: FAILED for zfax, "attempted"
# for the others, nothing sent and one clear line in the log per request.
list=$'7\r\ndocs\\LETTERHEAD.TXT\r\n555-0100\r\n'
for dirs in unset ''; do
    while read -r type folder; do
        rm -f "$SEND_RECORD"
        if [ "$dirs" = unset ]; then
            (unset FAX_DOCUMENT_DIRS && run_faxpost "$type" "$folder" "$list" && notices >"$tmp/notices")
        else
            (FAX_DOCUMENT_DIRS= && run_faxpost "$type" "$folder" "$list" && notices >"$tmp/notices")
        fi
        case $type in 0 | 1) want=FAILED ;; *) want=attempted ;; esac
        expect "FAX_DOCUMENT_DIRS $dirs, type $type: notice" "$want" "$(cat "$tmp/notices")"
        expect "FAX_DOCUMENT_DIRS $dirs, type $type: sent" none "$(cat "$SEND_RECORD" 2>/dev/null || echo none)"
        [ "$(log_lines | grep -c "refused: document 'docs.LETTERHEAD.TXT': FAX_DOCUMENT_DIRS is not set")" = 1 ] ||
            fail "FAX_DOCUMENT_DIRS $dirs, type $type: the log says $(log_lines)"
    done <<'TYPES'
0 zfax
2 bitfax
3 quicklink
4 cpcfax
5 faxtalk
6 multiexpress
7 bgfax
TYPES
done

# --- A caller's fields: wildcards, quotes, option-like words ----------------
# Every one refused before any file is opened: nothing sent, FAILED for
# zfax, and the adapters' log or faxpost's own screen says why (faxpost
# refuses quotes and option-like fields itself and starts no program; the
# adapters' own refusal of them is shown by command_lines.sh).
# The files the wildcards would match exist.
# request path | fax number | what the log or the screen says
while IFS='|' read -r path number says; do
    rm -rf "$tmp/node" "$SEND_RECORD" "$FAX_ADAPTER_LOG" "$MSGS" && mkdir -p "$tmp/node/docs"
    echo "inside" >"$tmp/node/docs/INSIDE.TXT"
    echo "dash" >"$tmp/node/-rf.TXT"
    printf '7\r\n%s\r\n%s\r\n' "$path" "$number" >"$tmp/node/FAXPEND.LST"
    screen=$( (cd "$tmp/node" && "$FAXPOST" "$(tr / '\\' <<<"$ADAPTERS/zfax")" /T=0) 2>&1)
    expect "fields $path $number: sent" none "$(cat "$SEND_RECORD" 2>/dev/null || echo none)"
    expect "fields $path $number: notice" FAILED "$(notices)"
    seen="$(log_lines)
$screen"
    [[ $seen == *"$says"* ]] ||
        fail "fields $path $number: neither the log nor the screen says it: $(log_lines) / $screen"
done <<'FIELDS'
docs\*.TXT|5550100|zfax failed: refused: document path 'docs\*.TXT' holds a wildcard character
docs\INSIDE.TX?|5550100|holds a wildcard character
docs\[I]NSIDE.TXT|5550100|holds a wildcard character
DOCS\*|5550100|holds a wildcard character
"docs\INSIDE.TXT|5550100|its document path holds '"'
docs\INSIDE.TXT"|5550100|its document path holds '"'
"-rf.TXT|5550100|its document path holds '"'
-rf.TXT|5550100|its document path begins with '/' or '-'
/rf.TXT|5550100|its document path begins with '/' or '-'
docs\INSIDE.TXT|"-it|its fax number holds '"'
docs\INSIDE.TXT|"/ERASE:ALL|its fax number holds '"'
docs\INSIDE.TXT|555"0100|its fax number holds '"'
FIELDS

# --- Caller's and server's bytes reach the screen and the log escaped -------
# A number holding escape sequences (erase the line, cursor up, a forged
# "sent" line) and a sendfax that answers with them: the adapters' log and
# everything faxpost's run shows hold \x1B, never the byte itself.
mkdir -p "$tmp/fakebin"
cat >"$tmp/fakebin/sendfax" <<'FAKE'
#!/bin/sh
printf 'connecting\033[2K\r\033[1Arequest id is sent (\033]0;owned\007)\n\233J\n'
exit 1
FAKE
chmod 755 "$tmp/fakebin/sendfax"
esc_number=$'555\e[2K\r\e[1A0100 SENT'
esc_number=${esc_number// /}
# FAX_SEND_COMMAND | request number | what the log must hold
while IFS='|' read -r sender number holds; do
    rm -rf "$tmp/node" "$SEND_RECORD" "$FAX_ADAPTER_LOG" "$MSGS" && mkdir -p "$tmp/node/docs"
    echo "inside" >"$tmp/node/docs/INSIDE.TXT"
    printf '7\r\ndocs\\INSIDE.TXT\r\n%s\r\n' "$number" >"$tmp/node/FAXPEND.LST"
    (cd "$tmp/node" && PATH=$tmp/fakebin:$PATH FAX_SEND_COMMAND=$sender FAXSERVER=192.0.2.1 \
        "$FAXPOST" "$(tr / '\\' <<<"$ADAPTERS/zfax")" /T=0) >"$tmp/screen" 2>&1
    expect "escapes via $sender: notice" FAILED "$(notices)"
    grep -qF -- "$holds" "$FAX_ADAPTER_LOG" || fail "escapes via $sender: the log holds $(cat "$FAX_ADAPTER_LOG")"
    grep -qF -- "$holds" "$tmp/screen" || fail "escapes via $sender: the screen shows $(cat -v "$tmp/screen")"
    ! LC_ALL=C grep -q $'[\x1b\x07\x9b]' "$FAX_ADAPTER_LOG" || fail "escapes via $sender: raw bytes in the log: $(cat -v "$FAX_ADAPTER_LOG")"
    ! LC_ALL=C grep -q $'[\x1b\x07\x9b]' "$tmp/screen" || fail "escapes via $sender: raw bytes on the screen: $(cat -v "$tmp/screen")"
done <<CASES
$tmp/send|$esc_number|refused: fax number '555\x1B[2K\x0D\x1B[1A0100SENT'
$ADAPTERS/send-hylafax|5550100|connecting\x1B[2K\x0D\x1B[1Arequest id is sent (\x1B]0;owned\x07) \x9BJ
CASES

echo "adapters against a hostile local user: ok"
