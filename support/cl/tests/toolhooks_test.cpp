/*
 * Checks the console callbacks and the error query by their visible effects. The output hooks run
 * under gtest's stream capture, so the tests see the exact bytes written. The input hook reads a
 * temporary file put in place of stdin, and the error test makes the interpreter fail twice and
 * reads back the parts.
 */
#include "support/cl/toolhooks.h"

#include "support/cl/cl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

TEST(ToolHooks, ConsoleOutputGoesToTheErrorStream) {
    testing::internal::CaptureStderr();
    ConsoleOutputHook("text");
    ConsoleOutputHook("\n");
    // A null text must add nothing to the captured stream.
    ConsoleOutputHook(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "text\n");
}

TEST(ToolHooks, StandardOutputHookWritesToTheOutputStream) {
    testing::internal::CaptureStdout();
    ConsoleStandardOutputHook("one");
    ConsoleStandardOutputHook("\n");
    ConsoleStandardOutputHook(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "one\n");
}

TEST(ToolHooks, MoreInputReadsLinesOfAtMost511Characters) {
    // The process id keeps test processes running at the same time from sharing one file.
    std::string path = testing::TempDir() + "toolhooks-input-" + std::to_string(getpid());
    std::string longLine(600, 'x');
    {
        std::FILE *file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs(("first\n" + longLine + "\nlast").c_str(), file);
        std::fclose(file);
    }
    // The hook reads the global stdin, so the stream itself is reopened on the file.
    ASSERT_NE(std::freopen(path.c_str(), "r", stdin), nullptr);
    std::vector<std::string> lines;
    const char *text = nullptr;
    while (ConsoleMoreInput(&text))
        lines.emplace_back(text);
    // The 600 x's come as 511 and then 89 with the newline; the final text has none because the
    // file ends there.
    EXPECT_EQ(lines, (std::vector<std::string>{"first\n", std::string(511, 'x'), std::string(89, 'x') + "\n",
                                               "last"}));
    EXPECT_EQ(ConsoleMoreInput(&text), 0);
    std::remove(path.c_str());
}

TEST(ToolHooks, PartsOfTheLastError) {
    clinit(nullptr, nullptr, nullptr);
    claddcommand(
        "failing_tool_command", [] { clraise("it failed"); }, "fails\n");
    ASSERT_EQ(clexecute("\nfailing_tool_command\n", nullptr), 0);
    const char *message = nullptr, *file = nullptr, *statement = nullptr, *detail = nullptr;
    int line = -1;
    cllasterror(&message, &file, &statement, &line, &detail);
    EXPECT_STREQ(message, "it failed");
    EXPECT_STREQ(statement, "failing_tool_command");
    EXPECT_NE(detail, nullptr);
    cllasterror(nullptr, nullptr, nullptr, nullptr, nullptr); // places may be left out

    // The unfinished condition fails as syntax, so no command name is reported.
    ASSERT_EQ(clexecute("if (\n", nullptr), 0);
    cllasterror(&message, nullptr, &statement, nullptr, nullptr);
    EXPECT_STREQ(statement, "syntax");
    clremovecommand("failing_tool_command");
}
