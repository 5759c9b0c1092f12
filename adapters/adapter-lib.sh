# adapter-lib.sh: what the package adapters share (the log, DOS paths, the
# number check, handing a fax to the sending and converting programs).
# Sourced by each adapter from the folder above its own; never run alone.
#
# The caller of the BBS chose the document path and the fax number: they are
# data here, always quoted, never options and never shell text.

adapter_name=${0##*/}

# Statuses the adapters end with when they cannot do their part. For zfax
# every one of them lies in the failed class (1 to 33), so the caller gets
# the FAILED notice and no further attempt is made.
readonly status_bad_number=2 status_no_file=3 status_bad_command_line=4
readonly status_not_configured=5 status_cannot_run=33

# link_trusted PATH: the symbolic link PATH was made by root or by the user
# this runs as, so it may be followed; a link someone else planted in a
# folder they can write is not.
link_trusted() {
    local owner
    owner=$(stat -c %u -- "$1" 2>/dev/null) || return 1
    [ "$owner" = 0 ] || [ "$owner" = "$(id -u)" ]
}

# adapter_log_file: FAX_ADAPTER_LOG, or by default fax-adapter.log in the
# user's state folder (~/.local/state/velmar-bbs-tools), never in the node
# folder that others may write.
adapter_log_file() {
    if [ -n "${FAX_ADAPTER_LOG:-}" ]; then
        printf '%s\n' "$FAX_ADAPTER_LOG"
        return 0
    fi
    local state=${XDG_STATE_HOME:-}
    case $state in /*) ;; *) [ -n "${HOME:-}" ] || return 1; state=$HOME/.local/state ;; esac
    mkdir -p -m 700 -- "$state/velmar-bbs-tools" 2>/dev/null || return 1
    printf '%s\n' "$state/velmar-bbs-tools/fax-adapter.log"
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

# adapter_log MESSAGE...: one dated line in the adapter log; when the log
# cannot be written the line goes to the error output instead.
adapter_log() {
    local line file
    line="$(date '+%Y-%m-%d %H:%M:%S') $adapter_name $*"
    if file=$(adapter_log_file) && append_line "$file" "$line"; then
        return 0
    fi
    printf '%s (adapter log not writable)\n' "$line" >&2
}

# adapter_fail STATUS MESSAGE...: logs the failure, says it on the error
# output, and ends the adapter with STATUS.
adapter_fail() {
    local status=$1
    shift
    adapter_log "failed: $*"
    printf '%s: %s\n' "$adapter_name" "$*" >&2
    exit "$status"
}

# bad_command_line: the command line has another shape than the package's
# (a blank in a document path or a number splits it into more words).
bad_command_line() {
    adapter_fail "$status_bad_command_line" "unexpected command line: $*"
}

# matching_name DIR NAME: the entry of DIR equal to NAME regardless of ASCII
# letter case, the first in byte order where several are.
matching_name() {
    local LC_ALL=C
    local want=${2,,} entry name restore
    restore=$(shopt -p dotglob nullglob)
    shopt -s dotglob nullglob
    for entry in "$1"/*; do
        name=${entry##*/}
        if [ "${name,,}" = "$want" ]; then
            eval "$restore"
            printf '%s' "$name"
            return 0
        fi
    done
    eval "$restore"
    return 1
}

