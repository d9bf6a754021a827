// What a stand-in plug-in answers and what it saw; a test reaches it through StubState().
#pragma once

#include <string>
#include <vector>

struct StubState {
    int rootResult = 2; // CheckRootVariable
    int envResult = 0;  // CheckEnvVariable
    std::string envName = "QP44_STUB_PROTECTED";
    int commandResult = 0;          // CheckCommand
    int dependencies = 1;           // dependency files given per element
    std::vector<std::string> calls; // "entry point: working directory"
};

extern "C" StubState *StubStateOf();
