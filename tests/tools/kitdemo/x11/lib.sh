# Shared by the X11 checks: start kitdemo as a user would, find its window, wait for its output.
# Each check is run as: with-xvfb CHECK KITDEMO SOURCE-DIR
set -u
kitdemo=$1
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
    [ -f "$work/out" ] && { echo "--- kitdemo output" >&2; cat "$work/out" >&2; }
    [ -f "$work/err" ] && { echo "--- kitdemo errors" >&2; cat "$work/err" >&2; }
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
    "$kitdemo" "$@" >"$work/out" 2>"$work/err" &
    demo=$!
    wait_until grep -qx ready "$work/out" || fail "kitdemo did not start"
    wid=$(xdotool search --name '^Kit Demo$' | head -n1)
    [ -n "$wid" ] || fail "no window titled 'Kit Demo'"
}
expect_line() {
    wait_until grep -qx "$1" "$work/out" || fail "expected the line '$1'"
}
# The headless dump of the demo (made once per check): where the items lie, in kit coordinates.
demo_dump() {
    [ -s "$work/dump" ] || "$kitdemo" --headless --dump >"$work/dump" || fail "the headless dump"
    cat "$work/dump"
}
# The window's size as xwininfo tells it: WIDTHxHEIGHT.
window_size() {
    xwininfo -id "$wid" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'
}
# The open menus: unnamed windows of ours, less the 1x1 window that holds the clipboard.
popups() {
    xwininfo -root -children | grep '(has no name): ()' | grep -v ' 1x1+' | grep -c . || true
}
# Opens a menu of the bar by its Alt key and waits until it shows.
open_menu() {
    xdotool key --window "$wid" "$1"
    wait_until test "$(popups)" -ge 1 || fail "the menu of $1 did not open"
}
# Ends the demo through its window's close and checks that it ended cleanly (sanitizers included).
close_demo() {
    open_menu alt+f
    xdotool key Up Return
    expect_line "command Exit"
    wait "$demo" || fail "kitdemo ended with status $?"
    demo=
    grep -q "ERROR: \(Address\|Leak\)Sanitizer" "$work/err" && fail "a sanitizer reported"
    return 0
}
pixel() { # FILE X Y -> r,g,b
    identify -format '%[pixel:p{'"$2,$3"'}]' "$1" | sed -e 's/^[a-z]*(//' -e 's/)$//' |
        awk -F, '{ if (NF == 1) print $1","$1","$1; else print $1","$2","$3 }'
}
probe() { # FILE X Y EXPECTED WHAT
    local got
    got=$(pixel "$1" "$2" "$3")
    [ "$got" = "$4" ] || fail "$5: pixel $2,$3 is $got, not $4"
}
