# Helpers for the adapters' tests; sourced. Each test works in a scratch
# folder of its own and drives the adapters as installed by cmake --install,
# started by the real faxpost.
#
# setup_site CMAKE BUILD: installs into $tmp/prefix (ADAPTERS is the adapters
#   folder there), makes the host's folders (SBBSCTRL, DATA/MSGS) and sets
#   FAX_ADAPTER_LOG; admits documents from the scratch folder
#   (FAX_DOCUMENT_DIRS); clears the adapters' other settings.
# run_faxpost TYPE FOLDER LIST [DOCS...]: a fresh node folder $tmp/node with
#   the given FAXPEND.LST, one faxpost run with the installed adapter folder
#   as the fax program directory (written with backslashes, as faxpost
#   takes it); sets faxpost_status and faxpost_out.
# log_lines: the adapter log without its date and time.
# notices: the caller's notices, one word each: SENT, FAILED or attempted.

fail() { echo "FAIL: $*" >&2; exit 1; }

setup_site() {
    local cmake=$1 build=$2
    "$cmake" --install "$build" --prefix "$tmp/prefix" >/dev/null || fail "cmake --install failed"
    ADAPTERS=$tmp/prefix/share/velmar-bbs-tools/adapters
    [ -x "$ADAPTERS/zfax/zfax" ] || fail "no adapters installed in $ADAPTERS"
    # The outcome records of the test's faxes stay in its own folder, never
    # in the state folder of the user who runs the tests.
    export TZ=EST5EDT SBBSCTRL=$tmp/ctrl FAX_ADAPTER_LOG=$tmp/adapter.log FAX_DOCUMENT_DIRS=$tmp \
        FAX_OUTCOME_DIR=$tmp/outcomes
    unset FAX_SEND_COMMAND FAX_CONVERT_COMMAND FAX_SEND_WAIT FAX_WAIT_SECONDS BGFAX FAXSERVER \
        LOGS_DIRECTORY STATE_DIRECTORY TMPDIR
    mkdir -p "$tmp/ctrl" "$tmp/DATA/MSGS"
    MSGS=$tmp/DATA/MSGS/0007.MSG
}

run_faxpost() {
    local type=$1 folder=$2 list=$3
    rm -rf "$tmp/node" "$FAX_ADAPTER_LOG" "$MSGS"
    mkdir -p "$tmp/node/docs"
    echo "letter" >"$tmp/node/docs/LETTERHEAD.TXT"
    echo "plan" >"$tmp/node/docs/PLAN.DOC"
    printf '%s' "$list" >"$tmp/node/FAXPEND.LST"
    faxpost_status=0
    faxpost_out=$(cd "$tmp/node" && "$FAXPOST" "$(tr / '\\' <<<"$ADAPTERS/$folder")" "/T=$type" 2>"$tmp/stderr") ||
        faxpost_status=$?
}

log_lines() { cut -d' ' -f3- "$FAX_ADAPTER_LOG" 2>/dev/null || true; }

notices() {
    [ -f "$MSGS" ] || return 0
    sed -e 's/.*was SENT on.*/SENT/' -e 's/.*FAILED!.*/FAILED/' -e 's/.*attempted.*/attempted/' "$MSGS" |
        tr -d '\r'
}

# expect WHAT WANT GOT: the two texts are equal.
expect() {
    [ "$2" = "$3" ] || fail "$1
--- expected
$2
--- got
$3"
}

