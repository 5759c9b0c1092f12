#!/bin/sh
# qhour-loop.sh: a BBS node's event loop around qhour and faxpost, the
# shell counterpart of QHOURLUP.BAT beside it.
#
# qhour waits for the next quarter hour and exits with an error level of
# 10 x hour + minute / 6 (0 to 239): the hour in the leading digits, the
# minute in tenths of an hour in the last one (:00 gives 0, :15 gives 2,
# :30 gives 5, :45 gives 7). After each wait this loop runs
#   - the nightly job when the wait ended between 03:00 and 03:05 (level 30),
#   - the hourly job when it ended in the first six minutes of an hour
#     (last digit 0),
#   - the quarter-hourly job, then faxpost, every time.
# A job is an executable file named nightly, hourly or quarterly in JOBS_DIR;
# a missing one is skipped. Ctrl-C ends the loop.
#
# Settings, from the environment:
#   NODE_DIR   the node's folder, where FAXPEND.LST, INFILE and QHOUR.TIM lie
#              (default: the current directory)
#   JOBS_DIR   the folder of the job files (default: $NODE_DIR/jobs)
#   FAX_DIR    the fax package's folder as faxpost takes it: with backslashes
#              or relative, since an argument holding '/' is an option
#              (default: \opt\fax, that is /opt/fax)
#   FAX_TYPE   faxpost's fax program type, /T= (default: 7, BGFAX)
#   SBBSCTRL   the host BBS's control folder; faxpost writes its notices to
#              the MSGS folder in DATA beside it
#   TZ         leave it unset on a machine whose time zone is set: the
#              times shown and acted on are then the machine's. Set it only
#              to match a DOS node that shares QHOUR.TIM, and with its rules
#              (CET-1CEST,M3.5.0,M10.5.0/3): without rules the C library
#              takes the US daylight-saving dates
#   QHOUR, FAXPOST  the programs (default: qhour and faxpost from PATH)
set -u

NODE_DIR=${NODE_DIR:-.}
JOBS_DIR=${JOBS_DIR:-$NODE_DIR/jobs}
FAX_DIR=${FAX_DIR:-'\opt\fax'}
FAX_TYPE=${FAX_TYPE:-7}
QHOUR=${QHOUR:-qhour}
FAXPOST=${FAXPOST:-faxpost}

# say TEXT: a message on standard error, bytes as they are (no echo escapes).
say() {
    printf 'qhour-loop: %s\n' "$*" >&2
}

# faxpost takes an argument holding '/' for an option and would ignore it.
case $FAX_DIR in
*/*)
    say "write FAX_DIR with backslashes ('\\srv\\fax') or relative, not $FAX_DIR"
    exit 2 ;;
esac

# The jobs folder is taken before the cd, so a relative one keeps working.
case $JOBS_DIR in /*) ;; *) JOBS_DIR=$PWD/$JOBS_DIR ;; esac
cd "$NODE_DIR" || exit 1

# A program that cannot be found would give the shell's 127, which would
# pass for an error level (12:42), so both are looked up once here.
for program in "$QHOUR" "$FAXPOST"; do
    if ! command -v "$program" >/dev/null 2>&1; then
        say "cannot find $program"
        exit 127
    fi
done

# run_job NAME: runs JOBS_DIR/NAME when it is there; its failure is reported
# and the loop goes on.
run_job() {
    [ -x "$JOBS_DIR/$1" ] || return 0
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

    "$FAXPOST" "$FAX_DIR" "/T=$FAX_TYPE"
    status=$?
    # A completed faxpost run exits with the number of stale files it purged
    # from INFILE (its failures are told on its output).
    [ "$status" -eq 0 ] || printf '%s\n' "qhour-loop: faxpost ended with status $status"
done
