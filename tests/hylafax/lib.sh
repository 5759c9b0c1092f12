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

hylafax_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
private_queue=$hylafax_dir/private-queue

need_hylafax() {
    local tool missing=
    if [ "$(id -u)" != 0 ]; then
        echo "SKIP: the HylaFAX daemons start only as root" >&2
        exit 77
    fi
    for tool in /usr/sbin/faxq /usr/sbin/hfaxd sendfax faxstat faxrm efix gs tiffcp tiffinfo ss setpriv; do
        command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
    done
    if [ -n "$missing" ]; then
        echo "SKIP: missing$missing (Debian: hylafax-server hylafax-client efax ghostscript libtiff-tools)" >&2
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
