// What a stand-in plug-in answers and what it saw; a test reaches it through StubState().
#pragma once

#include <map>
#include <string>
#include <vector>

struct StubState {
    int rootResult = 2; // CheckRootVariable
    int envResult = 0;  // CheckEnvVariable
    std::string envName = "QP44_STUB_PROTECTED";
    int commandResult = 0;          // CheckCommand
    int dependencies = 1;           // dependency files given per element
    std::vector<std::string> calls; // "entry point: working directory"
    // Fixed answers by the element's file name; an element named here gets exactly these texts.
    struct Answer {
        std::string target; // none when empty
        std::vector<std::string> dependencies;
        std::vector<std::string> texts; // the command-line texts of its one tool
    };
    std::map<std::string, Answer> answers;
};

extern "C" StubState *StubStateOf();
