# adapter-lib.sh: what the package adapters share (the log, the caller's
# fields, the private folder, handing a fax to the sending and converting
# programs). Sourced by each adapter from the folder above its own; never
# run alone.
#
# The caller of the BBS chose the document path and the fax number: they are
# data here, always quoted, never options and never shell text. The node
# folder may be written by others: no file is written there by name except
# the converted file, put in place by one rename; the document is opened
# once (by adapter-files) and only a private copy is handed on.

adapter_name=${0##*/}
adapter_lib_dir=$(dirname "$(readlink -f -- "${BASH_SOURCE[0]}")")

# Statuses the adapters end with when they cannot do their part. For zfax
# every one of them lies in the failed class (1 to 33), so the caller gets
# the FAILED notice and no further attempt is made.
readonly status_bad_number=2 status_no_file=3 status_bad_command_line=4
readonly status_not_configured=5 status_cannot_run=33

# shown TEXT: TEXT as it may reach a screen or a log: control bytes and
# bytes from 0x7F up as \xHH (upper-case hex), as faxpost's run record
# writes them, so that a caller's or a server's bytes cannot move the
# cursor, erase a line or paint one over another.
shown() {
    local LC_ALL=C text=$1 out='' c i
    case $text in *[!\ -~]*) ;; *) printf '%s' "$text"; return 0 ;; esac
    for ((i = 0; i < ${#text}; i++)); do
        c=${text:i:1}
        case $c in
        [\ -~]) out+=$c ;;
        *) printf -v c '\\x%02X' "'$c"; out+=$c ;;
        esac
    done
    printf '%s' "$out"
}

# show_stream: standard input, line by line, through shown (at most 100
# lines of 1000 bytes: what a program prints is for a glance).
show_stream() {
    local LC_ALL=C line n=0
    while IFS= read -r line || [ -n "$line" ]; do
        n=$((n + 1))
        [ "$n" -le 100 ] && printf '%s\n' "$(shown "${line:0:1000}")"
    done
}

# link_trusted PATH: the symbolic link PATH was made by root or by the user
# this runs as, so it may be followed; a link someone else planted in a
# folder they can write is not.
link_trusted() {
    local owner
    owner=$(stat -c %u -- "$1" 2>/dev/null) || return 1
    [ "$owner" = 0 ] || [ "$owner" = "$(id -u)" ]
}

# own_folder DIR: DIR is a folder (no link) of this user's own.
own_folder() {
    [ -d "$1" ] && [ ! -L "$1" ] && [ -O "$1" ]
}

# The default log folder for nodes that run outside a unit: one folder per
# user that runs nodes, made by the sysop (root's is made on first use).
readonly adapter_log_base=/var/log/velmar-bbs-tools

