# Shared by pwbdemo's X11 checks: make the demo project with pwbscript, start pwbdemo on it as a user
# would. Each check is run as: with-xvfb CHECK PWBDEMO PWBSCRIPT SOURCE-DIR
demo_name=pwbdemo
demo_title='Project view'
. "$(dirname "${BASH_SOURCE[0]}")/../../x11-checks.sh"
pwbdemo=$demo_bin
pwbscript=$2
make_project() {
    (cd "$work" && "$pwbscript" <"$source_dir/transcripts/project.in" >/dev/null) || fail "pwbscript"
}
start_demo() {
    make_project
    (cd "$work" && exec "$pwbdemo" main.mak >"$work/out" 2>"$work/err") &
    demo=$!
    await_demo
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
    expect_clean_end
}
