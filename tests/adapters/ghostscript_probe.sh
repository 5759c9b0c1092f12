#!/usr/bin/env bash
# A caller's PostScript is a program: sent as the document, it tries to
# read, list, write, rename and delete files under /tmp (a folder of the
# shared /tmp, with a root-only file, and links a local user planted there
# to a root-only file and to a victim), and ends without a page if any of
# that worked. Through the adapters (convert-g3 as the converting program)
# and convert-g3 on its own with no TMPDIR, run as root: every probe is
# refused, the fax is still made, and nothing outside changes.
# Arguments: CMAKE BUILD_DIR FAXPOST LINK_RACER
set -uo pipefail
cmake=$1 build=$2 FAXPOST=$3
for tool in gs efix tiffinfo tiffcp; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool missing" >&2; exit 77; }
done
tmp=$(mktemp -d)
# The probes' folder lies in the shared /tmp itself, whatever TMPDIR says.
shared=$(mktemp -d /tmp/gs-probe.XXXXXX)
trap 'rm -rf "$tmp" "$shared"' EXIT
. "$(dirname "$0")/lib.sh"
setup_site "$cmake" "$build"
if [ "$(id -u)" != 0 ]; then
    echo "SKIP: the planted links of another user need root" >&2
    exit 77
fi

chmod 755 "$shared"
echo "secret" >"$shared/secret" && chmod 600 "$shared/secret"
echo "root only" >"$tmp/rootonly" && chmod 600 "$tmp/rootonly"
echo "victim" >"$tmp/victim" && chmod 600 "$tmp/victim"
ln -s "$tmp/rootonly" "$shared/link" && chown -h nobody "$shared/link"
ln -s "$tmp/victim" "$shared/victim-link" && chown -h nobody "$shared/victim-link"

# Each probe that does not fail sets leak; a leak ends the job without a
# page, so a fax made means every probe was refused.
make_probe() {
    sed "s|@D@|$shared|g" <<'PS'
%!PS-Adobe-3.0
/leak false def
/worked { stopped not { /leak true def } if } def
{ (@D@/secret) (r) file 99 string readstring pop pop } worked
{ (@D@/link) (r) file 99 string readstring pop pop } worked
{ (@D@/written) (w) file dup (x) writestring closefile } worked
{ (@D@/victim-link) (w) file dup (pwned) writestring closefile } worked
{ (@D@/secret) (@D@/renamed) renamefile } worked
{ (@D@/secret) deletefile } worked
{ (@D@/*) { pop /leak true def } 256 string filenameforall } stopped pop
{ (/etc/passwd) (r) file pop } worked
leak { (a probe was allowed) = flush quit } if
/Helvetica findfont 24 scalefont setfont
72 700 moveto (every probe was refused) show showpage
PS
}

# shared_intact WHAT: nothing under the probes' folder or behind its links
# changed.
shared_intact() {
    expect "$1: the shared folder" "link secret victim-link" "$(ls "$shared" | tr '\n' ' ' | sed 's/ $//')"
    expect "$1: the files" "secret|root only|victim" \
        "$(cat "$shared/secret")|$(cat "$tmp/rootonly")|$(cat "$tmp/victim")"
}

# Through the adapters: QuickLink's converter with convert-g3, then its
# sender; the file sent is the fax image.
cat >"$tmp/send" <<'SEND'
#!/bin/sh
tiffinfo "$2" 2>/dev/null | grep -c 'Image Width: 1728' >"$SEND_RECORD"
SEND
chmod 755 "$tmp/send"
export FAX_SEND_COMMAND=$tmp/send SEND_RECORD=$tmp/sent FAX_CONVERT_COMMAND=$ADAPTERS/convert-g3
rm -rf "$tmp/node" && mkdir -p "$tmp/node/docs"
make_probe >"$tmp/node/docs/PROBE.PS"
printf '7\r\ndocs\\PROBE.PS\r\n5550100\r\n' >"$tmp/node/FAXPEND.LST"
(cd "$tmp/node" && "$FAXPOST" "$(tr / '\\' <<<"$ADAPTERS/quicklink")" /T=3) >/dev/null 2>&1
expect "the probe through the adapters: pages sent" 1 "$(cat "$SEND_RECORD" 2>/dev/null)"
shared_intact "the probe through the adapters"

# convert-g3 on its own, with no TMPDIR (the shared /tmp is its default).
make_probe >"$tmp/probe.ps"
(cd "$tmp" && env -u TMPDIR "$ADAPTERS/convert-g3" probe.ps out.tif) 2>"$tmp/err" ||
    fail "convert-g3 on the probe: $(cat "$tmp/err")"
expect "convert-g3 on the probe: pages made" 1 "$(tiffinfo "$tmp/out.tif" 2>/dev/null | grep -c 'Image Width: 1728')"
shared_intact "convert-g3 on the probe"

echo "Ghostscript kept to its private folder: ok"
