# Shared by pwbmake's X11 checks: the project of pwbdrive's transcripts saved by pwbscript, and pwbmake
# started on it as a user starts it, with its home and preferences in the check's directory. Each check
# is run as: with-xvfb CHECK PWBMAKE PWBSCRIPT SOURCE-DIR (SOURCE-DIR: projectmanager/shell/tests).
demo_name=pwbmake
. "$(dirname "${BASH_SOURCE[0]}")/../../../../tests/tools/x11-checks.sh"
pwbmake=$demo_bin
pwbscript=$2
project_in="$source_dir/../../../tests/tools/pwbdrive/transcripts/project.in"
export HOME="$work" XDG_CONFIG_HOME="$work/config"
store="$work/config/qp44/pwbmake.vr"
# The main window's menu titles that checks click: the middle of each title (pixels inside the
# window, at y 10), where the interface face lays the menu bar out.
build_menu_x=127 options_menu_x=204
make_project() {
    (cd "$work" && "$pwbscript" <"$project_in" >/dev/null) || fail "pwbscript"
}
# Starts pwbmake with the arguments and finds its main window (wid).
start_pwbmake() {
    (cd "$work" && exec "$pwbmake" "$@" >"$work/out" 2>"$work/err") &
    demo=$!
    wid=$(window_of --onlyvisible --name '^PWB Make\. Current toolset: ') || fail "no main window"
    wait_focus "$wid"
    # The start-up arguments are applied once the window shows: a project opened from the command line
    # shows its row at the top of the tree (dark text on the light pane) before any input goes in.
    case " $* " in
    *" -open "*) wait_until project_shown || fail "the project opened from the command line does not show" ;;
    esac
}
project_shown() {
    local darkest
    xwd -silent -id "$wid" -out "$work/started.xwd" || return 1
    darkest=$(convert "$work/started.xwd" -crop 60x10+40+73 +repage -colorspace Gray -format '%[fx:int(255*minima)]' info:)
    [ "${darkest:-255}" -lt 100 ]
}
# Ends pwbmake through the "File" menu's mnemonics, as a user would.
exit_by_menu() {
    send_keys "$wid" alt+f
    wait_menu "the File menu"
    send_keys "$wid" x
    expect_clean_end
}
window_place() {
    xwininfo -id "$wid" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 } END { print x "," y }'
}
focus() { xdotool getwindowfocus 2>/dev/null; }
gone() { # WINDOW
    wait_until sh -c "! xwininfo -id $1 2>/dev/null | grep -q IsViewable" || fail "the window $1 stays open"
}
# The message box that shows has the keys; KEY answers it, and it goes.
answer_box() { # KEY
    local box
    box=$(window_of --onlyvisible --name '^PWB Make$') || fail "no message box"
    wait_true "test \"\$(focus)\" = $box" || fail "the message box $box does not have the keys: focus on $(focus), pointer $(xdotool getmouselocation)"
    send_keys "$box" "$1"
    gone "$box"
}
