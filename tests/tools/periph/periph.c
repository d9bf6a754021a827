/* Peripheral-model libraries for the simulator's tests. Every init takes the parameter text
 * "<label> [<number>]"; every function writes what it receives to the standard error stream,
 * prefixed by the label, so that a transcript shows the calls in order.
 *
 *   p_init, p_close       the common init and close (p_bad_init and p_bad_close return 2)
 *   r_sig                 records every event it receives
 *   t_sig                 a polled timer: raises level 3 on each of its first <number> polls,
 *                         then asks for EVENT_EXIT ten polls later
 *   e_sig                 reports an error (level 2) on each poll
 *   s_sig                 a timeslice ticker: answers each poll with one tick of the C1 core
 *   k_sig                 keeps an unknown event bit pending
 *   a_sig                 answers the product-identity (0x12145678), boot-address (<number>) and
 *                         query (0x99) events
 *   c_sig                 accepts external channel transfers and reports them done <number> polls
 *                         or idle steps later
 *   g_sig                 reads the registers through the register callback on its first poll
 *   d_mem                 a device whose word reads give a counter; each read also writes ten
 *                         times the counter to plain memory at <number> through the memory callback
 *   i_mem                 a memory function that asks for its library's interrupt
 *   h_sig                 keeps a digest of every call (event, value, instruction count)
 *   p_polls, p_events,    what a library has counted (for in-process tests)
 *   p_digest
 */
#include "qp44periph.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct State {
    char label[32];
    uint32_t number;
    uint32_t level;
    uint32_t polls;
    uint32_t events; /* every event r_sig or h_sig received */
    uint32_t digest;
    uint32_t counter;
    uint32_t channel; /* the channel of a transfer in progress */
    uint32_t done_at; /* the poll at which it completes (0: none) */
    QP44MemoryCallback memory;
    QP44RegisterCallback registers;
} State;

static State *Of(uintptr_t user) { return (State *)user; }

uint32_t p_init(uintptr_t *user, const char *parameters, uint32_t interrupt_level, QP44MemoryCallback memory,
                const QP44ControllerInfo *controller, QP44RegisterCallback registers) {
    State *s = calloc(1, sizeof *s);
    unsigned long number = 0;
    if (!s)
        return 2;
    if (sscanf(parameters, "%31s %li", s->label, (long *)&number) < 1)
        strcpy(s->label, "lib");
    s->number = (uint32_t)number;
    s->level = interrupt_level;
    s->memory = memory;
    s->registers = registers;
    *user = (uintptr_t)s;
    fprintf(stderr, "%s: init level %u%s\n", s->label, (unsigned)interrupt_level,
            controller ? " controller" : "");
    if (controller) {
        uint32_t i;
        for (i = 0; i < controller->count; ++i) {
            const QP44ControllerEntry *e = &controller->entries[i];
            fprintf(stderr, "%s: entry %u level %u user %s signal %s%s\n", s->label, (unsigned)i,
                    (unsigned)e->interrupt_level, e->user ? Of(e->user)->label : "none", e->signal_name,
                    e->signal ? "" : " (null)");
        }
    }
    return 0;
}

uint32_t p_bad_init(uintptr_t *user, const char *parameters, uint32_t interrupt_level,
                    QP44MemoryCallback memory, const QP44ControllerInfo *controller,
                    QP44RegisterCallback registers) {
    (void)user, (void)parameters, (void)interrupt_level, (void)memory, (void)controller, (void)registers;
    return 2;
}

uint32_t p_close(uintptr_t user) {
    State *s = Of(user);
    if (!s)
        return 2;
    fprintf(stderr, "%s: close after %u polls\n", s->label, (unsigned)s->polls);
    free(s);
    return 0;
}

uint32_t p_bad_close(uintptr_t user) {
    free(Of(user));
    return 2;
}

uint32_t p_polls(uintptr_t user) { return Of(user)->polls; }
uint32_t p_events(uintptr_t user) { return Of(user)->events; }
uint32_t p_digest(uintptr_t user) { return Of(user)->digest; }

uint32_t h_sig(uintptr_t user, QP44StatusBlock *status, uint32_t event, uintptr_t *value) {
    State *s = Of(user);
    ++s->events;
    s->digest = s->digest * 31u + event * 7u + (uint32_t)*value + (uint32_t)status->instruction_count;
    return 0;
}

uint32_t r_sig(uintptr_t user, QP44StatusBlock *status, uint32_t event, uintptr_t *value) {
    State *s = Of(user);
    (void)status;
    ++s->events;
    if (event == QP44_EVENT_POLL)
        ++s->polls;
    if (event == QP44_EVENT_CHANNEL_IN || event == QP44_EVENT_CHANNEL_OUT) {
        const QP44ChannelRequest *r = (const QP44ChannelRequest *)*value;
        fprintf(stderr, "%s: event %u channel 0x%x buffer 0x%x count %u priority %u\n", s->label,
                (unsigned)event, (unsigned)r->channel, (unsigned)r->buffer, (unsigned)r->count,
                (unsigned)r->priority);
    } else {
        fprintf(stderr, "%s: event %u value 0x%x\n", s->label, (unsigned)event, (unsigned)(uint32_t)*value);
    }
    return 0;
}

uint32_t t_sig(uintptr_t user, QP44StatusBlock *status, uint32_t event, uintptr_t *value) {
    State *s = Of(user);
    (void)status;
    if (event != QP44_EVENT_POLL)
        return 0;
    if (++s->polls > s->number) {
        if (s->polls < s->number + 10)
            return 0;
        fprintf(stderr, "%s: exit at poll %u\n", s->label, (unsigned)s->polls);
        return QP44_RESULT_EXIT;
    }
    *value = 3;
    return QP44_RESULT_RAISE_LEVEL;
}

