#!/usr/bin/env bash
# velmar-faxpost@.service as the unit runs it, without systemd: the node's
# environment file (examples/systemd/node1.conf with this test's folders),
# the unit's Environment=, ExecStartPre= and ExecStart= lines with ${NAME}
# put in as systemd does (each ${NAME} one argument), run in order as the
# node's user (nobody) from an installed tree, against a private HylaFAX
# queue, inside the file system part of the unit's sandbox: the whole tree
# read-only but for its ReadWritePaths= and LogsDirectory=, a private /tmp
# and /var/tmp, no home folders, no new privileges and no capabilities
# (the system call and address family filters need systemd itself; they
# are rated by systemd-analyze security in examples_systemd_units). The
# check passes on the sound node and the run queues the fax; then the check
# stops a node whose document folder is missing, and a run whose notices
# cannot be written fails the unit (status 3).
# Arguments: CMAKE BUILD_DIR SOURCE_DIR
set -uo pipefail
cmake=$1 build=$2 src=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
need_hylafax
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v unshare >/dev/null || { echo "SKIP: unshare (util-linux) is missing" >&2; exit 77; }
# The scratch folder lies outside /tmp, which the sandbox makes private,
# and where the unit's node folders lie, under /srv.
mkdir -p /srv
tmp=$(TMPDIR=/srv make_scratch) || exit 1
trap 'stop_queue "$tmp/queue"; rm -rf "$tmp"' EXIT
start_queue "$tmp/queue" || fail "no private queue"

# An installed tree the node's user can read: the clone may lie in a
# folder nobody can enter.
"$cmake" --install "$build" --prefix "$tmp/usr" >/dev/null || fail "cmake --install failed"
adapters=$tmp/usr/share/velmar-bbs-tools/adapters
unit=$src/examples/systemd/velmar-faxpost@.service

# The node: its folders owned by the node's user, as the unit expects them.
mkdir -p "$tmp/sbbs/node1/INFILE" "$tmp/sbbs/ctrl" "$tmp/sbbs/DATA/MSGS" "$tmp/sbbs/faxout" "$tmp/log"
printf 'Invoice 7 for the caller\n' >"$tmp/sbbs/faxout/INVOICE.TXT"
chown -R nobody "$tmp/sbbs/node1" "$tmp/sbbs/DATA/MSGS" "$tmp/log"

# The example environment file with this test's folders; type 6 returns
# once HylaFAX holds the job (no modem here to finish it).
dos() { tr / '\\' <<<"$1"; }
fax_dir=$(dos "$adapters/multiexpress")
sed -e "s|^NODE_DIR=.*|NODE_DIR=$tmp/sbbs/node1|" \
    -e "s|^SBBSCTRL=.*|SBBSCTRL=$tmp/sbbs/ctrl|" \
    -e "s|^FAX_DIR=.*|FAX_DIR='${fax_dir//\\/\\\\}'|" \
    -e "s|^FAX_TYPE=.*|FAX_TYPE=6|" \
    -e "s|^FAXPOST_LOG=.*|FAXPOST_LOG=$tmp/log/node1-faxpost.log|" \
    -e "s|/usr/share/velmar-bbs-tools/adapters|$adapters|g" \
    -e "s|^FAXSERVER=.*|FAXSERVER=$QUEUE_SERVER|" \
    -e "s|^FAX_DOCUMENT_DIRS=.*|FAX_DOCUMENT_DIRS=$tmp/sbbs/faxout|" \
    -e "s|^FAX_ADAPTER_LOG=.*|FAX_ADAPTER_LOG=$tmp/log/node1-adapters.log|" \
    "$src/examples/systemd/node1.conf" >"$tmp/node1.conf"
grep -q "FAX_DIR='\\\\" "$tmp/node1.conf" || fail "the environment file's FAX_DIR: $(grep FAX_DIR "$tmp/node1.conf")"

# unit_env: the unit's Environment= entries, then the file's (which win,
# as systemd has it), one NAME=value a line. The file is read as /bin/sh
# reads it; systemd reads these plain and single-quoted values alike.
unit_env() {
    printf 'LOGS_DIRECTORY=%s\nSTATE_DIRECTORY=%s\n' "$tmp/log" "$tmp/state/node1"
    sed -n 's/^Environment=//p' "$unit"
    env -i /bin/sh -c 'set -a; . "$1"; env' sh "$1" | grep -v '^PWD=\|^SHLVL=\|^_='
}

