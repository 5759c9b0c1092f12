# shellcheck shell=bash
# For the shell tests that run something as another user (setpriv); sourced.
#
# The clone, and the build in it, may lie in a folder that only its owner
# can enter (under /root, or in a folder made by mktemp -d): another user
# can run nothing from there. Such a test copies what that user needs into a
# folder of its own first.
#
# stage_for_user USER SOURCE...: copies each SOURCE (a file, or a folder with
#   everything in it; links followed, execute bits kept) into a fresh folder
#   under TMPDIR that USER can enter and read, and prints that folder; the
#   caller removes it. A message and status 1 when the copy fails or USER
#   still cannot reach it (a TMPDIR that USER cannot enter).
stage_for_user() {
    local user=$1 dir group
    shift
    group=$(id -g "$user") || return 1
    dir=$(mktemp -d "${TMPDIR:-/tmp}/for-$user.XXXXXX") || return 1
    if ! cp -RL -- "$@" "$dir/" || ! chmod -R go+rX,go-w "$dir"; then
        rm -rf -- "$dir"
        echo "cannot copy $* for $user" >&2
        return 1
    fi
    if ! setpriv --reuid="$user" --regid="$group" --clear-groups test -r "$dir" -a -x "$dir"; then
        rm -rf -- "$dir"
        echo "$user cannot reach $dir: TMPDIR must be a folder that every user can enter" >&2
        return 1
    fi
    echo "$dir"
}
