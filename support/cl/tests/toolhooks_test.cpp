#include "support/cl/toolhooks.h"

#include "support/cl/cl.h"

#include <gtest/gtest.h>

#include <string>

TEST(ToolHooks, ConsoleOutputGoesToTheErrorStream) {
    testing::internal::CaptureStderr();
    ConsoleOutputHook("text");
    ConsoleOutputHook("\n");
    ConsoleOutputHook(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "text\n");
}

TEST(ToolHooks, PartsOfTheLastError) {
    clinit(nullptr, nullptr, nullptr);
    claddcommand("failing_tool_command", [] { clraise("it failed"); }, "fails\n");
    ASSERT_EQ(clexecute("\nfailing_tool_command\n", nullptr), 0);
    const char *message = nullptr, *file = nullptr, *statement = nullptr, *detail = nullptr;
    int line = -1;
    cllasterror(&message, &file, &statement, &line, &detail);
    EXPECT_STREQ(message, "it failed");
    EXPECT_STREQ(statement, "failing_tool_command");
    EXPECT_NE(detail, nullptr);
    cllasterror(nullptr, nullptr, nullptr, nullptr, nullptr); // places may be left out

    ASSERT_EQ(clexecute("if (\n", nullptr), 0);
    cllasterror(&message, nullptr, &statement, nullptr, nullptr);
    EXPECT_STREQ(statement, "syntax");
    clremovecommand("failing_tool_command");
}