# The unit's writable places, with this test's folders for /srv/sbbs and
# /var/log: ReadWritePaths= (%i the instance) and LogsDirectory=.
writable=()
for path in $(sed -n 's/^ReadWritePaths=//p' "$unit"); do
    path=${path//%i/node1}
    writable+=("${path/#\/srv\/sbbs/$tmp/sbbs}")
done
for name in $(sed -n 's/^LogsDirectory=//p' "$unit"); do
    [ "$name" = 'velmar-bbs-tools/%i' ] || fail "the unit's LogsDirectory= is $name"
    writable+=("$tmp/log")
done
# StateDirectory=: made for the node's user, mode 0700, and named to the
# commands in STATE_DIRECTORY, as systemd does.
for name in $(sed -n 's/^StateDirectory=//p' "$unit"); do
    [ "$name" = 'velmar-bbs-tools/%i' ] || fail "the unit's StateDirectory= is $name"
    mkdir -p -m 700 "$tmp/state/node1"
    chown nobody "$tmp/state/node1"
    writable+=("$tmp/state/node1")
done
grep -q '^StateDirectory=' "$unit" || fail "the unit has no StateDirectory= for the outcome records"
[ "${#writable[@]}" -ge 2 ] || fail "the unit names no writable folders"
for key in 'ProtectSystem=strict' 'PrivateTmp=yes' 'ProtectHome=yes' 'NoNewPrivileges=yes' 'CapabilityBoundingSet=$'; do
    grep -q "^$key" "$unit" || fail "the unit has no $key"
done

# sandboxed COMMAND...: runs it as nobody in a mount namespace of its own
# with the unit's file system sandbox.
sandboxed() {
    unshare --mount --propagation private -- bash -c '
        set -e
        n=$1; shift
        rw=("${@:1:n}"); shift "$n"
        for p in "${rw[@]}"; do mount --bind "$p" "$p"; done
        findmnt -rn -o TARGET | while read -r mp; do
            mp=$(printf "%b" "$mp")
            case $mp in /proc | /proc/* | /sys | /sys/* | /dev | /dev/*) continue ;; esac
            for p in "${rw[@]}"; do [ "$mp" = "$p" ] && continue 2; done
            mount -o remount,bind,ro "$mp" 2>/dev/null || true
        done
        for d in /tmp /var/tmp; do mount -t tmpfs -o mode=1777 tmpfs "$d"; done
        for d in /home /root /run/user; do [ -d "$d" ] && mount -t tmpfs -o mode=0755 tmpfs "$d"; done
        exec setpriv --reuid=nobody --regid=nogroup --clear-groups --no-new-privs \
            --bounding-set=-all --inh-caps=-all -- "$@"
    ' sandbox "${#writable[@]}" "${writable[@]}" "$@"
}

# run_line KEY: the unit's KEY= command with ${NAME} put in (one argument
# each, blanks and backslashes kept) and /usr/bin/faxpost the installed
# one, run as nobody with exactly the unit's environment, in its sandbox.
# Sets status.
run_line() {
    local line word name value
    local -a argv envv
    line=$(sed -n "s/^$1=//p" "$unit")
    [ -n "$line" ] || fail "the unit has no $1= line"
    mapfile -t envv < <(unit_env "$tmp/node1.conf")
    argv=()
    for word in $line; do
        while [[ $word =~ \$\{([A-Z_]+)\} ]]; do
            name=${BASH_REMATCH[1]} value=
            for e in "${envv[@]}"; do [ "${e%%=*}" = "$name" ] && value=${e#*=}; done
            word=${word//"\${$name}"/$value}
        done
        [ "$word" = /usr/bin/faxpost ] && word=$tmp/usr/bin/faxpost
        argv+=("$word")
    done
    status=0
    (cd / && env -i PATH=/usr/bin:/bin:/usr/sbin:/sbin LANG=C.UTF-8 "${envv[@]}" \
        bash -c "$(declare -f sandboxed); writable=(${writable[*]@Q}); sandboxed \"\$@\"" sh "${argv[@]}") \
        >"$tmp/out" 2>&1 || status=$?
}

# The sandbox holds: the node folder writable, a folder anyone may write
# elsewhere not, and a /tmp of its own.
mkdir -m 1777 "$tmp/open"
touch /tmp/velmar-unit-test-mark.$$
sandboxed sh -c 'touch "$1/sbbs/node1/probe" && rm "$1/sbbs/node1/probe" &&
    ! touch "$1/open/probe" 2>/dev/null && [ ! -e "/tmp/velmar-unit-test-mark.$2" ]' sh "$tmp" $$ ||
    fail "the sandbox does not hold"
setpriv --reuid=nobody --regid=nogroup --clear-groups touch "$tmp/open/probe" ||
    fail "nobody cannot write $tmp/open outside the sandbox either: the test shows nothing"
rm -f /tmp/velmar-unit-test-mark.$$

# The sound node: the check gives 0 (the server answered), the run queues
# the fax and exits 0.
printf '7\r\nC:\\FAXOUT\\INVOICE.TXT\r\n5551234\r\n' >"$tmp/sbbs/node1/FAXPEND.LST"
chown nobody "$tmp/sbbs/node1/FAXPEND.LST"
faxout=$(dos "$tmp/sbbs/faxout")
sed -i "s|C:\\\\FAXOUT|${faxout//\\/\\\\}|" "$tmp/sbbs/node1/FAXPEND.LST"
run_line ExecStartPre
[ "$status" = 0 ] || fail "the unit's check failed ($status): $(cat "$tmp/out")"
grep -q '^fax server ".*": answers: ' "$tmp/out" || fail "the check did not ask the server: $(cat "$tmp/out")"
grep -q "^outcome folder: \"$tmp/state/node1/velmar-bbs-tools/outcomes/data-" "$tmp/out" ||
    fail "the check did not find the outcome folder in the unit's state folder: $(cat "$tmp/out")"
before=$(queued_jobs "$QUEUE_SPOOL")
run_line ExecStart
[ "$status" = 0 ] || fail "the unit's run ended with $status: $(cat "$tmp/out") $(cat "$tmp/log/node1-faxpost.log")"
[ ! -e "$tmp/sbbs/node1/FAXPEND.LST" ] || fail "the list was not consumed"
[ "$(queued_jobs "$QUEUE_SPOOL")" = $((before + 1)) ] || fail "no job queued: $(cat "$tmp/log/node1-adapters.log")"
qfile=$(find "$QUEUE_SPOOL/sendq" -name 'q[0-9]*' | head -n 1)
[ "$(job_field "$qfile" number)" = 5551234 ] || fail "the job's number: $(job_field "$qfile" number)"
grep -q 'attempted' "$tmp/sbbs/DATA/MSGS/0007.MSG" || fail "no notice for the caller"
# The outcome record waits in the unit's state folder for the collection.
[ -n "$(find "$tmp/state/node1" -name '*.rec' -type f)" ] ||
    fail "no outcome record in the state folder: $(cat "$tmp/log/node1-adapters.log")"
tail -n 1 "$tmp/log/node1-faxpost.log" | grep -q ': outcome: status 0: ' ||
    fail "the record's end: $(tail -n 1 "$tmp/log/node1-faxpost.log")"
[ "$(stat -c %U "$tmp/log/node1-faxpost.log")" = nobody ] || fail "the record is not the node user's"

# The outcome collection's unit, as it runs (same user, settings file,
# state folder and sandbox): the job is removed on the server (its owner,
# nobody, asks), and the caller hears so once.
job=${qfile##*/q}
setpriv --reuid=nobody --regid=nogroup --clear-groups env -i HOME=/nonexistent PATH=/usr/bin:/bin \
    faxrm -h "$QUEUE_SERVER" "$job" >/dev/null 2>&1 || fail "job $job could not be removed"
for ((i = 0; i < 100; i++)); do [ -f "$QUEUE_SPOOL/doneq/q$job" ] && break; sleep 0.05; done
runs_unit=$unit unit=$src/examples/systemd/velmar-fax-outcomes@.service
run_line ExecStart
[ "$status" = 0 ] || fail "the collection unit ended with $status: $(cat "$tmp/out")"
run_line ExecStart
unit=$runs_unit
[ "$(grep -c 'Your FAX to 5551234 FAILED (removed from the fax queue)' "$tmp/sbbs/DATA/MSGS/0007.MSG")" = 1 ] ||
    fail "the caller was not told once: $(cat -v "$tmp/sbbs/DATA/MSGS/0007.MSG") / $(cat "$tmp/out")"

# An outcome folder that cannot be had: the callers would never hear how
# their faxes ended, so the check stops the unit.
cp "$tmp/node1.conf" "$tmp/node1.conf.sound"
echo 'FAX_OUTCOME_DIR=outcomes' >>"$tmp/node1.conf"
run_line ExecStartPre
[ "$status" = 1 ] || fail "the check passed without an outcome folder: $(cat "$tmp/out")"
grep -q '^NOTICES LOST: outcome folder: none ' "$tmp/out" || fail "the check's finding: $(cat "$tmp/out")"
mv "$tmp/node1.conf.sound" "$tmp/node1.conf"

# A document folder that is not there: the check stops the unit and the
# list stays.
printf '7\r\nDOC.TXT\r\n5551234\r\n' >"$tmp/sbbs/node1/FAXPEND.LST"
chown nobody "$tmp/sbbs/node1/FAXPEND.LST"
mv "$tmp/sbbs/faxout" "$tmp/sbbs/faxout.gone"
run_line ExecStartPre
[ "$status" = 1 ] || fail "the check passed without the document folder: $(cat "$tmp/out")"
grep -q '^FAXES LOST: document folder ' "$tmp/out" || fail "the check's finding: $(cat "$tmp/out")"
[ -e "$tmp/sbbs/node1/FAXPEND.LST" ] || fail "the check touched the list"
mv "$tmp/sbbs/faxout.gone" "$tmp/sbbs/faxout"

# Notices that cannot be written (the message folder and file made root's
# after the check): the run fails the unit with status 3, and the record
# says why. (A message folder that is gone fails the unit before its
# commands: systemd cannot make it writable.)
chown -R root "$tmp/sbbs/DATA/MSGS"
chmod 644 "$tmp/sbbs/DATA/MSGS/0007.MSG"
run_line ExecStart
[ "$status" = 3 ] || fail "a run whose notices failed ended with $status: $(cat "$tmp/out")"
tail -n 1 "$tmp/log/node1-faxpost.log" | grep -q ': outcome: status 3: a notice could not be written' ||
    fail "the record's end: $(tail -n 1 "$tmp/log/node1-faxpost.log")"

echo "velmar-faxpost@.service commands as the unit runs them: ok"
