#!/bin/sh
# both.sh QASM QP44RUN UNITEMU UNITIMAGE MODEL.S BOARD ADDRESS
# The session read from standard input, run on the simulator with the event model's program and then
# on the emulated JTAG unit whose board runs the same program at the same addresses (on ADDRESS),
# each after the lines that connect its target: below 0x7FFE0100 the debugger declares RAM (the
# unit's breakpoints there are patches), from there ROM (the unit's comparators). The connect
# procedures name the run-time, so that a session read back finds the tasks again. The two
# transcripts follow each other under a heading.
set -e
qasm=$1 qp44run=$2 unitemu=$3 unitimage=$4 program=$5 board=$6 address=$7
"$qasm" -o prog.hex "$program"
cat > session.in
echo "## simulator"
{
    echo 'proc modelconfig {'
    echo '    memory code 0x7FFE0000 0x100 RAM'
    echo '    simulatorconfig qp44c2'
    echo '    runtime c2rtl'
    echo '}'
    echo "target sim qp44sim \"qp44sim -c2 -q $PWD/prog.hex\" modelconfig"
    echo 'connect sim'
    cat session.in
} | "$qp44run" -d 2>&1
echo "## unit"
"$unitimage" tmzeb.rcu
{
    echo 'proc board {'
    echo '    CPUType[spaceid] = "qp44c2"'
    echo '    TrapHandlerType[spaceid] = "c2th"'
    echo '    memory code 0x7FFE0000 0x100 RAM'
    echo '    memory rom 0x7FFE0100 0x100 ROM'
    echo '    memory boot 0x7FFFF000 0x1000 ROM'
    echo '    memory ram 0x80000000 0x1000 RAM'
    echo '    memory debug 0x80020000 0x1000 DEBUG'
    echo '    memory unit 0x3000 0x1000 DEVICE'
    echo '    runtime c2rtl'
    echo '}'
    echo 'proc CacheControl { }'
    echo 'proc interrupts { }'
    echo "target z tap \"zeb $address\" board"
    echo 'connect z'
    cat session.in
} | "$unitemu" --tcp "$address" --board "$board" -- "$qp44run" -d 2>&1