# adapter_log_file: where the log lies. FAX_ADAPTER_LOG; else fax-adapter.log
# in the logs or state folder a systemd unit gives (LogsDirectory=,
# StateDirectory=); else /var/log/velmar-bbs-tools/USER/fax-adapter.log
# when that folder is the user's own (root's is made when missing); else the
# user's state folder (~/.local/state/velmar-bbs-tools). Never the node
# folder, which others may write. Fails when there is none.
adapter_log_file() {
    local dir user
    if [ -n "${FAX_ADAPTER_LOG:-}" ]; then
        printf '%s\n' "$FAX_ADAPTER_LOG"
        return 0
    fi
    for dir in "${LOGS_DIRECTORY:-}" "${STATE_DIRECTORY:-}"; do
        dir=${dir%%:*}
        case $dir in /*) ;; *) continue ;; esac
        if [ -d "$dir" ]; then
            printf '%s\n' "$dir/fax-adapter.log"
            return 0
        fi
    done
    user=$(id -un 2>/dev/null) || user=$(id -u)
    dir=$adapter_log_base/$user
    if [ "$(id -u)" = 0 ] && [ ! -e "$dir" ] && [ ! -L "$dir" ]; then
        mkdir -m 755 -- "$adapter_log_base" 2>/dev/null
        mkdir -m 750 -- "$dir" 2>/dev/null
    fi
    if own_folder "$dir"; then
        printf '%s\n' "$dir/fax-adapter.log"
        return 0
    fi
    dir=${XDG_STATE_HOME:-}
    case $dir in /*) ;; *)
        [ -n "${HOME:-}" ] && own_folder "$HOME" || return 1
        dir=$HOME/.local/state ;;
    esac
    mkdir -p -m 700 -- "$dir/velmar-bbs-tools" 2>/dev/null || return 1
    printf '%s\n' "$dir/velmar-bbs-tools/fax-adapter.log"
}

# append_line FILE LINE: appends without ever writing through a link that
# someone else planted (the last part is opened with O_NOFOLLOW) and without
# blocking on a planted FIFO; only regular files take log lines.
append_line() {
    local file=$1
    if [ -L "$file" ] && link_trusted "$file"; then
        file=$(readlink -f -- "$file") || return 1
    fi
    if [ -e "$file" ] && [ ! -f "$file" ]; then
        return 1
    fi
    printf '%s\n' "$2" | dd of="$file" oflag=append,nofollow,nonblock conv=notrunc status=none 2>/dev/null
}

# adapter_log MESSAGE...: one dated line in the adapter log, every byte of
# the message shown safely; when the log cannot be written the line goes to
# the error output instead.
adapter_log() {
    local line file
    line="$(date '+%Y-%m-%d %H:%M:%S') $adapter_name $(shown "$*")"
    if file=$(adapter_log_file) && append_line "$file" "$line"; then
        return 0
    fi
    printf '%s (adapter log not writable)\n' "$line" >&2
}

# adapter_say MESSAGE...: one line on the error output, shown safely.
adapter_say() {
    printf '%s: %s\n' "$adapter_name" "$(shown "$*")" >&2
}

# outcome_folder_ok DIR: DIR is (made, when missing, as) a folder of this
# user alone: not a link, owned by this user, mode 700, and no folder above
# it can be changed by another user (unless only their own entries, as in
# /tmp). The node folder and such are hostile ground: a record planted or
# swapped there could write notices into any caller's message file.
outcome_folder_ok() {
    local dir=$1 above me owner mode
    me=$(id -u)
    (umask 077 && mkdir -p -- "$dir") 2>/dev/null || return 1
    [ -d "$dir" ] && [ ! -L "$dir" ] || return 1
    read -r owner mode < <(stat -c '%u %a' -- "$dir") || return 1
    [ "$owner" = "$me" ] && [ $((8#$mode & 8#077)) = 0 ] || return 1
    above=$dir
    while [ "$above" != / ]; do
        above=$(dirname -- "$above")
        read -r owner mode < <(stat -L -c '%u %a' -- "$above") || return 1
        { [ "$owner" = 0 ] || [ "$owner" = "$me" ]; } || return 1
        if [ $((8#$mode & 8#022)) != 0 ] && [ $((8#$mode & 8#1000)) = 0 ]; then
            return 1
        fi
    done
}

# outcome_record NUMBER JOB SERVER [REASON]: the pending-outcome record of
# this fax for "faxpost --outcomes": queued as JOB on SERVER ("-" for the
# local one), or (with REASON, JOB "-") failed before a server took it.
# Only when the caller was told "attempted" (FAXPOST tells zfax's caller
# itself) and FAXPOST said whose fax it is (FAXPOST_USER).
outcome_record() {
    local number=$1 job=$2 server=$3 reason=${4:-} user=${FAXPOST_USER:-} dir=${FAX_OUTCOME_DIR:-}
    local shown_number temp name
    [ "${FAX_SEND_WAIT:-0}" = 1 ] && return 0
    case $user in '' | *[!0-9]*) adapter_log "no outcome record: FAXPOST_USER is not set"; return 0 ;; esac
    if [ ${#user} -gt 5 ] || [ "$((10#$user))" -gt 65535 ]; then
        adapter_log "no outcome record: FAXPOST_USER '$user' is not a user number"
        return 0
    fi
    case $dir in
    /*) ;;
    *) adapter_log "no outcome record: FAX_OUTCOME_DIR is not an absolute path"; return 0 ;;
    esac
    if ! outcome_folder_ok "$dir"; then
        adapter_log "no outcome record: $dir is not a folder of this user alone (mode 700)"
        return 0
    fi
    # The number as a dial string: a refused one keeps its dialling marks.
    shown_number=$(printf '%s' "$number" | tr -cd '0-9+*#,.()-' | cut -c1-79)
    [ -n "$shown_number" ] || shown_number=0
    case $job in '' | *[!0-9]*) name="$(date +%s)-$$-none.rec" ;; *) name="$(date +%s)-$$-$job.rec" ;; esac
    temp=$(mktemp -- "$dir/.new-XXXXXX") || { adapter_log "no outcome record: cannot write in $dir"; return 0; }
    {
        printf 'velmar-fax-outcome 1\nuser %u\nnumber %s\njob %s\nserver %s\nsubmitted %s\n' \
            "$((10#$user))" "$shown_number" "$job" "$server" "$(date +%s)"
        [ -z "$reason" ] || printf 'failed %s\n' "$reason"
    } >"$temp" && mv -f -T -- "$temp" "$dir/$name" ||
        { rm -f -- "$temp"; adapter_log "no outcome record: cannot write in $dir"; return 0; }
    adapter_log "outcome record $dir/$name${reason:+ (failed: $reason)}"
}

# A sending program of types 2 to 7 (its caller was told only "attempted")
# sets outcome_number to the request's fax number once its command line has
# the package's shape. A failure before the fax reaches FAX_SEND_COMMAND then
# leaves a failed outcome record, so that the caller still hears FAILED;
# outcome_reason names the cause where the status alone does not.
outcome_number=
outcome_reason=

# adapter_fail STATUS MESSAGE...: logs the failure, says it on the error
# output, and ends the adapter with STATUS.
adapter_fail() {
    local status=$1 reason=$outcome_reason
    shift
    adapter_log "failed: $*"
    adapter_say "$*"
    if [ -n "$outcome_number" ]; then
        if [ -z "$reason" ]; then
            case $status in
            "$status_bad_number") reason="the fax number was refused" ;;
            "$status_no_file") reason="the document was not found" ;;
            "$status_not_configured") reason="fax sending is not set up" ;;
            *) reason="the fax could not be handed on" ;;
            esac
        fi
        outcome_record "$outcome_number" - - "$reason"
    fi
    exit "$status"
}

# bad_command_line: the command line has another shape than the package's
# (a blank in a document path or a number splits it into more words).
bad_command_line() {
    adapter_fail "$status_bad_command_line" "unexpected command line: $*"
}

# adapter_helper: the path of adapter-files, the program that opens and
# places files for the adapters: beside adapter-lib.sh, or where the
# package installs it (lib/velmar-bbs-tools/ of the same prefix).
adapter_helper() {
    local p
    for p in "$adapter_lib_dir/adapter-files" \
        "$adapter_lib_dir/../../../lib/velmar-bbs-tools/adapter-files"; do
        if [ -f "$p" ] && [ -x "$p" ]; then
            printf '%s\n' "$p"
            return 0
        fi
    done
    adapter_fail "$status_cannot_run" "the helper program adapter-files is missing (install the package whole)"
}

# private_folder: the adapter's own folder for this request, mode 0700, made
# fresh under TMPDIR (when absolute) or /tmp and removed when the adapter
# ends. Its parent must be a folder others cannot rename entries of: owned
# by root or this user, and sticky where others may write it. Sets
# adapter_private.
private_folder() {
    [ -n "${adapter_private:-}" ] && return 0
    local base=${TMPDIR:-} mode owner
    case $base in /*) ;; *) base=/tmp ;; esac
    read -r mode owner < <(stat -L -c '%a %u' -- "$base" 2>/dev/null)
    if [ -z "${mode:-}" ] || [ ! -d "$base" ] || { [ "$owner" != 0 ] && [ "$owner" != "$(id -u)" ]; } ||
        { [ $((8#$mode & 022)) != 0 ] && [ $((8#$mode & 01000)) = 0 ]; }; then
        adapter_fail "$status_cannot_run" "no safe place for a private folder: '$base' (TMPDIR) may be changed by others"
    fi
    adapter_private=$(umask 077 && mktemp -d -- "$base/fax-adapter.XXXXXXXX") ||
        adapter_fail "$status_cannot_run" "cannot make a private folder in '$base'"
    trap 'rm -rf -- "$adapter_private"' EXIT
}

# field_refusal NAME TEXT: prints why the field NAME (TEXT) is refused, and
# fails when it is not: no field of a request holds '"' (no fax number or
# DOS path needs one, and a program's C run-time would drop it, letting
# what follows pass as an option), and none begins with '/' or '-', which
# a package would take as an option.
field_refusal() {
    case $2 in
    *\"*) printf '%s' "$1 '$2' holds a '\"'" ;;
    [-/]*) printf '%s' "$1 '$2' begins with '${2:0:1}'" ;;
    *) return 1 ;;
    esac
}

# check_number NUMBER: a dial string is digits and dialling marks only;
# anything else (letters, ';', '@', blanks) could reach the modem or the fax
# server as a command. Refused: status 2.
check_number() {
    local why
    if why=$(field_refusal "fax number" "$1"); then
        adapter_fail "$status_bad_number" "refused: $why"
    fi
    case $1 in
    '' | *[!0-9+*#,.\(\)-]*)
        adapter_fail "$status_bad_number" "refused: fax number '$1'" ;;
    esac
}

# check_document_path DOSPATH: the caller's document path by the same rule,
# and without wildcard characters (the lookup compares names; a pattern
# would only name files the caller does not know) or '..' parts. Refused:
# status 3, as a missing document.
check_document_path() {
    local why
    if why=$(field_refusal "document path" "$1"); then
        adapter_fail "$status_no_file" "refused: $why"
    fi
    case $1 in
    '') adapter_fail "$status_no_file" "refused: an empty document path" ;;
    *[*?[]*) adapter_fail "$status_no_file" "refused: document path '$1' holds a wildcard character" ;;
    esac
    local path=$1
    case $path in [A-Za-z]:*) path=${path:2} ;; esac
    path=\\${path//\//\\}\\
    case $path in
    *\\..\\*) adapter_fail "$status_no_file" "refused: document path '$1' holds a '..' part" ;;
    esac
}

# take_document DOSPATH: the caller's document, opened once by adapter-files
# (the DOS path looked up as faxpost does: drive dropped, '\' and '/'
# separate folders, each part exact first and else regardless of letter
# case; another user's link on the way counts as missing), judged as opened
# (FAX_DOCUMENT_DIRS, its real path), and copied into the private folder.
# Sets taken_copy (the private copy) and taken_from (what was copied).
take_document() {
    check_document_path "$1"
    take_with document "$1" "no document '$1'" "refused: document '$1':"
}

# take_file NAME: a file of the current folder that a converter left (the
# package's sending program is given its name), opened and copied the same
# way.
take_file() {
    outcome_reason="the document could not be made a fax"
    take_with file "$1" "no file '$1'" "refused: file '$1':"
    outcome_reason=
}

# take_with HOW NAMED MISSING REFUSED: adapter-files HOW (document or file)
# on NAMED into the private folder; a missing file ends the adapter with
# status 3 and MISSING in the log, a refused one with REFUSED and the
# reason.
take_with() {
    local how=$1 named=$2 missing=$3 refused=$4 helper out status why
    helper=$(adapter_helper) || exit "$status_cannot_run"
    private_folder
    mkdir -m 700 -- "$adapter_private/in" 2>/dev/null
    out=$("$helper" "$how" "$named" "$adapter_private/in" 2>"$adapter_private/why")
    status=$?
    why=$(head -n 1 "$adapter_private/why")
    case $status in
    0) ;;
    3)
        [ "$why" = "no such file" ] && adapter_fail "$status_no_file" "$missing"
        [ -n "$outcome_reason" ] || outcome_reason="the document may not be faxed"
        adapter_fail "$status_no_file" "$refused $why" ;;
    *) adapter_fail "$status_cannot_run" "cannot take '$named': $why" ;;
    esac
    taken_copy=${out%%$'\n'*}
    taken_from=${out#*$'\n'}
}

# dos_base DOSPATH: the document's file name without drive, folders and
# extension, cut to 8 characters, letter case kept: the name faxpost gives
# the converted file (C:\OUT\LETTERHEAD.TXT gives LETTERHE).
dos_base() {
    local name=${1##*[\\/]}
    if [ "$name" = "$1" ]; then
        case $name in ?:*) name=${name:2} ;; esac
    fi
    case $name in *.*) name=${name%.*} ;; esac
    printf '%.8s\n' "$name"
}

# run_shown PROGRAM ARGS...: runs a site's program with TMPDIR set to the
# private folder, and shows what it printed once it ends (its output and
# error output each through shown), ending with its status.
run_shown() {
    local status
    TMPDIR=$adapter_private "$@" >"$adapter_private/stdout" 2>"$adapter_private/stderr" </dev/null
    status=$?
    show_stream <"$adapter_private/stdout"
    show_stream <"$adapter_private/stderr" >&2
    return "$status"
}

# absolute COMMAND: a command named with a relative path, made absolute
# against the current folder (the node folder), so that it still names the
# same program from the private folder.
absolute() {
    case $1 in /* | '' ) printf '%s\n' "$1" ;; */*) printf '%s\n' "$PWD/$1" ;; *) printf '%s\n' "$1" ;; esac
}

