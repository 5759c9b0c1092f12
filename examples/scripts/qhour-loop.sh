#!/bin/sh
# qhour-loop.sh CONF: a BBS node's event loop around qhour and faxpost, the
# shell counterpart of QHOURLUP.BAT beside it, with the node's settings file
# (/etc/velmar-bbs-tools/NODE.conf, the one velmar-faxpost@NODE.service and
# the crontab's faxpost-node read).
#
# qhour waits for the next quarter hour and exits with an error level of
# 10 x hour + minute / 6 (0 to 239): the hour in the leading digits, the
# minute in tenths of an hour in the last one (:00 gives 0, :15 gives 2,
# :30 gives 5, :45 gives 7). After each wait this loop runs
#   - the nightly job when the wait ended between 03:00 and 03:05 (level 30),
#   - the hourly job when it ended in the first six minutes of an hour
#     (last digit 0),
#   - the quarter-hourly job, then faxpost-node (the set-up check, then the
#     run, its screen kept in the log folder, locked against a run of the
#     same node from cron or systemd), every time, and then
#     "faxpost-node --outcomes" (the SENT or FAILED notices of the faxes
#     that HylaFAX has finished with).
# Ctrl-C ends the loop.
#
# It runs only programs from folders the sysop trusts: absolute paths, the
# file and its folder owned by root or the node's user (the user running
# the loop) and writable by nobody else. A job is an executable file named
# nightly, hourly or quarterly in JOBS_DIR; a missing one is skipped, an
# untrusted one refused with a message. Never point JOBS_DIR into the node
# folder, which callers and local users may be able to write.
#
# Settings, from the settings file (NAME=value lines, read as /bin/sh does,
# and only when root or this user owns it and nobody else may write it):
#   NODE_DIR   the node's folder, where FAXPEND.LST, INFILE and QHOUR.TIM lie
#   JOBS_DIR   the folder of the job files (absolute; unset: no jobs)
#   FAX_DIR, FAX_TYPE, SBBSCTRL, FAXPOST_LOG and the adapters' settings:
#              as faxpost-node and the unit take them (node1.conf)
#   TZ         leave it unset on a machine whose time zone is set: the
#              times shown and acted on are then the machine's. Set it only
#              to match a DOS node that shares QHOUR.TIM, and with its rules
#              (CET-1CEST,M3.5.0,M10.5.0/3): without rules the C library
#              takes the US daylight-saving dates
#   QHOUR, FAXPOST_NODE  the programs (default: qhour from PATH, and
#              faxpost-node beside this script or else from PATH)
set -u

say() {
    printf 'qhour-loop: %s\n' "$*" >&2
}

# trusted PATH: an absolute path to a regular file (not a link), the file
# and its folder owned by root or this user, neither writable by group or
# others.
trusted() {
    case $1 in /*) ;; *) return 1 ;; esac
    [ -f "$1" ] && [ ! -L "$1" ] || return 1
    for entry in "$1" "$(dirname -- "$1")"; do
        set -- "$1" "$(stat -c '%u %A' -- "$entry")" || return 1
        case $2 in 0\ * | "$(id -u) "*) ;; *) return 1 ;; esac
        case ${2#* } in ?????w???? | ????????w?) return 1 ;; esac
    done
    return 0
}

[ $# -eq 1 ] || { say "usage: qhour-loop.sh /etc/velmar-bbs-tools/NODE.conf"; exit 2; }
conf=$1
trusted "$conf" || { say "$conf: not absolute, missing, or not owned by root or $(id -un), or writable by others"; exit 2; }
set -a
. "$conf" || { say "$conf: cannot be read"; exit 2; }
set +a
[ -n "${NODE_DIR:-}" ] || { say "$conf: no NODE_DIR"; exit 2; }
case ${FAX_DIR:-} in
*/*)
    # faxpost takes an argument holding '/' for an option and would ignore it.
    say "write FAX_DIR with backslashes ('\\srv\\fax') or relative, not $FAX_DIR"
    exit 2 ;;
esac
QHOUR=${QHOUR:-qhour}
FAXPOST_NODE=${FAXPOST_NODE:-}
if [ -z "$FAXPOST_NODE" ]; then
    here=$(cd "$(dirname -- "$0")" && pwd)
    if [ -f "$here/faxpost-node" ]; then FAXPOST_NODE=$here/faxpost-node; else FAXPOST_NODE=faxpost-node; fi
fi

# A program that cannot be found would give the shell's 127, which would
# pass for an error level (12:42), so both are looked up once here, and
# only trusted ones are taken.
resolve() {
    found=$(command -v "$1" 2>/dev/null) || { say "cannot find $1"; exit 127; }
    trusted "$found" || { say "$found: not in a trusted folder (owned by root or $(id -un), writable by nobody else); not run"; exit 126; }
    printf '%s\n' "$found"
}
QHOUR=$(resolve "$QHOUR") || exit $?
FAXPOST_NODE=$(resolve "$FAXPOST_NODE") || exit $?

if [ -n "${JOBS_DIR:-}" ]; then
    case $JOBS_DIR in
    /*) say "jobs from $JOBS_DIR, when owned by root or $(id -un) and writable by nobody else" ;;
    *) say "JOBS_DIR must be absolute: $JOBS_DIR; no jobs run"; JOBS_DIR= ;;
    esac
fi
cd "$NODE_DIR" || exit 1

# run_job NAME: runs JOBS_DIR/NAME when it is there and trusted; its failure
# is reported and the loop goes on.
run_job() {
    [ -n "${JOBS_DIR:-}" ] && [ -e "$JOBS_DIR/$1" ] || return 0
    if ! trusted "$JOBS_DIR/$1" || [ ! -x "$JOBS_DIR/$1" ]; then
        say "$JOBS_DIR/$1: not trusted or not executable; not run"
        return 0
    fi
    "$JOBS_DIR/$1"
    status=$?
    [ "$status" -eq 0 ] || say "$1 job ended with status $status"
}

# Ctrl-C reaches qhour and this shell alike. qhour broken off by a signal
# gives 128 + its number, which could pass for an error level (130 is
# 13:00), so the loop ends on the signal it gets itself, once the program
# running has ended.
trap 'say "interrupted; stopping"; exit 130' INT
trap 'say "terminated; stopping"; exit 143' TERM
trap 'say "hung up; stopping"; exit 129' HUP

while :; do
    "$QHOUR"
    level=$?
    if [ "$level" -gt 239 ]; then
        # Not a time of day at all.
        say "qhour ended with status $level; stopping"
        exit "$level"
    fi
    hour=$((level / 10))
    tenth=$((level % 10))

    # Decide everything from this one level before any job runs.
    [ "$hour" -eq 3 ] && [ "$tenth" -eq 0 ] && run_job nightly
    [ "$tenth" -eq 0 ] && run_job hourly
    run_job quarterly

    # faxpost-node says on the error output why a run failed (status 1 the
    # check, 2 to 4 the run); the screen is in its log.
    "$FAXPOST_NODE" "$conf"
    status=$?
    [ "$status" -eq 0 ] || say "faxpost-node ended with status $status"
    # The outcome notices of the faxes earlier runs handed to HylaFAX (types
    # 2 to 7): each quarter hour, after the run; it never waits for a fax.
    "$FAXPOST_NODE" --outcomes "$conf" || say "the outcome collection ended with status $?"
done
