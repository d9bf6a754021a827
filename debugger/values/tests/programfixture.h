// The fixture of the tests over a program: a C2 core dump made with the toolset's start-up
// procedures, with scopes.dbg loaded (main with nested scopes, helper, print_a and Stack::push).
#pragma once

#include <gtest/gtest.h>

#include "debugger/engine/addressspace.h"
#include "debugger/engine/spacetable.h"
#include "debugger/engine/tests/testfrontend.h"
#include "debugger/symbols/program.h"
#include "debugger/symbols/symbols.h"
#include "debugger/values/task.h"
#include "support/base/searchpath.h"

class ProgramFixture : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        InstallSymbols();
        InstallValues();
    }
    void SetUp() override {
        ClearSearchDirectories();
        AddSearchDirectoryPath(VALUES_FIXTURES);
        frontEnd.Ok("include " QP44_RUN_CFG);
        frontEnd.Ok("core\nprocessor qp44c2\nmemory ram 0x80000000 0x10000 RAM\nprogram -new scopes.dbg");
        space = frontEnd.spaceTable->Find(0);
    }
    void TearDown() override {
        Tasks().DeleteAll();
        Programs().DeleteAll();
    }

    TestFrontEnd frontEnd;
    AddressSpace *space = nullptr;
};