# send_fax NUMBER FILE WAIT: hands the private copy FILE to
# FAX_SEND_COMMAND, a program started as "FAX_SEND_COMMAND NUMBER FILE" (no
# shell between), and ends with its status. FAX_SEND_WAIT=WAIT tells it
# whether the caller's notice depends on the outcome (1: report only a
# final state) or the caller was told "attempted" (0: queued is enough).
# Without FAX_SEND_COMMAND nothing can be sent, and the adapter says so and
# fails. The log names the file the copy was made of (taken_from).
send_fax() {
    local number=$1 file=$2 wait=$3 status
    check_number "$number"
    if [ -z "${FAX_SEND_COMMAND:-}" ]; then
        adapter_fail "$status_not_configured" \
            "not sent: no sending program is configured (set FAX_SEND_COMMAND) for $taken_from to $number"
    fi
    FAX_SEND_WAIT=$wait run_shown "$FAX_SEND_COMMAND" "$number" "$file"
    status=$?
    adapter_log "send $taken_from to $number: status $status"
    # From here the sending program answers for the caller's outcome; one
    # that could not even be started (126, 127) left no record of its own.
    if [ "$wait" = 0 ] && { [ "$status" = 126 ] || [ "$status" = 127 ]; }; then
        adapter_fail "$status_cannot_run" "the sending program could not be started (status $status)"
    fi
    outcome_number=
    if [ "$wait" = 1 ] && [ "$status" -ge 126 ]; then
        # 126 and 127: the program could not be started; 128 and more: it
        # was killed, perhaps after it had handed the fax on. Neither may
        # make zfax's caller try again (and so perhaps send it twice).
        adapter_fail "$status_cannot_run" "the sending program ended with status $status: not tried again"
    fi
    exit "$status"
}

