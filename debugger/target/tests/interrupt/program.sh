#!/bin/sh
# program.sh GENERATOR CTRLC SCRIPT RUN QP44RUN sim
# program.sh GENERATOR CTRLC SCRIPT RUN QP44RUN unit UNITIMAGE UNITEMU BOARD CONNECT ADDRESS
# The program GENERATOR writes (into the working directory), typed at on a terminal by ctrlc as
# SCRIPT says, with the word @RUN@ in it standing for RUN (the command that starts the run): on
# the simulator, or on the emulated JTAG unit whose BOARD runs it from its memory (on ADDRESS,
# connected by the lines of CONNECT, where @ADDRESS@ stands for ADDRESS).
set -e
generator=$1 ctrlc=$2 script=$3 run=$4 qp44run=$5 target=$6
"$generator" . > /dev/null
sed "s/@RUN@/$run/" "$script" > typed.ctrlc
script=typed.ctrlc
if [ "$target" = sim ]; then
    cat > sim.rc <<RC
target sim qp44sim "qp44sim -c2 -q" "simulatorconfig qp44c2"
connect sim
RC
    exec "$ctrlc" "$script" -- "$qp44run" -d -i sim.rc
fi
unitimage=$7 unitemu=$8 board=$9 connect=${10} address=${11}
"$unitimage" tmzeb.rcu
sed "s/@ADDRESS@/$address/" "$connect" > unit.rc
exec "$unitemu" --tcp "$address" --board "$board" -- "$ctrlc" "$script" -- "$qp44run" -d -i unit.rc
