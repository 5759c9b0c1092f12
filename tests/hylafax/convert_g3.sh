#!/usr/bin/env bash
# adapters/convert-g3 with the real efix, Ghostscript and TIFF tools: text,
# PostScript, PDF and TIFF become one G3 fax image, 1728 wide at 204x196
# dpi, every page in it; what it cannot convert gives a message, status 1
# and no output file; a link planted under the output name is replaced.
# Arguments: SOURCE_DIR
set -uo pipefail
src=$1
. "$(dirname "$0")/lib.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in efix gs tiffcp tiffinfo tiff2pdf; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool missing" >&2; exit 77; }
done
convert=$src/adapters/convert-g3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1

printf 'ORDER 1234\r\nTwo boxes of paper.\r\n' >order.txt
for i in $(seq 1 130); do echo "line $i of a long letter"; done >long.txt
printf '%%!PS\n/Helvetica findfont 24 scalefont setfont\n72 700 moveto (Page one) show showpage\n72 700 moveto (Page two) show showpage\n' >two.ps
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile=two.pdf two.ps || fail "no PDF fixture"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=tiffg4 -r100 -sOutputFile=coarse.tif two.ps || fail "no TIFF fixture"
cp two.ps ./-dash.ps

# input | pages expected
while IFS='|' read -r input pages; do
    rm -f out.tif
    "$convert" "$input" out.tif 2>err || fail "$input: status $?: $(cat err)"
    want=$(for ((i = 0; i < pages; i++)); do echo "1728 204 196 G3"; done)
    [ "$(g3_pages out.tif)" = "$want" ] || fail "$input: pages $(g3_pages out.tif | tr '\n' ';')"
    [ ! -s err ] || fail "$input: said $(cat err)"
done <<'CASES'
order.txt|1
long.txt|2
two.ps|2
two.pdf|2
coarse.tif|2
-dash.ps|2
CASES
# A fax image already: recompressed, not drawn anew (same pixels).
"$convert" order.txt first.tif && "$convert" first.tif again.tif || fail "a fax image was refused"
[ "$(g3_pages again.tif)" = "1728 204 196 G3" ] || fail "a fax image changed form"
tiffcmp first.tif again.tif >/dev/null 2>&1 || fail "a fax image was drawn anew"

# What it cannot convert: a message on the error output, status 1, no output
# and no temporary file left. A PostScript program that never ends is
# stopped after FAX_CONVERT_SECONDS.
head -c 2000 /bin/sh >binary.doc
: >empty.txt
mkdir folder.txt
printf 'II*\0garbage' >broken.tif
printf '%%!PS\n/x { x } def x\n' >loop.ps
printf '%%PDF-1.4\nnot really\n' >broken.pdf
secret=$(mktemp) && echo secret >"$secret" && chmod 600 "$secret"
# input | what the message names
while IFS='|' read -r input says; do
    rm -f out.tif
    status=0
    FAX_CONVERT_SECONDS=3 "$convert" "$input" out.tif 2>err || status=$?
    [ "$status" = 1 ] || fail "$input: status $status"
    [[ $(cat err) == "convert-g3: "*"$says"* ]] || fail "$input: said '$(cat err)'"
    [ ! -e out.tif ] || fail "$input: an output file was left"
    [ -z "$(find . -name '.convert-g3.*')" ] || fail "$input: a temporary file was left"
done <<CASES
missing.txt|no such file
binary.doc|is not text, PostScript, PDF or TIFF
empty.txt|is empty
folder.txt|not a regular file
broken.tif|not a readable TIFF
loop.ps|did not finish within 3 seconds
broken.pdf|Ghostscript made no page of it
CASES
# A file its user cannot read (the converter running as nobody, from a copy
# that nobody can reach wherever the clone lies).
chmod 777 "$tmp"
staged=$(stage_for_user nobody "$src/adapters") || fail "cannot stage the adapters for nobody"
status=0
setpriv --reuid=nobody --regid=nogroup --clear-groups "$staged/adapters/convert-g3" "$secret" "$tmp/out.tif" 2>err ||
    status=$?
rm -rf "$staged"
[ "$status" = 1 ] && grep -q "cannot read" err || fail "an unreadable file: status $status, '$(cat err)'"
[ ! -e out.tif ] || fail "an unreadable file left an output file"
rm -f "$secret"
status=0
"$convert" order.txt 2>err || status=$?
[ "$status" = 2 ] && grep -q usage err || fail "one argument: status $status"

# A link planted under the output name is replaced, its target untouched.
echo victim >victim
ln -s "$tmp/victim" planted.tif
"$convert" order.txt planted.tif || fail "the planted name was not written"
[ ! -L planted.tif ] && [ "$(cat victim)" = victim ] || fail "the planted link was written through"
[ "$(g3_pages planted.tif)" = "1728 204 196 G3" ] || fail "the output under the planted name is no fax"
echo "convert-g3: ok"
