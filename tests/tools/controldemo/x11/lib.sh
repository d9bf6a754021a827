# Shared by controldemo's X11 checks, on top of gwdemo's: start a scene, find its window, read pixels.
# Each check is run as: with-xvfb CHECK CONTROLDEMO SOURCE-DIR
. "$(dirname "${BASH_SOURCE[0]}")/../../gwdemo/x11/lib.sh"
demo_bin=$1
start_demo() {
    "$demo_bin" "$@" >"$work/out" 2>"$work/err" &
    demo=$!
    wait_until grep -qx ready "$work/out" || fail "controldemo did not start: $(cat "$work/err")"
    wid=$(xdotool search --name '^Control Demo$' | head -n1)
    [ -n "$wid" ] || fail "no window titled 'Control Demo'"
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
# The windows titled NAME that show (a tip's window bears its text).
viewable_named() {
    local id
    for id in $(xwininfo -root -children | grep -F "\"$1\": (" | awk '{ print $1 }'); do
        xwininfo -id "$id" | grep -q 'Map State: IsViewable' && echo "$id"
    done
    return 0
}
