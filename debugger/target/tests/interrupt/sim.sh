#!/bin/sh
# sim.sh QASM PROGRAM.S CTRLC SCRIPT QP44RUN
# qp44run on the simulator started on the assembled program (the event model's endless loop), typed
# at on a terminal by ctrlc as SCRIPT says.
set -e
qasm=$1 program=$2 ctrlc=$3 script=$4 qp44run=$5
"$qasm" -o prog.hex "$program"
cat > sim.rc <<RC
proc modelconfig {
    memory code 0x7FFE0000 0x100 RAM
    simulatorconfig qp44c2
}
target sim qp44sim "qp44sim -c2 -q $(pwd)/prog.hex" modelconfig
connect sim
RC
exec "$ctrlc" "$script" -- "$qp44run" -d -i sim.rc
