# Shared by the X11 checks of the code window: those of `qp44run -gui` (debugger/gui/tests/x11/lib.sh),
# in a working directory with a core dump script holding the fixture program hello.lku, and its
# source hello.c.
# Each check is run as: with-xvfb CHECK QP44RUN SYMBOLS-FIXTURES
. "$(dirname "${BASH_SOURCE[0]}")/../../../gui/tests/x11/lib.sh"
fixtures=$demo_dir
printf 'processor qp44c2\nmemory ram 0x80000000 0x10000 RAM\nprogram -new hello.lku\n' >"$work/prog.in"
for line in $(seq 1 30); do
    case $line in
    3) echo '#include "hello.h"' ;;
    10) echo 'int main(void)' ;;
    *) echo "/* hello line $line */" ;;
    esac
done >"$work/hello.c"
pixel() { # FILE X Y -> r,g,b
    identify -format '%[pixel:p{'"$2,$3"'}]' "$1" | sed -e 's/^[a-z]*(//' -e 's/)$//' |
        awk -F, '{ if (NF == 1) print $1","$1","$1; else print $1","$2","$3 }'
}
# Some pixel of the rectangle has the colour: FILE X Y WIDTH HEIGHT R,G,B WHAT.
probe_area() {
    local found
    found=$(convert "$1" -crop "$4x$5+$2+$3" +repage txt:- 2>/dev/null | tail -n +2 | grep -c "($6)") || true
    [ "${found:-0}" -gt 0 ] || fail "$7: no pixel $6 in $4x$5+$2+$3"
}
# ---- The code window's menus as the session checks drive them ($code holds the code window).
no_box() { is_unmapped 'Error Message' || fail "a box showed $1: $(xdotool search --name 'Error Message' getwindowname 2>/dev/null)"; }
# The windows of ours that show, by title (a drop-down has none).
shown_titles() {
    local id
    for id in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
        xdotool getwindowname "$id" 2>/dev/null
    done | grep -E '^(Code|Variables|Memory|Registers|Trace|Callstack|Events|Tasks|Command console|Symbols|Command Execution)\b' | sort -u
}
count_shown() { shown_titles | grep -c . || true; }
# The code window's Windows menu (its title at 198,10 while no task runs; it moves right once a
# task shows in the tool row, so the menu is opened with its key), and the item's key.
open_from_windows_menu() {
    local before
    before=$(popups)
    send_keys "$code" alt+w
    wait_true 'test "$(popups)" -gt "$before"' || fail "the Windows menu does not open"
    send_keys "$code" "$1"
}
# File (its key) > Session options (a click: a cascade takes no key) > the item with the key, its
# chooser titled TITLE answered with the path typed into it.
session_file() { # KEY TITLE PATH
    local dialog file_menu
    send_keys "$code" alt+f
    wait_menu "the File menu"
    file_menu=$(popup_lines | head -n1 | awk '{ print $1 }')
    # "Session options" is the eleventh row of the File menu, 236 pixels down it.
    click_popup "$file_menu" 50 236
    wait_true 'test "$(popups)" -ge 2' || fail "the Session options menu does not open"
    send_keys "$code" "$1"
    dialog=$(wait_window "$2") || exit 1
    type_text "$dialog" "$3"
    send_keys "$dialog" Return
    wait_until is_unmapped "$2" || fail "the $2 chooser stays"
}
