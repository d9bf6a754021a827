// A front end for engine tests: it records what the engine writes and notifies, and runs command
// text through captured execution.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "debugger/engine/debugger.h"
#include "support/base/exceptions.h"

class TestFrontEnd : public Debugger {
  public:
    TestFrontEnd() { dispatcher = std::make_unique<ConsoleDispatcher>(); }

    void Write(std::string_view text) override { written.append(text); }
    void Notify(std::string_view text) override {
        notified.append(text);
        Debugger::Notify(text);
    }
    int InputFn(const char **) override { return 0; }
    void ErrorFn(int, int, int) override {}
    void Startup(const char *) override {}

    // Runs the text captured; failed is set when it raised, and error then holds LastErrorText.
    CommandOutput Run(const std::string &text) {
        CommandOutput output;
        failed = GuardedRegion([&] { ExecuteCapture(text, output); }) != 0;
        error = failed ? LastErrorText() : std::string();
        return output;
    }
    // The captured lines of a command that must succeed, each followed by "\n".
    std::string Lines(const std::string &text) {
        CommandOutput output = Run(text);
        std::string joined;
        for (const std::string &line : output.lines)
            joined += line + "\n";
        return joined;
    }

    // The output of a command that must succeed.
    std::string Ok(const std::string &text) {
        std::string out = Lines(text + "\n");
        EXPECT_FALSE(failed) << text << ": " << error;
        return out;
    }
    // The first line of the error report of a command that must fail.
    std::string Fails(const std::string &text) {
        Run(text + "\n");
        EXPECT_TRUE(failed) << text;
        return error.substr(0, error.find('\n'));
    }
    // The result ($) of a command that must succeed.
    int Result(const std::string &text) {
        CommandOutput out = Run(text + "\n");
        EXPECT_FALSE(failed) << text << ": " << error;
        return out.result;
    }

    std::string written;
    std::string notified;
    bool failed = false;
    std::string error;
};
