// A Gw application on the headless backend, with a framed panel subwindow for the tests.
#pragma once

#include "debugger/gui/gw/gw.h"
#include "platform/window/driver.h"
#include "support/base/trace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

// The least subwindow: a frame, parsing the base ArgTypes with the class's message.
class Panel : public GwSubwindow {
  public:
    explicit Panel(int id) : GwSubwindow(id) {}
    // The arguments are read before the base Create runs, so the caption and attachments are
    // already set by then. The default format supplies the text that tests compare against when an
    // ArgType is reported.
    void Create(GwWindow *window, int width, int height, GwArgs args,
                const char *format = "GwListSubwindow::Create - unrecognised ArgType %d") {
        GwArgReader reader(args, format);
        // An ArgType of 0 ends the loop. A value that is not taken stays in the list and is read
        // as the next ArgType.
        while (int argType = reader.Next())
            TakeBaseArgType(argType, reader);
        GwSubwindow::Create(window, width, height, 1, 1);
        window->AddChild(this);
    }
    // The pointer and count refer to the caller's braced list, which lives until this call
    // returns.
    void Create(GwWindow *window, int width, int height, GwArgList args) {
        Create(window, width, height, GwArgs(args.begin(), args.size()));
    }
};

// A test calls Start before MakeWindow or BoxTexts, because both depend on what Start sets up.
class GwTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep tests that run at the same time out of each other's
        // settings.
        configDir = std::filesystem::temp_directory_path() /
                    ("gwtest-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // WriteIni needs this inner directory, since opening a stream for writing does not create
        // one.
        std::filesystem::create_directories(configDir / "qp44");
        ::setenv("XDG_CONFIG_HOME", configDir.c_str(), 1);
        ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
        // The sink captures this fixture, so TearDown has to remove it before the fixture is
        // destroyed.
        GwSetDebugSink([this](std::string_view text) { debug.emplace_back(text); });
    }
    void TearDown() override {
        // The backend is null if the test never called Start. It is read before Shutdown because
        // the application owns it.
        if (backend && !expectUnexpectedBoxes) {
            std::string boxes;
            for (const auto &modal : backend->Modals())
                if (!modal.expected)
                    boxes += "\n  " + modal.info.kind + " \"" + modal.info.title + "\": " + modal.info.text;
            EXPECT_EQ(backend->UnexpectedModals(), 0) << "a box nobody expected:" << boxes;
        }
        // The application and the trace flags are globals, so what one test changed is put back
        // here for the next.
        gwApplication.Shutdown();
        gwApplication.resourceLibraryFile = "qp44res.so";
        GwSetDebugSink(nullptr);
        traceFlags = 0;
        std::filesystem::remove_all(configDir);
    }
    // Starts the application as the front end does.
    void Start(std::vector<std::string> arguments = {"qp44run"}) {
        // The raw pointer is taken before ownership moves to the application; afterwards b is
        // empty.
        auto b = std::make_unique<wsys::HeadlessBackend>();
        backend = b.get();
        gwApplication.UseBackend(std::move(b));
        // The pointers lead into the strings of the by-value parameter, so they are good only
        // until Start returns.
        std::vector<char *> argv;
        for (auto &a : arguments)
            argv.push_back(a.data());
        int argc = static_cast<int>(argv.size());
        gwApplication.Initialise("qp44run", &argc, argv.data());
        driver = std::make_unique<wsys::Driver>(*backend);
    }
    // The temporary stream closes at the end of the statement, so the text is on disk when this
    // returns. An earlier file is replaced.
    void WriteIni(const std::string &text) { std::ofstream(configDir / "qp44" / "qp44run.ini") << text; }
    GwWindow *MakeWindow(int width = 550, int height = 450, const GwMenuBarDesc *menu = nullptr, int x = -1,
                         int y = -1, GwCloseCallback close = nullptr) {
        descs.push_back({gwWindowManager.NextId(), "Test", width, height, x, y, menu, close, 1});
        // CreateWindows gets a list ended by an entry with id 0.
        GwWindowDesc list[2] = {descs.back(), {0, nullptr, 0, 0, 0, 0, nullptr, nullptr, 0}};
        // The count before creation is the index of the new window: with two windows open, the new
        // one is At(2).
        int before = gwWindowManager.windowList.count;
        gwApplication.CreateWindows(list);
        return static_cast<GwWindow *>(gwWindowManager.windowList.At(before));
    }
    // The texts of the boxes shown so far.
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (auto &m : backend->Modals())
            texts.push_back(m.info.title + ": " + m.info.text);
        return texts;
    }

    std::filesystem::path configDir;
    // Not owned; it points at the backend handed to the application in Start.
    wsys::HeadlessBackend *backend = nullptr;
    std::unique_ptr<wsys::Driver> driver;
    std::vector<std::string> debug;
    std::vector<GwWindowDesc> descs;
    // Set by a test that means to leave unexpected boxes behind; TearDown then skips its check.
    bool expectUnexpectedBoxes = false;
};
