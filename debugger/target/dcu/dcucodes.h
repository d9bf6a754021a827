// What the debug-unit managers and the JTAG kernel share: result codes, match kinds and the kinds
// of a comparator set-up.
#pragma once

// Result codes of SetupCompare, the trace operations and some others.
enum DcuResult : int {
    DCU_ERR_RESOURCE = -999,        // no free unit resource of the kind needed, or it is in use
    DCU_ERR_RANGE_AND_COUNT = -995, // a count above 1 with a range or an inverted range
    DCU_ERR_COUNT_LIMIT = -994,     // a count above the unit's limit
    DCU_NO_EVENT = -992,            // no event / done without an event id
    DCU_ERR_TRIGGER_OUT = -991,     // a trigger-out type other than the one in use
    DCU_ERR_ENABLE_EVENT = -990,    // enableId names no event the unit can enable
    DCU_ERR_DISABLE_EVENT = -989,   // disableId likewise
    DCU_ERR_NO_TRACE_BUFFER = -988, // a trace action before the trace buffer is set up
};

// What FindEventMatch and FindTraceEventMatch report.
enum DcuMatchKind : int {
    kMatchNone = 0,
    kMatchCodeBreakpoint = 1,
    kMatchWatchpoint = 2,
    kMatchTriggerIn = 3,
    kMatchTraceBufferFull = 4,
};

enum CompareType : int {
    kCompareCode = 0,
    kCompareReadWatch = 1,
    kCompareWriteWatch = 2,
    kCompareAccessWatch = 3,
    kCompareDataValueWatch = 4,
    kCompareTriggerIn = 5,
};

enum ActionType : int {
    kActionStop = 2,
    kActionTraceStart = 64,
    kActionTraceStop = 128,
};

enum TriggerOutType : int {
    kTriggerOutNone = 0,
    kTriggerOutPulse = 1,
    kTriggerOutLevel = 2,
};
