/* The peripheral-model library of bench/sim/run-periph: it does nothing, so that a run measures
 * what the simulator spends around the calls. */
#include "qp44periph.h"

uint32_t b_init(uintptr_t *user, const char *parameters, uint32_t interrupt_level, QP44MemoryCallback memory,
                const QP44ControllerInfo *controller, QP44RegisterCallback registers) {
    (void)parameters, (void)interrupt_level, (void)memory, (void)controller, (void)registers;
    *user = 0;
    return 0;
}

uint32_t b_sig(uintptr_t user, QP44StatusBlock *status, uint32_t event, uintptr_t *value) {
    (void)user, (void)status, (void)event, (void)value;
    return 0;
}
