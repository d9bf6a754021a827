#!/bin/sh
# unit.sh UNITIMAGE UNITEMU BOARD CTRLC SCRIPT QP44RUN ADDRESS
# The emulated JTAG unit serves the board on ADDRESS while qp44run, connected to it through a script
# of its own (the event model's board: patches below 0x80000100), is typed at on a terminal by ctrlc
# as SCRIPT says. unitemu starts ctrlc once it listens, so the connect never comes before the unit.
set -e
unitimage=$1 unitemu=$2 board=$3 ctrlc=$4 script=$5 qp44run=$6 address=$7
"$unitimage" tmzeb.rcu
cat > unit.rc <<RC
proc board {
    CPUType[spaceid] = "qp44c2"
    TrapHandlerType[spaceid] = "c2th"
    memory code 0x80000000 0x100 RAM
    memory rom 0x80000100 0x100 ROM
    memory ram 0x80001000 0x1000 RAM
    memory debug 0x80020000 0x1000 DEBUG
    memory unit 0x3000 0x1000 DEVICE
    runtime c2rtl
}
proc CacheControl { }
proc interrupts { }
target z tap "zeb $address" board
connect z
RC
exec "$unitemu" --tcp "$address" --board "$board" -- "$ctrlc" "$script" -- "$qp44run" -d -i unit.rc
