# Shared by the X11 checks of the code window: `qp44run -gui` in a fresh working directory on a core
# dump holding the fixture program hello.lku, with its source hello.c there.
# Each check is run as: with-xvfb CHECK QP44RUN SYMBOLS-FIXTURES
set -u
qp44run=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
fixtures=$(cd "$2" && pwd)
work=$(mktemp -d)
debugger=
finish() {
    [ -n "$debugger" ] && kill "$debugger" 2>/dev/null && wait "$debugger" 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT
fail() {
    echo "FAIL: $*" >&2
    echo "--- windows" >&2
    xwininfo -root -tree 2>&1 | grep '"' >&2
    for f in out err; do
        [ -s "$work/$f" ] && { echo "--- qp44run std$f" >&2; cat "$work/$f" >&2; }
    done
    exit 1
}
wait_until() {
    for _ in $(seq 1 200); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.05
    done
    return 1
}
mkdir -p "$work/home"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
printf 'processor qp44c2\nmemory ram 0x80000000 0x10000 RAM\nprogram -new hello.lku\n' >"$work/prog.in"
for line in $(seq 1 30); do
    case $line in
    3) echo '#include "hello.h"' ;;
    10) echo 'int main(void)' ;;
    *) echo "/* hello line $line */" ;;
    esac
done >"$work/hello.c"
start_debugger() {
    (cd "$work" && exec "$qp44run" -gui -l "$fixtures" -c prog.in >"$work/out" 2>"$work/err") &
    debugger=$!
}
mapped_window() {
    xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1
}
is_mapped() {
    [ -n "$(mapped_window "$1")" ]
}
wait_window() {
    wait_until is_mapped "$1" || fail "no mapped window titled '$1'"
    mapped_window "$1"
}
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
# The open menus: unnamed windows of ours, less the 1x1 window that holds the clipboard.
popups() {
    xwininfo -root -children | grep '(has no name): ()' | grep -v ' 1x1+' | grep -c . || true
}
