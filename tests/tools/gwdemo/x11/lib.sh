# Shared by the X11 checks: start gwdemo, find its window, wait for its output.
# Each check is run as: with-xvfb CHECK GWDEMO SOURCE-DIR
set -u
gwdemo=$1
source_dir=$2
work=$(mktemp -d)
demo=
finish() {
    [ -n "$demo" ] && kill "$demo" 2>/dev/null && wait "$demo" 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT
fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/out" ] && { echo "--- gwdemo output" >&2; cat "$work/out" >&2; }
    exit 1
}
# Polls a command until it succeeds (at most 10 s).
wait_until() {
    for _ in $(seq 1 200); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.05
    done
    return 1
}
start_demo() {
    "$gwdemo" "$@" >"$work/out" 2>"$work/err" &
    demo=$!
    wait_until grep -qx ready "$work/out" || fail "gwdemo did not start: $(cat "$work/err")"
    wid=$(xdotool search --name '^Gw Demo$' | head -n1)
    [ -n "$wid" ] || fail "no window titled 'Gw Demo'"
}
expect_line() {
    wait_until grep -qx "$1" "$work/out" || fail "expected the line '$1'"
}
# The open menus: unnamed windows of ours, less the 1x1 window that holds the clipboard.
popup_lines() {
    xwininfo -root -children | grep '(has no name): ()' | grep -v ' 1x1+'
}
popups() {
    popup_lines | grep -c . || true
}
wait_popups() {
    local want=$1
    wait_until test "$(popups)" -eq "$want" || fail "expected $want open menus, found $(popups)"
}
