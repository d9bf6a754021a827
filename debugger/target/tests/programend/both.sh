#!/bin/sh
# both.sh LOOPPROG QP44RUN UNITEMU UNITIMAGE BOARD ADDRESS
# The session read from standard input, run on the simulator with loop.c's program ending by the
# simulator's exit operation, and then on the emulated JTAG unit whose board runs the same program
# from its memory (on ADDRESS), each after the lines that connect its target. The two transcripts
# follow each other under a heading.
set -e
loopprog=$1 qp44run=$2 unitemu=$3 unitimage=$4 board=$5 address=$6
"$loopprog" .
cat > session.in
echo "## simulator"
{
    echo 'target sim qp44sim "qp44sim -c2 -q" "simulatorconfig qp44c2"'
    echo 'connect sim'
    cat session.in
} | "$qp44run" -d 2>&1
echo "## unit"
"$unitimage" tmzeb.rcu
{
    echo 'proc board {'
    echo '    processor qp44c2'
    echo '    memory vectors 0x80000000 0x100 RAM'
    echo '    memory code 0x80000100 0x1F00 RAM'
    echo '    memory ram 0x80002000 0xE000 RAM'
    echo '    memory handler 0x80020000 0x400 DEBUG'
    echo '    TrapHandlerType[spaceid] = "c2th"'
    echo '    runtime c2rtl'
    echo '}'
    echo "target emu tap \"zeb $address\" board"
    echo 'connect emu'
    cat session.in
} | "$unitemu" --tcp "$address" --board "$board" -- "$qp44run" -d 2>&1
