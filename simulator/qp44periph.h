/* The interface between qp44sim and a peripheral-model library.
 *
 * A library is a shared object (cc -shared -fPIC) named in a simulator configuration by the
 * `simdll` statement, which also names its functions: an init function, optionally a close
 * function, and a signal function (or a controller function) that the simulator calls at the
 * events below. `simmem ... -mem name` binds a memory range to a memory function of the library.
 *
 * Target addresses, words, levels, events and kinds are 32-bit; whatever holds a host address
 * (the user word, the value slot, the controller entries) is pointer-sized.
 */
#ifndef QP44PERIPH_H
#define QP44PERIPH_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One status block per process, handed to every signal and memory function call (32 bytes). */
typedef struct QP44StatusBlock {
    double instruction_count; /* 0: updated before each per-step service */
    double total_cycles;      /* 8: the estimated cycle count (statistics) */
    int32_t cycles_to_add;    /* 16: a library may store a count; added to the total after a step */
    int32_t
        instruction_cycles; /* 20: during a poll of an "alu" library, the last instruction's cycles or -1 */
    int32_t call_cycles;    /* 24: signal calls 0 (statistics on) or -1; memory calls the binding's cycles */
    uint32_t reserved;      /* 28 */
} QP44StatusBlock;

/* The layout checked at compile time (a negative array size fails). */
typedef char qp44_status_block_layout
    [(sizeof(QP44StatusBlock) == 32 && offsetof(QP44StatusBlock, total_cycles) == 8 &&
      offsetof(QP44StatusBlock, cycles_to_add) == 16 && offsetof(QP44StatusBlock, instruction_cycles) == 20 &&
      offsetof(QP44StatusBlock, call_cycles) == 24 && offsetof(QP44StatusBlock, reserved) == 28)
         ? 1
         : -1];

/* Events delivered to signal functions (the minimum signal level to receive each in brackets). */
enum {
    QP44_EVENT_POLL = 1,            /* [0] every poll-interval steps; no value */
    QP44_EVENT_OUTSTANDING = 2,     /* [3] event bits left pending after a step */
    QP44_EVENT_IDLE = 3,            /* [4] each idle step; value -1 */
    QP44_EVENT_INTERRUPT_START = 4, /* [4] an interrupt level starts: level | 1 << 8 */
    QP44_EVENT_INTERRUPT_END = 5,   /* [4] an interrupt level ends: level | handler flag << 8 */
    QP44_EVENT_CHANNEL_IN = 6,      /* [1] the slot holds a QP44ChannelRequest * (own channels only) */
    QP44_EVENT_CHANNEL_OUT = 7,     /* [1] as 6 */
    QP44_EVENT_QUERY = 8,           /* [2] the slot holds a QP44Query * */
    QP44_EVENT_PRODUCT_ID = 9,      /* [2] the answer word */
    QP44_EVENT_BOOT_ADDRESS = 10,   /* [3] the answer word */
    QP44_EVENT_C1_IOREG = 11,       /* [5] the C1 core's ioreg changed: the new value */
    QP44_EVENT_C1_TDESC = 12,       /* [5] the C1 core's tdesc changed: the new value */
    QP44_EVENT_INSTRUCTION = 13,    /* [7] before each instruction; value -1 */
    QP44_EVENT_SIGNAL = 14,         /* [1] the SIGNAL escape: the A register */
    QP44_EVENT_TRACE_LEVEL = 15,    /* [1] the trace level changed: the new level */
    QP44_EVENT_RMW = 16,            /* [6] around the C1 core's rmw */
    QP44_EVENT_IPTR = 17,           /* [6] iptr changed: the new iptr */
    QP44_EVENT_WPTR = 18, /* [6] the workspace pointer changed: 2 before a step, 0 after, 1 from a core */
    QP44_EVENT_TRAP = 19, /* [6] a trap was taken: the cause */
    QP44_EVENT_TRAP_RETURN = 20 /* [6] a trap (or C1 exception) returned; value -1 */
};

/* Result words of signal and memory functions: bits 0-1 the report level, bits 2 up event bits. */
#define QP44_RESULT_WARNING 0x1u
#define QP44_RESULT_ERROR 0x2u
#define QP44_RESULT_BIT(n) (1u << ((n) + 2))
#define QP44_RESULT_RESET QP44_RESULT_BIT(0)   /* reset the core */
#define QP44_RESULT_RESTART QP44_RESULT_BIT(1) /* EVENT_RESTART: close down */
#define QP44_RESULT_EXIT QP44_RESULT_BIT(2)    /* EVENT_EXIT: close down */
#define QP44_RESULT_INTERRUPT_REQUEST                                                                        \
    QP44_RESULT_BIT(3)                               /* raise the library's own level (no signal function) */
