#!/bin/sh
# program.sh GENERATOR CTRLC SCRIPT QP44RUN sim
# program.sh GENERATOR CTRLC SCRIPT QP44RUN unit UNITIMAGE UNITEMU BOARD CONNECT ADDRESS
# The program GENERATOR writes (into the working directory), typed at on a terminal by ctrlc as
# SCRIPT says: on the simulator, or on the emulated JTAG unit whose BOARD runs it from its memory
# (on ADDRESS, connected by the lines of CONNECT, where @ADDRESS@ stands for ADDRESS).
set -e
generator=$1 ctrlc=$2 script=$3 qp44run=$4 target=$5
"$generator" . > /dev/null
if [ "$target" = sim ]; then
    cat > sim.rc <<RC
target sim qp44sim "qp44sim -c2 -q" "simulatorconfig qp44c2"
connect sim
RC
    exec "$ctrlc" "$script" -- "$qp44run" -d -i sim.rc
fi
unitimage=$6 unitemu=$7 board=$8 connect=$9 address=${10}
"$unitimage" tmzeb.rcu
sed "s/@ADDRESS@/$address/" "$connect" > unit.rc
exec "$unitemu" --tcp "$address" --board "$board" -- "$ctrlc" "$script" -- "$qp44run" -d -i unit.rc
