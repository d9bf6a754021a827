# Shared by the X11 checks: make the demo project with pwbscript, start pwbdemo on it as a user would,
# find its window, wait for its output. Each check is run as:
#   with-xvfb CHECK PWBDEMO PWBSCRIPT SOURCE-DIR
set -u
pwbdemo=$1
pwbscript=$2
source_dir=$3
work=$(mktemp -d)
demo=
finish() {
    [ -n "$demo" ] && kill "$demo" 2>/dev/null && wait "$demo" 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT
fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/out" ] && { echo "--- pwbdemo output" >&2; cat "$work/out" >&2; }
    [ -f "$work/err" ] && { echo "--- pwbdemo errors" >&2; cat "$work/err" >&2; }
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
make_project() {
    (cd "$work" && "$pwbscript" <"$source_dir/transcripts/project.in" >/dev/null) || fail "pwbscript"
}
start_demo() {
    make_project
    (cd "$work" && exec "$pwbdemo" main.mak >"$work/out" 2>"$work/err") &
    demo=$!
    wait_until grep -qx ready "$work/out" || fail "pwbdemo did not start"
    wid=$(xdotool search --name '^Project view$' | head -n1)
    [ -n "$wid" ] || fail "no window titled 'Project view'"
}
expect_line() {
    wait_until grep -qx "$1" "$work/out" || fail "expected the line '$1'"
}
# The headless dump of the demo: where the rows and icons lie, in kit coordinates.
demo_dump() {
    [ -s "$work/dump" ] || (cd "$work" && "$pwbdemo" --headless --dump main.mak >"$work/dump") || fail "the headless dump"
    cat "$work/dump"
}
# The height of the view's area (above its horizontal scroll bar), to turn the dump's upward y into
# the window's downward one: the top of row 0.
area_height() {
    demo_dump | sed -n 's/.* row 0 .* cell [0-9]*,\([0-9]*\) [0-9]*x\([0-9]*\).*/\1 \2/p' | awk '{ print $1 + $2; exit }'
}
# A row of the dump by its label: "X Y W H" of its cell, then of its expander icon when it has one.
row_of() {
    demo_dump | awk -v label="$1" '$0 ~ "row " && $0 ~ "\"" label "\"" { print; exit }'
}
# Ends the demo with Escape and checks that it ended cleanly (sanitizers included).
close_demo() {
    xdotool key --window "$wid" Escape
    wait "$demo" || fail "pwbdemo ended with status $?"
    demo=
    grep -q "ERROR: \(Address\|Leak\)Sanitizer" "$work/err" && fail "a sanitizer reported"
    return 0
}
pixel() { # FILE X Y -> r,g,b
    identify -format '%[pixel:p{'"$2,$3"'}]' "$1" | sed -e 's/^[a-z]*(//' -e 's/)$//' |
        awk -F, '{ if (NF == 1) print $1","$1","$1; else print $1","$2","$3 }'
}
