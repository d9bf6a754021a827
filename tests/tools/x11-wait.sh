# Sourced by every X11 check's library: waits on conditions, and the open menus.
# wait_until polls a command until it succeeds (at most 30 s: a loaded machine can take that long).
# The command runs in a subshell of its own: a shell function that ends with `fail` (or `exit`) when
# its condition does not hold yet ends that one try, not the whole check with its output discarded.
wait_until() {
    for _ in $(seq 1 600); do
        ("$@") >/dev/null 2>&1 && return 0
        sleep 0.05
    done
    return 1
}
# Waits at most 30 s for the started process PID to end: 1 when it still runs. Its status is then
# taken with `wait PID`.
wait_ended() {
    wait_until eval "! kill -0 $1"
}
# Polls a text of shell, evaluated anew at every try (a test of what a command prints now), until it
# holds: wait_true 'test "$(popups)" -ge 1'. A test written straight after wait_until would have its
# $(...) expanded once, before the first try.
wait_true() {
    wait_until eval "$1"
}
# The open menus: unnamed windows of ours that show, less the 1x1 window that holds the clipboard
# (a toolkit may keep an unnamed window unmapped for its own use).
popup_lines() {
    local line
    xwininfo -root -children | grep '(has no name): ()' | grep -v ' 1x1+' | while read -r line; do
        xwininfo -id "${line%% *}" 2>/dev/null | grep -q 'Map State: IsViewable' && echo "$line"
    done
    return 0
}
popups() {
    popup_lines | grep -c . || true
}
# After the click or key that opens a menu: its drop-down shows (WHAT names it in the failure).
wait_menu() { # WHAT
    wait_true 'test "$(popups)" -ge 1' || fail "$1 does not open"
}
# Takes the window's picture into FILE until it differs from the golden image in at most LIMIT pixels
# (at a fuzz of 10 %): a window still being painted gets the time it needs. When it never comes that
# close, fails with the last count in $differing.
wait_picture() { # GOLDEN WINDOW FILE LIMIT
    wait_until picture_within "$@" && return 0
    differing=$(compare -metric AE -fuzz 10% "$1" "$3" null: 2>&1 >/dev/null)
    return 1
}
picture_within() { # GOLDEN WINDOW FILE LIMIT
    local count
    xwd -silent -id "$2" -out "$3" || return 1
    count=$(compare -metric AE -fuzz 10% "$1" "$3" null: 2>&1 >/dev/null)
    [ "${count%% *}" -le "$4" ] 2>/dev/null
}
# The id of the first window that xdotool search finds with these options and title pattern, waiting
# up to 30 s for one. A search ends with an X error when a window goes while it looks at them all (a
# menu or a tip closing): it is tried again.
window_of() { # [SEARCH-OPTIONS...] PATTERN
    local id
    for _ in $(seq 1 600); do
        id=$(xdotool search "$@" 2>/dev/null | head -n1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.05
    done
    return 1
}
# Waits until the window holds the keyboard focus: keys sent before the program took it on mapping go
# nowhere.
wait_focus() { # WINDOW
    wait_true "test \"\$(xdotool getwindowfocus 2>/dev/null)\" = $1" || fail "the window $1 never took the keyboard focus"
}
# Types keys into WINDOW, press and release alike through the X server's test extension, which sends
# them to the focused window: WINDOW is given the focus first when it does not hold it (with no window
# manager the focus goes to the root window when a focused window closes). For a key that closes its
# window, ends the program or gives the focus to another window, use this rather than
# `xdotool key --window`: that picks the test extension or a sent event for each press and release by
# where the focus is at that moment, so when the press took the focus away its release is only a sent
# event, the server still holds the key down, and (auto-repeat being off) it drops the next press of
# that key, whichever program is then meant to get it.
send_keys() { # WINDOW KEY...
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] || xdotool windowfocus --sync "$1" 2>/dev/null
    wait_focus "$1"
    xdotool key "${@:2}"
}
