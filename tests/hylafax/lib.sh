# Helpers for the tests that run against a real HylaFAX queue; sourced.
#
# need_hylafax: skip (77) unless this is root with the HylaFAX daemons and
#   client tools, efax, Ghostscript and the TIFF tools at hand; tests/run-all
#   installs them, so CI never skips.
# start_queue DIR: a private queue in DIR on a free loopback port of its own,
#   so that tests running side by side (and other checkouts on the same
#   machine) never share one; sets QUEUE_PORT, QUEUE_SPOOL and
#   QUEUE_SERVER (127.0.0.1:PORT, for -h and FAXSERVER).
# stop_queue DIR: ends it; safe to call twice.
# stage_for_user USER SOURCE...: see tests/support/other_user.sh.

hylafax_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
private_queue=$hylafax_dir/private-queue
. "$hylafax_dir/../support/other_user.sh"

need_hylafax() {
    local tool missing=
    if [ "$(id -u)" != 0 ]; then
        echo "SKIP: the HylaFAX daemons start only as root" >&2
        exit 77
    fi
    for tool in /usr/sbin/faxq /usr/sbin/hfaxd sendfax faxstat faxrm efix gs tiffcp tiffinfo tiff2pdf ss setpriv; do
        command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
    done
    if [ -n "$missing" ]; then
        echo "SKIP: missing$missing (Debian: hylafax-server hylafax-client efax ghostscript libtiff-tools iproute2)" >&2
        exit 77
    fi
}

start_queue() {
    local dir=$1 try out
    for ((try = 0; try < 20; try++)); do
        QUEUE_PORT=$((20000 + RANDOM % 20000))
        if out=$("$private_queue" start "$dir" "$QUEUE_PORT" 2>&1); then
            QUEUE_SPOOL=$out
            QUEUE_SERVER=127.0.0.1:$QUEUE_PORT
            return 0
        fi
        case $out in *"in use"* | *"taken"*) continue ;; esac
        echo "$out" >&2
        return 1
    done
    echo "no free loopback port found for a private queue" >&2
    return 1
}

stop_queue() {
    [ -f "$1/private-queue.pids" ] || return 0
    "$private_queue" stop "$1"
}

# A scratch folder the daemons (user uucp) can reach: mktemp makes 0700.
make_scratch() {
    local d
    d=$(mktemp -d "${TMPDIR:-/tmp}/hylafax-test.XXXXXX") || return 1
    chmod 755 "$d"
    echo "$d"
}

# job_file SPOOL JOB: the job's queue file, still queued or done.
job_file() {
    if [ -f "$1/sendq/q$2" ]; then echo "$1/sendq/q$2"; else echo "$1/doneq/q$2"; fi
}

# job_field QFILE NAME: one field of a queue file (number, state, ...).
job_field() { sed -n "s/^$2://p" "$1" | head -n 1; }

# job_document SPOOL QFILE: the document the server keeps for the job.
job_document() {
    local doc
    doc=$(sed -n 's/^\(postscript\|pdf\|tiff\|pcl\):[0-9]*::\(.*\)$/\2/p' "$2" | head -n 1)
    [ -n "$doc" ] && echo "$1/$doc"
}

# job_kind QFILE: the document line's kind (postscript, pdf, tiff).
job_kind() { sed -n 's/^\(postscript\|pdf\|tiff\|pcl\):.*/\1/p' "$1" | head -n 1; }

# queued_jobs SPOOL: how many jobs the server ever took (queued or done).
queued_jobs() { find "$1/sendq" "$1/doneq" -name 'q[0-9]*' | wc -l; }

# g3_pages TIFF: one line per page of a fax image ("1728 204 196 G3"); empty
# when tiffinfo cannot read it.
g3_pages() {
    tiffinfo "$1" 2>/dev/null | awk '
        /Image Width:/ { w = $3 }
        /Resolution:/ { gsub(",", ""); x = $2; y = $3 }
        /Compression Scheme:/ { c = ($0 ~ /CCITT Group 3/) ? "G3" : "other"; print w, x, y, c }'
}