# find_file DOSPATH: finds the file a DOS path from the request list names,
# as faxpost does: the drive goes, '\' and '/' separate folders, each part is
# matched exactly first and else regardless of letter case. A link that
# someone else planted on the way counts as missing. Sets found_file to the
# path found ("./..." or "/...", so never an option); fails when there is
# no such regular file.
find_file() {
    local path=$1 dir part name candidate
    local -a parts
    case $path in [A-Za-z]:*) path=${path:2} ;; esac
    path=${path//\\//}
    case $path in /*) dir= ;; *) dir=. ;; esac
    IFS=/ read -r -a parts <<<"$path"
    for part in "${parts[@]}"; do
        case $part in '' | .) continue ;; esac
        candidate=${dir:-}/$part
        if [ -e "$candidate" ] || [ -L "$candidate" ]; then
            name=$part
        elif [ "$part" = .. ]; then
            return 1
        else
            name=$(matching_name "${dir:-/}" "$part") || return 1
        fi
        candidate=${dir:-}/$name
        if [ -L "$candidate" ] && ! link_trusted "$candidate"; then
            return 1
        fi
        dir=$candidate
    done
    [ -n "$dir" ] && [ "$dir" != . ] && [ -f "$dir" ] || return 1
    found_file=$dir
}

# find_document DOSPATH: find_file for a document the caller named. When
# FAX_DOCUMENT_DIRS is set (absolute folders, separated by ':'), the
# document must lie inside one of them once every link is resolved;
# anything else counts as missing, so that a caller cannot have any file
# the node can read faxed to them.
find_document() {
    local real dir
    local -a dirs
    find_file "$1" || return 1
    [ -n "${FAX_DOCUMENT_DIRS:-}" ] || return 0
    real=$(realpath -e -- "$found_file") || return 1
    IFS=: read -r -a dirs <<<"$FAX_DOCUMENT_DIRS"
    for dir in "${dirs[@]}"; do
        case $dir in /*) ;; *) continue ;; esac
        dir=$(realpath -e -- "$dir" 2>/dev/null) || continue
        case $real in "$dir"/*) return 0 ;; esac
    done
    adapter_log "refused: '$1' lies outside FAX_DOCUMENT_DIRS"
    return 1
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

# check_number NUMBER: a dial string is digits and dialling marks only;
# anything else (letters, ';', '@', blanks) could reach the modem or the fax
# server as a command.
check_number() {
    case $1 in
    '' | *[!0-9+*#,.\(\)-]*)
        adapter_fail "$status_bad_number" "refused: fax number '$1'" ;;
    esac
}

# send_fax NUMBER FILE WAIT: hands one fax to FAX_SEND_COMMAND, a program
# started as "FAX_SEND_COMMAND NUMBER FILE" (no shell between), and ends
# with its status. FAX_SEND_WAIT=WAIT tells it whether the caller's notice
# depends on the outcome (1: report only a final state) or the caller was
# told "attempted" (0: queued is enough). Without FAX_SEND_COMMAND nothing
# can be sent, and the adapter says so and fails.
send_fax() {
    local number=$1 file=$2 wait=$3 status
    check_number "$number"
    [ -f "$file" ] || adapter_fail "$status_no_file" "no file '$file'"
    if [ -z "${FAX_SEND_COMMAND:-}" ]; then
        adapter_fail "$status_not_configured" \
            "not sent: no sending program is configured (set FAX_SEND_COMMAND) for $file to $number"
    fi
    FAX_SEND_WAIT=$wait "$FAX_SEND_COMMAND" "$number" "$file"
    status=$?
    adapter_log "send $file to $number: status $status"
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
# program started as "FAX_CONVERT_COMMAND INPUT OUTPUT") does the work;
# without it the document is copied as it is. Either writes a fresh
# temporary name beside OUTPUT, which is then renamed onto OUTPUT: a link
# or file planted under that name is replaced, never written through.
convert_file() {
    local document=$1 output=$2 temp status
    find_document "$document" || adapter_fail "$status_no_file" "no document '$document'"
    case $output in '' | */*) bad_command_line "$output" ;; esac
    temp=$(mktemp "./.$output.XXXXXX") ||
        adapter_fail "$status_cannot_run" "cannot make a temporary file for $output"
    if [ -n "${FAX_CONVERT_COMMAND:-}" ]; then
        "$FAX_CONVERT_COMMAND" "$found_file" "$temp"
        status=$?
    else
        cp -- "$found_file" "$temp"
        status=$?
    fi
    if [ "$status" = 0 ] && [ -f "$temp" ] && [ ! -L "$temp" ] && mv -f -T -- "$temp" "./$output"; then
        adapter_log "made $output from $found_file"
        exit 0
    fi
    rm -f -- "$temp"
    [ "$status" = 0 ] && status=$status_cannot_run
    adapter_fail "$status" "could not make $output from $found_file (status $status)"
}
