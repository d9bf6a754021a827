#!/bin/sh
# both.sh LOOPPROG WINDOWSPROG QP44RUN UNITEMU UNITIMAGE BOARD ADDRESS
# The session read from standard input, run on the simulator and then on the emulated JTAG unit
# (on ADDRESS, with BOARD behind it), each after the lines that connect its target; the two
# transcripts follow each other under a heading. The programs of loopprog and windowsprog are
# written into the working directory first.
set -e
loopprog=$1 windowsprog=$2 qp44run=$3 unitemu=$4 unitimage=$5 board=$6 address=$7
"$loopprog" . > /dev/null
"$windowsprog" . > /dev/null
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
    echo 'include emuboard.cfg'
    echo "target emu tap \"zeb $address\" \"emuboard qp44c2\""
    echo 'connect emu'
    cat session.in
} | "$unitemu" --tcp "$address" --board "$board" -- "$qp44run" -d 2>&1
