# Shared by the X11 checks of `qp44run -gui`: a fresh working directory holding the demo dump, the
# debugger started there, its windows found by title. The code window's checks use it too.
# Each check is run as: with-xvfb CHECK QP44RUN DEMO-DIR
set -u
qp44run=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
demo_dir=$(cd "$2" && pwd)
work=$(mktemp -d)
debugger=
finish() {
    [ -n "$debugger" ] && kill "$debugger" 2>/dev/null && wait "$debugger" 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT
fail() {
    echo "FAIL: $*" >&2
    echo "--- windows" >&2
    xwininfo -root -tree 2>&1 | grep '"' >&2
    for f in out err; do
        [ -s "$work/$f" ] && { echo "--- qp44run std$f" >&2; cat "$work/$f" >&2; }
    done
    exit 1
}
. "$(dirname "${BASH_SOURCE[0]}")/../../../../tests/tools/x11-wait.sh"
# The demo dump, when the directory holds it (the code window's checks give another directory).
[ -f "$demo_dir/demo.in" ] && cp "$demo_dir/demo.in" "$demo_dir/demo.hex" "$work/"
mkdir -p "$work/home"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
# Starts `qp44run -gui` with the arguments in the working directory.
start_debugger() {
    (cd "$work" && exec "$qp44run" -gui "$@" >"$work/out" 2>"$work/err") &
    debugger=$!
}
# The id of the mapped window with exactly this title.
mapped_window() {
    xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1
}
# Prints the window's id; called as id=$(wait_window TITLE) || exit 1.
is_mapped() {
    [ -n "$(mapped_window "$1")" ]
}
wait_window() {
    wait_until is_mapped "$1" || fail "no mapped window titled '$1'"
    mapped_window "$1"
}
is_unmapped() {
    [ -z "$(mapped_window "$1")" ]
}
# Waits for the debugger to end and checks its status: STATUS SECONDS.
expect_exit() {
    local status=$1 seconds=$2 waited=0
    while kill -0 "$debugger" 2>/dev/null; do
        [ "$waited" -ge $((seconds * 20)) ] && fail "qp44run still runs after ${seconds} s"
        sleep 0.05
        waited=$((waited + 1))
    done
    wait "$debugger"
    local got=$?
    debugger=
    [ "$got" -eq "$status" ] || fail "qp44run ended with status $got, not $status"
}
# The code window's exit asks "Save session prior to exit ?" (title "Exit qp44run"): answered No, the
# debugger quits at once.
answer_exit_no() {
    local box
    box=$(wait_window 'Exit qp44run') || exit 1
    # The box's buttons: Yes, No and Cancel, 72 pixels wide, along its foot.
    click_at "$box" 140 86
}
