#!/usr/bin/env bash
# examples/systemd: the template units pass systemd-analyze verify (no
# running systemd needed) for an instance, with their manual page
# references found; the service's sandbox rates 3.0 or lower in
# systemd-analyze security; the timer fires every quarter hour. The
# crontab's faxpost-node (examples/scripts) runs the check before the run,
# keeps the screen in its log, locks against an overlapping run, makes its
# log folder and refuses a settings file others may write.
# Arguments: SOURCE_DIR FAXPOST
set -euo pipefail
src=$1 faxpost=$2
units=$src/examples/systemd

if ! command -v systemd-analyze >/dev/null; then
    echo "SKIP: systemd-analyze is missing (Debian's systemd package)"
    exit 77
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$tmp/units" "$tmp/man/man1"
cp "$units/velmar-faxpost@.service" "$units/velmar-faxpost@.timer" \
   "$units/velmar-fax-outcomes@.service" "$units/velmar-fax-outcomes@.timer" "$tmp/units/"
# Documentation= is checked with man: the pages from the source tree.
cp "$src/man/faxpost.1" "$src/man/qhour.1" "$tmp/man/man1/"
if ! command -v man >/dev/null; then
    echo "note: man is missing, so the Documentation= references go unchecked"
    sed -i '/^Documentation=/d' "$tmp/units/"*
fi
out=$(cd "$tmp/units" && MANPATH=$tmp/man systemd-analyze verify \
          ./velmar-faxpost@node1.service ./velmar-faxpost@node1.timer \
          ./velmar-fax-outcomes@node1.service ./velmar-fax-outcomes@node1.timer 2>&1) ||
    fail "systemd-analyze verify: $out"
[ -z "$out" ] || fail "systemd-analyze verify warns: $out"

# The sandboxes: "Overall exposure level for ...: 1.3 OK".
for service in velmar-faxpost@.service velmar-fax-outcomes@.service; do
    out=$(cd "$tmp/units" && systemd-analyze security --offline=true "./$service" 2>&1) ||
        fail "systemd-analyze security $service: $out"
    level=$(sed -n 's/.*Overall exposure level for .*: \([0-9.]*\) .*/\1/p' <<<"$out")
    [ -n "$level" ] || fail "no exposure level for $service in: $out"
    awk -v l="$level" 'BEGIN { exit !(l <= 3.0) }' || fail "$service: exposure level $level is above 3.0"
    echo "systemd-analyze security $service: exposure level $level"
done
# The collection runs as the node's user with the node's file and the
# state folder of the node's runs, where the records are.
grep -qx 'ExecStart=/usr/bin/env --chdir=${NODE_DIR} /usr/bin/faxpost --outcomes' "$units/velmar-fax-outcomes@.service" ||
    fail "the collection does not run faxpost --outcomes"
for key in User= EnvironmentFile= StateDirectory=; do
    line=$(grep -m 1 "^$key" "$units/velmar-fax-outcomes@.service") || fail "the collection has no $key line"
    grep -qxF -- "$line" "$units/velmar-faxpost@.service" || fail "the collection's $line differs from the runs'"
done
grep -qx 'OnCalendar=\*-\*-\* \*:00/5:00' "$units/velmar-fax-outcomes@.timer" ||
    fail "the collection's timer does not fire every five minutes"

# The service reads the node's file, checks first and fails on a failed run.
for key in 'User=' 'EnvironmentFile=/etc/velmar-bbs-tools/%i.conf' \
           'ExecStartPre=/usr/bin/env --chdir=${NODE_DIR} FAXPOST_STATUS=outcome /usr/bin/faxpost --check ' \
           'ExecStart=/usr/bin/env --chdir=${NODE_DIR} FAXPOST_STATUS=outcome /usr/bin/faxpost ' 'ProtectSystem=strict' \
           'PrivateTmp=yes' 'NoNewPrivileges=yes' 'CapabilityBoundingSet=' 'RestrictAddressFamilies='; do
    grep -qF -- "$key" "$units/velmar-faxpost@.service" || fail "the service has no $key line"
done
grep -q '^ExecStart=-' "$units/velmar-faxpost@.service" && fail "the service hides a failed run with ExecStart=-"

# Every quarter hour, at second 0.
grep -qx 'OnCalendar=\*-\*-\* \*:00/15:00' "$units/velmar-faxpost@.timer" ||
    fail "the timer does not fire every quarter hour"
next=$(systemd-analyze calendar --iterations=4 '*-*-* *:00/15:00' 2>/dev/null |
       awk '/Next elapse:|Iter\. #/ { print $(NF-1) }' | cut -d: -f2,3 | sort -u | tr '\n' ' ')
[ "$next" = "00:00 15:00 30:00 45:00 " ] || fail "the timer's minutes: $next"

