#!/usr/bin/env bash
# bench/hylafax_queue.sh: how long FAXPOST holds a node for a list of 99
# text requests of type 7 (BGFAX) through the installed adapters
# (makefax: convert-g3, bgfax /SEND: send-hylafax) into a local HylaFAX
# queue, beside the same 99 texts handed to the queue by a loop of sendfax
# calls, as a sysop's own script would. Writes bench/HYLAFAX-RESULTS.md.
#
#   bench/hylafax_queue.sh [BUILD_DIR]   (default: build-release, built here)
#
# Root only (the queue's daemons start as root). Needs Debian's
# hylafax-server, hylafax-client, efax, ghostscript, libtiff-tools.
# No modem: the jobs stay queued; the node is held only for the queueing.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
build=${1:-$top/build-release}
requests=99
die() { echo "bench: $*" >&2; exit 1; }

[ "$(id -u)" = 0 ] || die "must run as root (the HylaFAX daemons start as root)"
if [ $# -eq 0 ]; then
    cmake --preset release >/dev/null && cmake --build --preset release -j2 >/dev/null ||
        die "the Release build failed"
fi
tmp=$(mktemp -d /tmp/bench-hylafax.XXXXXX) && chmod 755 "$tmp" || die "no scratch folder"
queue=$top/tests/hylafax/private-queue
trap '"$queue" stop "$tmp/queue" >/dev/null 2>&1; rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null || die "cmake --install failed"
adapters=$tmp/prefix/share/velmar-bbs-tools/adapters
faxpost=$tmp/prefix/bin/faxpost
for ((try = 0; try < 20; try++)); do
    port=$((20000 + RANDOM % 20000))
    spool=$("$queue" start "$tmp/queue" "$port" 2>/dev/null) && break
done
[ -n "${spool:-}" ] || die "no private queue"
server=127.0.0.1:$port

# The documents: 99 short letters of a few lines each.
# They lie in the node's DOCS folder, named by a path relative to it, as the
# host writes them.
mkdir -p "$tmp/node/DOCS" "$tmp/ctrl" "$tmp/DATA/MSGS" "$tmp/home"
chmod 700 "$tmp/home"
for ((i = 1; i <= requests; i++)); do
    printf 'ORDER %04d\r\n\r\nDear supplier,\r\nplease send %d boxes of paper.\r\nRegards\r\n' "$i" "$i" \
        >"$tmp/node/DOCS/L$i.TXT"
done

# Timed stand-ins in front of the two programs: each appends "START END"
# (seconds since 1970, nanoseconds) to its own file.
now() { date +%s.%N; }
for prog in convert send; do
    real=$adapters/convert-g3
    [ $prog = send ] && real=$adapters/send-hylafax
    cat >"$tmp/timed-$prog" <<EOF
#!/bin/bash
start=\$(date +%s.%N)
"$real" "\$@"
status=\$?
echo "\$start \$(date +%s.%N)" >>"$tmp/times-$prog"
exit \$status
EOF
    chmod 755 "$tmp/timed-$prog"
done

# --- faxpost /T=7 -------------------------------------------------------------
{
    printf '1\r\n'
    for ((i = 1; i <= requests; i++)); do printf 'DOCS\\L%d.TXT\r\n5550%03d\r\n' "$i" "$i"; done
} >"$tmp/node/FAXPEND.LST"
export HOME=$tmp/home TZ=UTC0 SBBSCTRL=$tmp/ctrl FAXSERVER=$server FAX_ADAPTER_LOG=$tmp/adapter.log \
    FAX_DOCUMENT_DIRS=$tmp/node/DOCS
export FAX_CONVERT_COMMAND=$tmp/timed-convert FAX_SEND_COMMAND=$tmp/timed-send
started=$(now)
(cd "$tmp/node" && "$faxpost" "$(tr / '\\' <<<"$adapters/bgfax")" /T=7 >/dev/null) || die "faxpost failed"
ended=$(now)
queued=$(grep -c ' as job ' "$tmp/adapter.log")
[ "$queued" = "$requests" ] || die "only $queued of $requests jobs queued: $(tail -3 "$tmp/adapter.log")"

# --- a loop of sendfax calls --------------------------------------------------
mkdir -p "$tmp/loop"
loop_started=$(now)
for ((i = 1; i <= requests; i++)); do
    s=$(now)
    sendfax -n -m -h "$server" -d "5551$(printf '%03d' "$i")" "$tmp/node/DOCS/L$i.TXT" </dev/null >/dev/null 2>&1 ||
        die "sendfax failed"
    echo "$s $(now)" >>"$tmp/times-sendfax"
done
loop_ended=$(now)

# --- the figures ----------------------------------------------------------------
# Per request of the faxpost run: from the conversion's start to the end of
# the sending program (faxpost's own work in between is in there; the
# attempted notice before the conversion is not), and the conversion's part.
paste -d' ' "$tmp/times-convert" "$tmp/times-send" | awk '
    { total = $4 - $1; conv = $2 - $1; print total, conv }' >"$tmp/per-request"
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
med_total=$(cut -d' ' -f1 "$tmp/per-request" | median)
med_conv=$(cut -d' ' -f2 "$tmp/per-request" | median)
share=$(awk '{ t += $1; c += $2 } END { printf "%.0f", 100 * c / t }' "$tmp/per-request")
med_send=$(awk '{ print $4 - $3 }' <(paste -d' ' "$tmp/times-convert" "$tmp/times-send") | median)
med_loop=$(awk '{ print $2 - $1 }' "$tmp/times-sendfax" | median)
held=$(awk -v a="$started" -v b="$ended" 'BEGIN { printf "%.1f", b - a }')
loop=$(awk -v a="$loop_started" -v b="$loop_ended" 'BEGIN { printf "%.1f", b - a }')
f() { awk -v x="$1" 'BEGIN { printf "%.2f", x }'; }

cat >"$here/HYLAFAX-RESULTS.md" <<EOF
# FAXPOST and a HylaFAX queue: how long the node is held

Made by \`bench/hylafax_queue.sh\` on $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores
($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')), HylaFAX
$(dpkg-query -W -f='${Version}' hylafax-server 2>/dev/null), a private queue on the loopback, no modem.

$requests text requests (five short lines each) in one FAXPEND.LST, type 7
(BGFAX: \`makefax\` = convert-g3 with efix, then \`bgfax /SEND\` =
send-hylafax with sendfax), beside the same $requests texts given to the queue
by a shell loop of \`sendfax -n -m\` (the client turns text into PostScript
itself).

| | whole list | median per request | of which conversion |
|---|---|---|---|
| \`faxpost /T=7\` through the adapters | $held s | $(f "$med_total") s | $(f "$med_conv") s ($share % of all request time) |
| loop of \`sendfax\` | $loop s | $(f "$med_loop") s | (inside sendfax) |

The sending step alone (send-hylafax: sendfax and the outcome record) has a
median of $(f "$med_send") s, against $(f "$med_loop") s for sendfax by itself: the rest is
the adapter scripts' own work (bash started for each program, the adapter
log lines, the scratch folder, the outcome folder's checks and the record),
not broken down further here. The node is free again once the last job is
queued; the faxes then go out as the modems allow, and the callers hear the
outcome from \`faxpost --outcomes\`. With type 0 the same list would hold the
node until every fax is done: at about 30 s a page on one line, some 50
minutes for these 99.
EOF
cat "$here/HYLAFAX-RESULTS.md"
