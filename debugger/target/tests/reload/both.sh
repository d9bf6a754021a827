#!/bin/sh
# both.sh QP44RUN UNITEMU UNITIMAGE BOARD ADDRESS CONNECT
# The session read from standard input, run on the simulator and then on the emulated JTAG unit (on
# ADDRESS, with BOARD behind it), each after the lines that connect its target: for the unit those
# of the file CONNECT, where the word @ADDRESS@ stands for ADDRESS. The two transcripts follow each
# other under a heading. The programs the session loads are in the working directory already.
set -e
qp44run=$1 unitemu=$2 unitimage=$3 board=$4 address=$5 connect=$6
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
    sed "s/@ADDRESS@/$address/" "$connect"
    cat session.in
} | "$unitemu" --tcp "$address" --board "$board" -- "$qp44run" -d 2>&1
