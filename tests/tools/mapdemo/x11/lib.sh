# Shared by mapdemo's X11 checks. Each check is run as: with-xvfb CHECK MAPDEMO SOURCE-DIR
# It writes the example map with mkmap (beside mapdemo) and opens it.
demo_name=mapdemo
demo_title='Symbol map\[1\]: example\.map'
. "$(dirname "${BASH_SOURCE[0]}")/../../x11-checks.sh"
map=$work/example.map
"$(dirname "$demo_bin")/mkmap" "$map" >/dev/null || fail "mkmap could not write the map"
# Where things are in the window (the menu bar is the top 20 pixels of the client area): the search
# field, "Find next" and "Locate symbol" on the search bar.
menu_height=20
combo_x=50 combo_y=$((menu_height + 13))
find_next_x=125 locate_x=148 bar_button_y=$((menu_height + 13))
# The splitter's corner, the tree's width and the list's left edge, from the headless dump.
read_layout() {
    dump=$("$demo_bin" --headless --dump "$map") || fail "dump"
    read -r sx sy < <(echo "$dump" | awk '$1 == "splitter" { split($3, p, ","); print p[1], p[2] }')
    sy=$((sy + menu_height))
    read -r tw < <(echo "$dump" | awk '$1 == "tree" { split($4, s, "x"); print s[1] }')
    read -r lx < <(echo "$dump" | awk '$1 == "report" { split($3, p, ","); print p[1] }')
}
# The rows of the first level's buttons (y below the splitter's top), found down their column of pixels
# (the root's button stands 19 pixels further left).
# The window's picture into FILE once its tree shows the buttons of the first level.
shot_tree() { # FILE
    tree_shown() { shot "$1" && [ -n "$(tree_buttons "$1" | sed -n 2p)" ]; }
    wait_until tree_shown "$1" || true
    shot "$1"
}
tree_buttons() {
    convert "$1" -crop "1x300+$((sx + 27))+$sy" txt:- |
        awk -F'[,: ]+' '/#A0A0A0/ { y = $2; if (y > 1 && y != last + 1) print y; last = y }'
}
