# Shared by the demos' X11 checks: start a demo as a user would, find its window, wait for its
# output, read the pixels the X server shows. A demo's x11/lib.sh names the demo and its window's
# title, then sources this file:
#     demo_name=gwdemo demo_title='Gw Demo'
# Each check is run as: with-xvfb CHECK DEMO-BINARY [OTHER-PROGRAMS...] SOURCE-DIR; a demo's lib.sh
# takes the programs between the two.
set -u
demo_bin=$1
source_dir=${*: -1}
work=$(mktemp -d)
demo=
finish() {
    [ -n "$demo" ] && kill "$demo" 2>/dev/null && wait "$demo" 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT
fail() {
    echo "FAIL: $*" >&2
    echo "--- windows" >&2
    xwininfo -root -tree 2>&1 | grep '"' >&2
    [ -f "$work/out" ] && { echo "--- $demo_name output" >&2; cat "$work/out" >&2; }
    [ -s "$work/err" ] && { echo "--- $demo_name errors" >&2; cat "$work/err" >&2; }
    exit 1
}
. "$(dirname "${BASH_SOURCE[0]}")/x11-wait.sh"
start_demo() {
    "$demo_bin" "$@" >"$work/out" 2>"$work/err" &
    demo=$!
    await_demo
}
# Waits for the started demo's "ready" and finds its window (wid).
await_demo() {
    wait_until grep -qx ready "$work/out" || fail "$demo_name did not start"
    # The window's name can reach the server a moment after the demo says it is ready.
    wid=$(window_of --onlyvisible --name "^$demo_title\$") || fail "no window titled '$demo_title'"
}
# After the check closed the demo: it must end with status 0 and no sanitizer's report.
expect_clean_end() {
    wait_ended "$demo" || fail "$demo_name did not end"
    wait "$demo" || fail "$demo_name ended with status $?"
    demo=
    # The X server takes the ended program's windows away a moment later: a demo started next must
    # not be taken for it by its title.
    [ -n "${wid:-}" ] && { wait_until eval "! xwininfo -id $wid" || fail "the ended $demo_name's window stays"; }
    grep -q "ERROR: \(Address\|Leak\)Sanitizer" "$work/err" && fail "a sanitizer reported"
    return 0
}
expect_line() {
    wait_until grep -qx "$1" "$work/out" || fail "expected the line '$1'"
}
# The window's size as xwininfo tells it: WIDTHxHEIGHT.
window_size() {
    xwininfo -id "$wid" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'
}
wait_popups() {
    local want=$1
    wait_true 'test "$(popups)" -eq "$want"' || fail "expected $want open menus, found $(popups)"
}
# The windows titled NAME that show (a tip's window bears its text).
viewable_named() {
    local id
    for id in $(xwininfo -root -children | grep -F "\"$1\": (" | awk '{ print $1 }'); do
        xwininfo -id "$id" | grep -q 'Map State: IsViewable' && echo "$id"
    done
    return 0
}
shot() { # FILE: the demo's window as the X server shows it
    xwd -silent -id "$wid" -out "$1" || fail "xwd"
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
