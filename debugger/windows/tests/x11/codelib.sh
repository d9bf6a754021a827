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