#define QP44_RESULT_RAISE_LEVEL QP44_RESULT_BIT(4)   /* raise the level in the value's low byte */
#define QP44_RESULT_PRODUCT_ID QP44_RESULT_BIT(5)    /* the value answers event 9 */
#define QP44_RESULT_BOOT_ADDRESS QP44_RESULT_BIT(6)  /* the value answers event 10 */
#define QP44_RESULT_DONE_IO QP44_RESULT_BIT(8)       /* the channel the value points to completed */
#define QP44_RESULT_HIGH_TICK QP44_RESULT_BIT(9)     /* one tick of the high-priority clock */
#define QP44_RESULT_LOW_TICK QP44_RESULT_BIT(10)     /* one tick of the low-priority clock */
#define QP44_RESULT_QUERY_ANSWER QP44_RESULT_BIT(11) /* the query's answer word answers event 8 */
#define QP44_RESULT_C1_TICK QP44_RESULT_BIT(12)      /* one timeslice tick of the C1 core */
#define QP44_RESULT_OUTSTANDING QP44_RESULT_BIT(13)  /* deliver event 2 again */
#define QP44_RESULT_TRAP QP44_RESULT_BIT(14)         /* raise the trap whose cause the value points to */
#define QP44_RESULT_BREAKPOINT_TRAP QP44_RESULT_BIT(15) /* raise the breakpoint trap */

/* Access kinds of simulated memory (memory functions and the memory callback). */
enum {
    QP44_ACCESS_PRIVILEGED_WRITE = 0,
    QP44_ACCESS_DEVICE_WRITE = 1,
    QP44_ACCESS_PROGRAM_WRITE = 3,
    QP44_ACCESS_PRIVILEGED_READ = 4,
    QP44_ACCESS_DEVICE_READ = 5,
    QP44_ACCESS_INSTRUCTION_FETCH = 7,
    QP44_ACCESS_PROGRAM_READ = 8
};

/* The register callback: operation 2 reads, any other non-zero value writes; tag 0 reads or writes
 * every mapped register through an array of QP44_REGISTER_SLOTS words indexed by tag, element 0
 * then receiving the processor code (1 C1, 2 C2, 4 C4). */
#define QP44_REGISTER_SLOTS 26
#define QP44_REGISTER_READ 2u
#define QP44_REGISTER_WRITE 1u

typedef uint32_t (*QP44MemoryCallback)(uint32_t address, void *buffer, uint32_t length, uint32_t kind);
typedef uint32_t (*QP44RegisterCallback)(int32_t tag, uint32_t *value, uint32_t operation);
typedef uint32_t (*QP44SignalFunction)(uintptr_t user, QP44StatusBlock *status, uint32_t event,
                                       uintptr_t *value);
typedef uint32_t (*QP44MemoryFunction)(uintptr_t user, QP44StatusBlock *status, uint32_t address,
                                       void *buffer, uint32_t length, uint32_t kind);

/* What the controller's init receives: one entry per other library of the signal list. */
typedef struct QP44ControllerEntry {
    uint32_t interrupt_level;
    uintptr_t user;
    QP44SignalFunction signal;
    const char *signal_name;
} QP44ControllerEntry;
typedef struct QP44ControllerInfo {
    uint32_t count;
    const QP44ControllerEntry *entries;
} QP44ControllerInfo;

/* Returns 2 on failure. The controller information is null except for the controller. */
typedef uint32_t (*QP44InitFunction)(uintptr_t *user, const char *parameters, uint32_t interrupt_level,
                                     QP44MemoryCallback memory, const QP44ControllerInfo *controller,
                                     QP44RegisterCallback registers);
/* Returns 2 on failure. */
typedef uint32_t (*QP44CloseFunction)(uintptr_t user);

/* Events 6 and 7: the slot holds the address of this record (its first word is the channel). */
typedef struct QP44ChannelRequest {
    uint32_t channel, buffer, count, priority;
} QP44ChannelRequest;
/* Event 8: the slot holds the address of this record; `answer` points at `answer_word`. */
typedef struct QP44Query {
    uint32_t *answer;
    uint32_t answer_word, argument1, argument2;
} QP44Query;

#ifdef __cplusplus
}
#endif

#endif /* QP44PERIPH_H */
