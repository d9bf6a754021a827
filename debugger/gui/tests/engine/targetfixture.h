// The program scopes.dbg on the in-process test target of the execution tests, with the bare C2
// run-time system, at a point in print_a (called from helper, called from main).
#pragma once

#include "debugger/engine/awareness.h"
#include "debugger/engine/debugcontext.h"
#include "debugger/engine/spacetable.h"
#include "debugger/engine/tests/testfrontend.h"
#include "debugger/exec/tests/testtarget.h"
#include "debugger/symbols/program.h"
#include "debugger/values/task.h"
#include "osaware/rtos.h"
#include "support/base/searchpath.h"

inline TestTarget *LoadTestTarget(TestFrontEnd &frontEnd) {
    SetAwarenessPlugin({CreateRTOSIF, DeleteRTOSIF, ListRTOS});
    ClearSearchDirectories();
    AddSearchDirectoryPath(VALUES_FIXTURES);
    frontEnd.Ok("include " QP44_RUN_CFG);
    auto *target = new TestTarget;
    frontEnd.spaceTable->Add(target);
    frontEnd.spaceTable->context->SetSpace(target->spaceid);
    frontEnd.Ok("processor qp44c2\nmemory ram 0x80000000 0x10000 RAM\nprogram -new scopes.dbg\nruntime c2rtl");
    target->PokeWord(0x80001000, 0x80000029, 0);
    target->PokeWord(0x80001010, 0x80000011, 0);
    target->MoveTo({0x80000044, 0x80001000});
    return target;
}

inline void UnloadTestTarget(TestFrontEnd &frontEnd) {
    Tasks().DeleteAll();
    Programs().DeleteAll();
    frontEnd.spaceTable->DeleteAll();
}
