#!/usr/bin/env bash
# examples/systemd: the service and the timer pass systemd-analyze verify
# (no running systemd needed), with their manual page references found;
# the crontab line hands FAXPOST the fax program directory with its
# backslashes when /bin/sh runs it, as cron does.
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

# verify wants the programs a unit starts to exist: the units' copies name
# the built faxpost in place of /usr/bin/faxpost, and nothing else changes.
mkdir -p "$tmp/units" "$tmp/man/man1"
for f in velmar-faxpost.service velmar-faxpost.timer; do
    sed "s|/usr/bin/faxpost|$faxpost|g" "$units/$f" >"$tmp/units/$f"
done
grep -q "^ExecStart=-$faxpost " "$tmp/units/velmar-faxpost.service" ||
    fail "the service's ExecStart does not start faxpost"
# Documentation= is checked with man: the pages from the source tree.
cp "$src/man/faxpost.1" "$src/man/qhour.1" "$tmp/man/man1/"
if ! command -v man >/dev/null; then
    echo "note: man is missing, so the Documentation= references go unchecked"
    sed -i '/^Documentation=/d' "$tmp/units/"*
fi
out=$(cd "$tmp/units" && MANPATH=$tmp/man systemd-analyze verify \
          ./velmar-faxpost.service ./velmar-faxpost.timer 2>&1) ||
    fail "systemd-analyze verify: $out"
[ -z "$out" ] || fail "systemd-analyze verify warns: $out"

# Every quarter hour, at second 0.
grep -qx 'OnCalendar=\*-\*-\* \*:00/15:00' "$units/velmar-faxpost.timer" ||
    fail "the timer does not fire every quarter hour"
next=$(systemd-analyze calendar --iterations=4 '*-*-* *:00/15:00' 2>/dev/null |
       awk '/Next elapse:|Iter\. #/ { print $(NF-1) }' | cut -d: -f2,3 | sort -u | tr '\n' ' ')
[ "$next" = "00:00 15:00 30:00 45:00 " ] || fail "the timer's minutes: $next"
for key in User= WorkingDirectory= Environment=SBBSCTRL= ExecStartPre=; do
    grep -q "^$key" "$units/velmar-faxpost.service" || fail "the service has no $key line"
done

# The crontab line: five time fields, the user, and a command for /bin/sh.
line=$(grep -v '^#' "$units/crontab" | grep -E '^\*/15 ')
read -r minute hour day month weekday user command <<<"$line"
[ "$minute $hour $day $month $weekday" = "*/15 * * * *" ] || fail "crontab times: $line"
[ -n "$user" ] || fail "crontab line has no user"
mkdir -p "$tmp/node"
command=${command//\/usr\/bin\/faxpost/$faxpost --check}
command=${command//cd \/srv\/sbbs\/node1/cd $tmp\/node}
# The line's own output redirection is left off, to see what faxpost took
# as its directory.
out=$(env -i PATH=/usr/bin:/bin /bin/sh -c "${command%>/dev/null}" 2>&1) || true
grep -qF 'fax program directory: "\srv\fax\bgfax\"' <<<"$out" ||
    fail "cron's /bin/sh did not hand over the backslashes: $out"

echo "systemd units and crontab line: ok"
