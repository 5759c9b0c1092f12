# Helpers for the tests that make real fax calls between two software
# modems (tests/fax-loopback/loopback); sourced after tests/hylafax/lib.sh.
#
# need_modems: iaxmodem and the TIFF tools at hand; installs Debian's
#   iaxmodem when it is missing (as root, with apt-get) and fails loudly when
#   it cannot: CI must never pass these tests by leaving them out.
# start_loopback DIR [SETTINGS]: the modems and a spool in DIR on free
#   ports of their own; sets LOOPBACK_DIR, LOOPBACK_SPOOL, LOOPBACK_PORT and
#   LOOPBACK_SERVER (127.0.0.1:PORT).
# stop_loopback: ends them; safe to call twice.

loopback=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/loopback
LOOPBACK_DIR=

need_modems() {
    if ! command -v iaxmodem >/dev/null 2>&1 && [ ! -x /usr/bin/iaxmodem ]; then
        if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
            DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y -qq iaxmodem \
                >/dev/null 2>&1 ||
                { apt-get update -qq >/dev/null 2>&1 &&
                    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y -qq iaxmodem \
                        >/dev/null 2>&1; }
        fi
        [ -x /usr/bin/iaxmodem ] || {
            echo "FAIL: iaxmodem is missing and could not be installed (as root: apt-get install iaxmodem)" >&2
            exit 1
        }
    fi
    local tool
    for tool in tiffcmp tiffinfo tiffcp tiffcrop unshare setsid /usr/sbin/faxgetty /usr/sbin/faxstate; do
        command -v "$tool" >/dev/null 2>&1 ||
            { echo "FAIL: $tool missing (Debian: libtiff-tools util-linux hylafax-server)" >&2; exit 1; }
    done
}

start_loopback() {
    local dir=$1 settings=${2:-} try out
    for ((try = 0; try < 20; try++)); do
        # hfaxd on PORT, the modems on UDP PORT+1 and PORT+2.
        LOOPBACK_PORT=$((20000 + (RANDOM % 6000) * 3))
        if out=$("$loopback" start "$dir/rig$try" "$LOOPBACK_PORT" $settings 2>&1); then
            LOOPBACK_DIR=$dir/rig$try
            LOOPBACK_SPOOL=$out
            LOOPBACK_SERVER=127.0.0.1:$LOOPBACK_PORT
            return 0
        fi
        "$loopback" stop "$dir/rig$try" >/dev/null 2>&1
        case $out in *"in use"*) continue ;; esac
        echo "$out" >&2
        return 1
    done
    echo "no free ports found for the modems" >&2
    return 1
}

stop_loopback() {
    [ -n "$LOOPBACK_DIR" ] && [ -f "$LOOPBACK_DIR/loopback.pids" ] || return 0
    "$loopback" stop "$LOOPBACK_DIR"
}

# ink TIFF: how many bytes of the page's uncompressed image are not white:
# a blank page has none, a page of text some hundreds or more.
ink() {
    local raw
    raw=$(mktemp) || return 1
    tiffcp -c none "$1" "$raw" 2>/dev/null &&
        tiffinfo -d "$raw" 2>/dev/null | grep -E '^ [0-9a-f]{2}( [0-9a-f]{2})*' |
        tr ' ' '\n' | grep -c -v -E '^(00)?$'
    rm -f "$raw"
}
