// A simulator of its own per test, with its messages and trace captured and its exit turned into
// an exception, in an environment without any simulator settings.
#pragma once

#include "simulator/simulator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

extern char **environ;

// The source tree's root: QP44_TEST_SRC where the test runner sets it, else the tree this test
// program was built from, so that a test run directly (with a filter) finds its programs too.
inline std::string TestSourceRoot() {
    const char *root = std::getenv("QP44_TEST_SRC");
    return root && *root ? root : QP44_SOURCE_ROOT;
}

// Removes every RSIM_ setting, childof and CELLPROC from the process environment.
inline void ClearSimulatorEnvironment() {
    std::vector<std::string> names;
    for (char **e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        if (name.rfind("RSIM_", 0) == 0 || name == "childof" || name == "CELLPROC")
            names.push_back(name);
    }
    for (const std::string &n : names)
        unsetenv(n.c_str());
}

// A stream whose text can be read back.
class CapturedStream {
  public:
    CapturedStream() { stream = open_memstream(&buffer_, &length_); }
    ~CapturedStream() {
        if (stream)
            std::fclose(stream);
        std::free(buffer_);
    }
    std::string Text() {
        std::fflush(stream);
        return std::string(buffer_, length_);
    }
    // Forgets what was written so far.
    void Clear() {
        std::fflush(stream);
        std::rewind(stream);
        std::fflush(stream);
        length_ = 0;
    }
    std::FILE *stream = nullptr;

  private:
    char *buffer_ = nullptr;
    std::size_t length_ = 0;
};

// A simulator of a test: its messages and trace go to the streams, its exit throws SimulatorExit.
inline void CaptureSimulator(Simulator &sim, CapturedStream &err, CapturedStream &trace) {
    sim.errorStream = err.stream;
    sim.traceStream = trace.stream;
    sim.exitFunction = [](int status) { throw SimulatorExit{status}; };
}

// Translates the words (the program name first) as the simulator's command line.
inline void TranslateCommandLine(Simulator &sim, std::vector<std::string> words) {
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    sim.ArgsToSettings(static_cast<int>(argv.size()), argv.data());
}

class SimTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ClearSimulatorEnvironment();
        sim.errorStream = err.stream;
        sim.traceStream = trace.stream;
        sim.exitFunction = [](int status) { throw SimulatorExit{status}; };
    }
    void TearDown() override {
        ClearSimulatorEnvironment();
    }

    // Runs the words as a command line (the program name is added) and returns the exit status,
    // or -1 when the translation returned.
    int Args(std::vector<std::string> words) {
        words.insert(words.begin(), "qp44sim");
        std::vector<char *> argv;
        for (std::string &w : words)
            argv.push_back(w.data());
        try {
            sim.ArgsToSettings(static_cast<int>(argv.size()), argv.data());
        } catch (const SimulatorExit &e) {
            return e.status;
        }
        return -1;
    }

    // Runs a callable and returns the exit status, or -1 when it returned.
    template <class F> int ExitStatus(F &&f) {
        try {
            f();
        } catch (const SimulatorExit &e) {
            return e.status;
        }
        return -1;
    }

    // The default memory map of a C2 core, with the settings' defaults.
    void DefaultMap(bool bootFileGiven = false) {
        sim.ReadSettings();
        sim.SetProcessorType(3);
        sim.memoryConfig.bootFileGiven = bootFileGiven;
        sim.BuildDefaultMemoryMap();
        sim.ClearControllerRegisters();
    }

    CapturedStream err;
    CapturedStream trace;
    Simulator sim;
};

// A file in a fresh temporary directory, removed with it.
class TempDir {
  public:
    TempDir() {
        char pattern[] = "/tmp/qp44sim-test.XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string Write(const std::string &name, const std::string &bytes) const {
        std::string file = path + "/" + name;
        std::FILE *f = std::fopen(file.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return file;
    }
    std::string path;
};

// Runs the configuration scripts in a directory of their own, without the start-up files.
class ConfigDirTest : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.path);
        dir.Write("qp44sim.cfg", "## standard\n");
        setenv("RSIM_LNOSTD", "1", 1);
    }
    void TearDown() override {
        std::filesystem::current_path(previous);
        SimTest::TearDown();
    }
    // The exit status of reading the settings and running the scripts (-1: they returned).
    int Run() {
        return ExitStatus([&] {
            sim.ReadSettings();
            sim.RunConfigurationScripts();
        });
    }
    TempDir dir;
    std::filesystem::path previous;
};
