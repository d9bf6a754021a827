# Sourced by every X11 check's library: waits on conditions, and the open menus.
# wait_until polls a command until it succeeds, for at most QP44_X11_WAIT seconds of the clock (120
# by default: a loaded machine can take that long to start a sanitized program), so that a condition
# that never holds ends the check with its own message well inside the check's time limit. The
# command runs in a subshell of its own: a shell function that ends with `fail` (or `exit`) when its
# condition does not hold yet ends that one try, not the whole check with its output discarded.
wait_until() {
    local end=$((SECONDS + ${QP44_X11_WAIT:-120}))
    until ("$@") >/dev/null 2>&1; do
        ((SECONDS < end)) || return 1
        sleep 0.05
    done
}
# Waits (as wait_until does) for the started process PID to end: 1 when it still runs. Its status is then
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
# The open menus: unnamed windows of ours that show and that no window manager manages (they are
# override-redirect, as every drop-down is; a window manager's frames are unnamed too), less the 1x1
# window that holds the clipboard (a toolkit may keep an unnamed window unmapped for its own use).
popup_lines() {
    local line info
    xwininfo -root -children | grep '(has no name): ()' | grep -v ' 1x1+' | while read -r line; do
        info=$(xwininfo -id "${line%% *}" 2>/dev/null)
        grep -q 'Map State: IsViewable' <<<"$info" && grep -q 'Override Redirect State: yes' <<<"$info" && echo "$line"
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
# for one as wait_until does. A search ends with an X error when a window goes while it looks at them
# all (a menu or a tip closing): it is tried again.
window_of() { # [SEARCH-OPTIONS...] PATTERN
    local id end=$((SECONDS + ${QP44_X11_WAIT:-120}))
    while ((SECONDS < end)); do
        id=$(xdotool search "$@" 2>/dev/null | head -n1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.05
    done
    return 1
}
# Whether the window is mapped and shows (its parents mapped too).
viewable() { # WINDOW
    xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'
}
# Waits until the window holds the keyboard focus: keys sent before the program took it on mapping go
# nowhere.
wait_focus() { # WINDOW
    wait_true "test \"\$(xdotool getwindowfocus 2>/dev/null)\" = $1" || fail "the window $1 never took the keyboard focus"
}
# Readies WINDOW for input: it must show, and it gets the keyboard focus. A window that holds the
# focus shows (the focus leaves a window that is unmapped), and is left where it stands: its open
# menu, a drop-down of its own that grabs the keyboard, stays above it. One that does not hold it is
# raised first (with no window manager a window opened later may lie over it, and the focus goes to
# the root window when a focused window closes) and given it. A window manager still working through
# events queued before the request (the pointer crossing a frame as windows are raised) may give the
# focus elsewhere after it: the request is made again, as a user clicks again, until it holds.
take_input() { # WINDOW
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0
    wait_until viewable "$1" || fail "the window $1 does not show"
    focus_taken() { # WINDOW
        local try
        xdotool windowraise "$1" windowfocus --sync "$1" 2>/dev/null
        for try in $(seq 40); do
            [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0
            sleep 0.05
        done
        return 1
    }
    wait_until focus_taken "$1" || fail "the window $1 never took the keyboard focus"
}
# Types keys into WINDOW, press and release alike through the X server's test extension, which sends
# them to the focused window: WINDOW is readied first (take_input). Every key of a check goes through
# here (or type_text), never `xdotool key` alone, which sends to whatever holds the focus at that
# moment, or `xdotool key --window`: that picks the test extension or a sent event for each press and
# release by where the focus is at that moment, so when the press took the focus away its release is
# only a sent event, the server still holds the key down, and (auto-repeat being off) it drops the
# next press of that key, whichever program is then meant to get it.
send_keys() { # WINDOW KEY...
    take_input "$1"
    xdotool key "${@:2}"
}
# Types TEXT into WINDOW, readied first, as send_keys does.
type_text() { # WINDOW TEXT
    take_input "$1"
    xdotool type --delay 20 "$2"
}
# Moves the pointer to X,Y of WINDOW and waits until it is there.
point_at() { # WINDOW X Y
    xdotool mousemove --sync --window "$1" "$2" "$3"
}
# Clicks BUTTON (1 when not given) at X,Y of WINDOW, readied first as send_keys does; further
# arguments go to `xdotool click` (--repeat 2 --delay 80 for a double click).
click_at() { # WINDOW X Y [BUTTON [CLICK-OPTIONS...]]
    take_input "$1"
    xdotool mousemove --sync --window "$1" "$2" "$3" click "${@:5}" "${4:-1}"
}
# Clicks at X,Y of WINDOW where an open drop-down (a menu or a list's pop-up) lies, or of the
# drop-down itself: it shows over its owner, which keeps the focus while the drop-down grabs the
# pointer, so neither is raised nor given the focus.
click_popup() { # WINDOW X Y
    xdotool mousemove --sync --window "$1" "$2" "$3" click 1
}
# Takes pictures of WINDOW into FILE until two in a row are the same: the window has done painting
# what the last input changed (used where no golden image or probe says what the result looks like).
wait_still() { # WINDOW FILE (FILE ends in .xwd)
    local last=${2%.xwd}-last.xwd
    xwd -silent -id "$1" -out "$last" 2>/dev/null
    still_since() { # WINDOW FILE LAST
        xwd -silent -id "$1" -out "$2" || return 1
        [ "$(compare -metric AE "$3" "$2" null: 2>&1)" = 0 ] && return 0
        cp "$2" "$3"
        return 1
    }
    wait_until still_since "$1" "$2" "$last" || fail "the window $1 never stopped changing"
    rm -f "$last"
}
# Waits until WINDOW's picture differs from the picture in BEFORE (taken before the input), then
# until it is still: the input's result has been painted.
wait_changed() { # WINDOW BEFORE FILE (files ending in .xwd)
    differs_from() {
        xwd -silent -id "$1" -out "$3" || return 1
        [ "$(compare -metric AE "$2" "$3" null: 2>&1)" != 0 ]
    }
    wait_until differs_from "$@" || fail "the window $1 did not change"
    wait_still "$1" "$3"
}
# Starts the window manager twm (tests/tools/twmrc) on the check's display and waits until it has made
# its own windows: from then on it manages every top-level window mapped. It ends with the server.
start_wm() {
    LC_ALL=C twm -display "$DISPLAY" -f "$(dirname "${BASH_SOURCE[0]}")/twmrc" >/dev/null 2>&1 &
    wait_true 'test "$(xwininfo -root -children | grep -c "^ *0x")" -ge 1' || fail "the window manager twm does not start"
}