# The crontab line: five time fields, the user, and faxpost-node with the
# node's settings file.
line=$(grep -v '^#' "$units/crontab" | grep -E '^\*/15 ')
read -r minute hour day month weekday user command conf <<<"$line"
[ "$minute $hour $day $month $weekday" = "*/15 * * * *" ] || fail "crontab times: $line"
[ -n "$user" ] || fail "crontab line has no user"
[ "${command##*/}" = faxpost-node ] && [ "$conf" = /etc/velmar-bbs-tools/node1.conf ] ||
    fail "the crontab does not run faxpost-node with the node's file: $line"
line=$(grep -v '^#' "$units/crontab" | grep -E '^\*/5 ')
read -r minute hour day month weekday user command option conf <<<"$line"
[ "${command##*/} $option $conf" = "faxpost-node --outcomes /etc/velmar-bbs-tools/node1.conf" ] ||
    fail "the crontab does not collect the outcomes every five minutes: $line"

# faxpost-node on a node of this test's own, with a stand-in zfax.
node_script=$src/examples/scripts/faxpost-node
mkdir -p "$tmp/node/INFILE" "$tmp/fax" "$tmp/ctrl" "$tmp/DATA/MSGS"
printf '#!/bin/sh\nexit 0\n' >"$tmp/fax/zfax"
chmod 755 "$tmp/fax/zfax"
cat >"$tmp/node1.conf" <<CONF
NODE_DIR=$tmp/node
SBBSCTRL=$tmp/ctrl
FAX_DIR='$(tr / '\\' <<<"$tmp/fax")'
FAX_TYPE=0
FAXPOST_LOG=$tmp/logs/node1-faxpost.log
LOG_DIR=$tmp/logs
FAXPOST=$faxpost
CONF
chmod 644 "$tmp/node1.conf"
node() { status=0; env -i PATH=/usr/bin:/bin "$node_script" "$tmp/node1.conf" 2>"$tmp/err" || status=$?; }

printf '7\r\nDOC.TXT\r\n555\r\n' >"$tmp/node/FAXPEND.LST"
node
[ "$status" = 0 ] || fail "faxpost-node on a sound node: $status $(cat "$tmp/err")"
[ -d "$tmp/logs" ] || fail "faxpost-node did not make its log folder"
[ ! -e "$tmp/node/FAXPEND.LST" ] || fail "the run did not consume the list"
grep -q '^result: nothing found' "$tmp/logs/screen.log" || fail "no check in the screen log"
grep -q 'SENT' "$tmp/DATA/MSGS/0007.MSG" || fail "no SENT notice"
tail -n 1 "$tmp/logs/node1-faxpost.log" | grep -q ': outcome: status 0: ' || fail "the record's end"

# The outcome collection with the same file: its screen in outcomes.log.
echo "FAX_OUTCOME_DIR=$tmp/outcomes" >>"$tmp/node1.conf"
status=0
env -i PATH=/usr/bin:/bin "$node_script" --outcomes "$tmp/node1.conf" 2>"$tmp/err" || status=$?
[ "$status" = 0 ] || fail "faxpost-node --outcomes: $status $(cat "$tmp/err")"
grep -q '^0 notified, 0 pending' "$tmp/logs/outcomes.log" || fail "no collection in outcomes.log"

# A run of the node still going: this one is skipped and the list stays.
printf '7\r\nDOC.TXT\r\n555\r\n' >"$tmp/node/FAXPEND.LST"
flock "$tmp/logs/lock" sleep 3 &
holder=$!
sleep 0.5
node
wait "$holder"
[ "$status" = 0 ] || fail "a skipped run gave $status"
[ -e "$tmp/node/FAXPEND.LST" ] || fail "an overlapping run consumed the list"
grep -q 'still goes; this one is skipped' "$tmp/logs/screen.log" || fail "the skip is not in the screen log"

# A set-up the check finds wrong: no run, the reason on the error output.
sed -i 's/^FAX_TYPE=0/FAX_TYPE=9/' "$tmp/node1.conf"
node
[ "$status" = 1 ] || fail "a failed check gave $status"
[ -e "$tmp/node/FAXPEND.LST" ] || fail "the run went ahead after a failed check"
grep -q 'the set-up check found problems' "$tmp/err" || fail "no reason given: $(cat "$tmp/err")"

# A faxpost in a folder others may write is not run.
mkdir -p "$tmp/open"
cp "$faxpost" "$tmp/open/faxpost"
chmod 777 "$tmp/open"
sed -i "s|^FAXPOST=.*|FAXPOST=$tmp/open/faxpost|" "$tmp/node1.conf"
node
[ "$status" = 126 ] || fail "a faxpost in a folder others may write gave $status"
grep -q 'not in a trusted folder' "$tmp/err" || fail "no reason for the refusal: $(cat "$tmp/err")"
sed -i "s|^FAXPOST=.*|FAXPOST=$faxpost|" "$tmp/node1.conf"

# A settings file others may write is refused before anything runs.
chmod 666 "$tmp/node1.conf"
node
[ "$status" = 2 ] || fail "a settings file others may write gave $status"
grep -q 'writable by others' "$tmp/err" || fail "no reason for the refusal: $(cat "$tmp/err")"

echo "systemd units, crontab line and faxpost-node: ok"