# convert_file DOSPATH OUTPUT: makes the converted file that the package's
# sending program expects in the current folder. FAX_CONVERT_COMMAND (a
# program started as "FAX_CONVERT_COMMAND INPUT OUTPUT") does the work in
# the private folder, on the private copy of the document; without it the
# copy is taken as it is. The result is put in place by adapter-files: a
# new file under a fresh name, renamed onto OUTPUT, so a link or file
# planted under that name is replaced, never written through.
convert_file() {
    local document=$1 output=$2 result status converter helper
    case $output in '' | . | .. | */* | *\\*) bad_command_line "$output" ;; esac
    take_document "$document"
    helper=$(adapter_helper) || exit "$status_cannot_run"
    result=$taken_copy
    if [ -n "${FAX_CONVERT_COMMAND:-}" ]; then
        converter=$(absolute "$FAX_CONVERT_COMMAND")
        mkdir -m 700 -- "$adapter_private/out" || adapter_fail "$status_cannot_run" "cannot use the private folder"
        result=$adapter_private/out/$output
        (cd -- "$adapter_private" && run_shown "$converter" "$taken_copy" "$result")
        status=$?
        if [ "$status" != 0 ] || [ ! -f "$result" ] || [ -L "$result" ]; then
            [ "$status" = 0 ] && status=$status_cannot_run
            adapter_fail "$status" "could not make $output from $taken_from (status $status)"
        fi
    fi
    "$helper" place "$result" "$output" 2>"$adapter_private/why" ||
        adapter_fail "$status_cannot_run" "could not put $output in place: $(head -n 1 "$adapter_private/why")"
    adapter_log "made $output from $taken_from"
    exit 0
}