uint32_t s_sig(uintptr_t user, QP44StatusBlock *status, uint32_t event, uintptr_t *value) {
    (void)status, (void)value;
    if (event != QP44_EVENT_POLL)
        return 0;
    ++Of(user)->polls;
    return QP44_RESULT_C1_TICK;
}

uint32_t e_sig(uintptr_t user, QP44StatusBlock *status, uint32_t event, uintptr_t *value) {
    (void)status, (void)value;
    if (event != QP44_EVENT_POLL)
        return 0;
    ++Of(user)->polls;
    return QP44_RESULT_ERROR;
}

uint32_t k_sig(uintptr_t user, QP44StatusBlock *status, uint32_t event, uintptr_t *value) {
    State *s = Of(user);
    (void)status;
    if (event == QP44_EVENT_POLL)
        return ++s->polls == 1 ? QP44_RESULT_BIT(7) : 0;
    if (event != QP44_EVENT_OUTSTANDING)
        return 0;
    fprintf(stderr, "%s: outstanding 0x%x\n", s->label, (unsigned)(uint32_t)*value);
    return QP44_RESULT_BIT(7);
}

uint32_t a_sig(uintptr_t user, QP44StatusBlock *status, uint32_t event, uintptr_t *value) {
    State *s = Of(user);
    (void)status;
    switch (event) {
    case QP44_EVENT_PRODUCT_ID:
        *value = 0x12145678u;
        return QP44_RESULT_PRODUCT_ID;
    case QP44_EVENT_BOOT_ADDRESS:
        fprintf(stderr, "%s: boot address asked with 0x%x\n", s->label, (unsigned)(uint32_t)*value);
        *value = s->number;
        return QP44_RESULT_BOOT_ADDRESS;
    case QP44_EVENT_QUERY: {
        QP44Query *q = (QP44Query *)*value;
        *q->answer = 0x99u;
        return QP44_RESULT_QUERY_ANSWER;
    }
    default:
        return 0;
    }
}

uint32_t c_sig(uintptr_t user, QP44StatusBlock *status, uint32_t event, uintptr_t *value) {
    State *s = Of(user);
    (void)status;
    if (event == QP44_EVENT_CHANNEL_IN || event == QP44_EVENT_CHANNEL_OUT) {
        const QP44ChannelRequest *r = (const QP44ChannelRequest *)*value;
        fprintf(stderr, "%s: event %u channel 0x%x buffer 0x%x count %u\n", s->label, (unsigned)event,
                (unsigned)r->channel, (unsigned)r->buffer, (unsigned)r->count);
        s->channel = r->channel;
        s->done_at = s->polls + s->number;
        return 0;
    }
    if (event != QP44_EVENT_POLL && event != QP44_EVENT_IDLE)
        return 0;
    ++s->polls;
    if (s->done_at == 0 || s->polls < s->done_at)
        return 0;
    fprintf(stderr, "%s: done 0x%x\n", s->label, (unsigned)s->channel);
    s->done_at = 0;
    *value = (uintptr_t)&s->channel;
    return QP44_RESULT_DONE_IO;
}

uint32_t g_sig(uintptr_t user, QP44StatusBlock *status, uint32_t event, uintptr_t *value) {
    State *s = Of(user);
    uint32_t words[QP44_REGISTER_SLOTS];
    uint32_t one = 0, result;
    (void)status, (void)value;
    if (event != QP44_EVENT_POLL || ++s->polls != 1)
        return 0;
    memset(words, 0, sizeof words);
    result = s->registers(0, words, QP44_REGISTER_READ);
    fprintf(stderr, "%s: registers %u code %u iptr 0x%x wptr 0x%x\n", s->label, (unsigned)result,
            (unsigned)words[0], (unsigned)words[5], (unsigned)words[4]);
    result = s->registers(21, &one, QP44_REGISTER_READ);
    fprintf(stderr, "%s: tag 21 gives %u\n", s->label, (unsigned)result);
    return 0;
}

uint32_t d_mem(uintptr_t user, QP44StatusBlock *status, uint32_t address, void *buffer, uint32_t length,
               uint32_t kind) {
    State *s = Of(user);
    unsigned char *bytes = buffer;
    uint32_t i, word;
    (void)status;
    if (kind >= QP44_ACCESS_PRIVILEGED_READ) {
        ++s->counter;
        for (i = 0; i < length; ++i)
            bytes[i] = i < 4 ? (unsigned char)(s->counter >> (8 * i)) : 0;
        word = s->counter * 10;
        if (s->number != 0) {
            unsigned char out[4] = {(unsigned char)word, (unsigned char)(word >> 8),
                                    (unsigned char)(word >> 16), (unsigned char)(word >> 24)};
            s->memory(s->number, out, 4, QP44_ACCESS_PRIVILEGED_WRITE);
        }
    }
    fprintf(stderr, "%s: kind %u address 0x%x length %u\n", s->label, (unsigned)kind, (unsigned)address,
            (unsigned)length);
    return 0;
}

uint32_t i_mem(uintptr_t user, QP44StatusBlock *status, uint32_t address, void *buffer, uint32_t length,
               uint32_t kind) {
    (void)user, (void)status, (void)address, (void)length;
    if (kind >= QP44_ACCESS_PRIVILEGED_READ)
        memset(buffer, 0, length);
    return QP44_RESULT_INTERRUPT_REQUEST;
}
