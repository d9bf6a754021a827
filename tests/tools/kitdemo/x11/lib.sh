# Shared by kitdemo's X11 checks. Each check is run as: with-xvfb CHECK KITDEMO SOURCE-DIR
demo_name=kitdemo
demo_title='Kit Demo'
. "$(dirname "${BASH_SOURCE[0]}")/../../x11-checks.sh"
kitdemo=$demo_bin
# The headless dump of the demo (made once per check): where the items lie, in kit coordinates.
demo_dump() {
    [ -s "$work/dump" ] || "$kitdemo" --headless --dump >"$work/dump" || fail "the headless dump"
    cat "$work/dump"
}
# Opens a menu of the bar by its Alt key and waits until it shows.
open_menu() {
    send_keys "$wid" "$1"
    wait_menu "the menu of $1"
}
# Ends the demo through its window's close and checks that it ended cleanly (sanitizers included).
close_demo() {
    open_menu alt+f
    send_keys "$wid" Up Return
    expect_line "command Exit"
    expect_clean_end
}
