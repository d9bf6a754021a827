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
    wait_focus "$wid"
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
# Ends the demo with Escape and checks that it ended cleanly (sanitizers included). The Escape goes
# to the focused window through send_keys: the demo ends on its press, so its release must not be left
# to a window that has gone.
close_demo() {
    send_keys "$wid" Escape
    expect_clean_end
}
# The scenes of the widgets (no project): started in the work directory with preferences of their own.
start_scene() { # SCENE TITLE [OPTIONS...]
    local scene=$1 title=$2
    shift 2
    mkdir -p "$work/config"
    (cd "$work" && XDG_CONFIG_HOME="$work/config" exec "$pwbdemo" --scene "$scene" "$@" >"$work/out" 2>"$work/err") &
    demo=$!
    wait_until grep -qx ready "$work/out" || fail "pwbdemo did not start"
    wid=$(window_of --onlyvisible --name "^$title\$") || fail "no window titled '$title'"
    wait_focus "$wid"
}
# Where the scene printed an item: "X Y W H" in the window.
place_of() {
    awk -v tag="$1" '$1 == "at" { t = $2; for (i = 3; i <= NF - 4; ++i) t = t " " $i; if (t == tag) { print $(NF - 3), $(NF - 2), $(NF - 1), $NF; exit } }' "$work/out"
}
