// The windowed debugger as qp44run starts it: the entry's real start-up (options, GUIDebugger,
// qp44run.cfg, the start-up script, Startup) on the headless backend, with passes of the main
// loop's dispatcher, a fresh working directory, an empty home directory and the routines the windows
// library provides, in their plain form. A test that hangs is ended by an alarm.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "debugger/engine/startup.h"
#include "debugger/exec/exec.h"
#include "debugger/gui/cmdmanager.h"
#include "debugger/gui/guidebugger.h"
#include "debugger/gui/optionmenus.h"
#include "debugger/gui/targetwindow.h"
#include "debugger/gui/tests/framework_fixture.h"
#include "debugger/symbols/symbols.h"
#include "debugger/target/targetspace.h"
#include "platform/window/driver.h"
#include "support/base/stringops.h"
#include "support/cl/cl.h"

namespace startup_routines {

inline void Quit() {
    cmdManager.Submit(0, "quit");
    gwApplication.Terminate(0);
}
inline void AddSearchDirectory(const char *directory) {
    CommandOutput output;
    cmdManager.Request(0, "searchpath", output, 0);
    for (const std::string &line : output.lines)
        if (line == directory)
            return;
    cmdManager.Submit(0, "searchpath " + QuoteCommandWord(directory));
}
inline int GetContextSpace() { return ReadContextSpaceId(); }
inline void SetContextSpace(int id) {
    if (id != -1)
        cmdManager.Submit(0, "context -s " + std::to_string(id));
}
inline std::optional<std::string> ModuleInfoQuery(const char *name, int programId, int) {
    CommandOutput output;
    if (!cmdManager.Request(0, "modules " + std::to_string(programId) + " " + QuoteCommandWord(name), output, 0))
        return std::nullopt;
    std::string joined;
    for (const std::string &line : output.lines)
        joined += line + "\n";
    return joined;
}

inline void Install() {
    Routines().quitDebugger = Quit;
    Routines().addSearchDirectory = AddSearchDirectory;
    Routines().getContextSpace = GetContextSpace;
    Routines().setContextSpace = SetContextSpace;
    Routines().moduleInfoQuery = ModuleInfoQuery;
}

} // namespace startup_routines

// An element of the test layout: texts kept in memory, so that a test reads what the command window
// wrote where.
class TextElement : public CommandElement {
  public:
    // The title element writes the window's title too, as the real layout does.
    explicit TextElement(bool appends, GwWindow *titled = nullptr) : appends_(appends), titled_(titled) {}
    void SetText(const char *text, int mode) override {
        modes.push_back(mode);
        if (appends_)
            this->text += text ? text : "";
        else
            this->text = text ? text : "";
        if (titled_)
            titled_->SetTitle(this->text.c_str());
    }
    void Clear() override { text.clear(); }
    void AddItem(const char *item) override { items.emplace_back(item ? item : ""); }
    std::optional<std::string> GetItem(int index) override {
        if (index < 0 || index >= static_cast<int>(items.size()))
            return std::nullopt;
        return items[static_cast<std::size_t>(index)];
    }
    std::optional<std::string> GetText() override { return text; }
    void ScrollTo(int index) override { scrolledTo = index; }

    std::string text;
    std::vector<std::string> items;
    std::vector<int> modes;
    int scrolledTo = -2;

  private:
    bool appends_;
    GwWindow *titled_;
};

// The command window's layout in tests: the six elements in memory and the three option menus, real
// ones, in a form of the window.
struct TestLayout {
    static inline std::vector<std::unique_ptr<TextElement>> elements;
    static inline CommandWindowHandlers *handlers = nullptr;

    static TextElement &Element(int n) { return *elements.at(static_cast<std::size_t>(n - 1)); }
    static void SpacePicked(void *, const char *text) { handlers->SpaceSelected(text); }
    static void ProgramPicked(void *, const char *text) { handlers->ProgramSelected(text); }
    static void TaskPicked(void *, const char *text) { handlers->TaskSelected(text); }

    // Given no window, the layout makes it, as the windows library's does.
    static int Build(GwWindow *window, const WindowOptions &, CommandWindowHandlers &made, CommandLayout &layout) {
        handlers = &made;
        if (!window) {
            static GwWindowDesc desc[2] = {{0, "Command Console", 480, 560, -1, -1, nullptr, nullptr, 0},
                                           {0, nullptr, 0, 0, 0, 0, nullptr, nullptr, 0}};
            desc[0].id = gwWindowManager.NextId();
            desc[0].closeCallback = [](int, int, int) { handlers->CloseWindow(); };
            int before = gwWindowManager.windowList.count;
            gwApplication.CreateWindows(desc);
            window = static_cast<GwWindow *>(gwWindowManager.windowList.At(before));
            layout.window = window;
        }
        elements.clear();
        for (int n = kElementMessage; n <= kElementOutput; ++n) {
            elements.push_back(std::make_unique<TextElement>(n == kElementOutput, n == kElementTitle ? window : nullptr));
            layout.elements[n] = elements.back().get();
        }
        auto *form = new GwForm(gwWindowManager.NextId());
        form->Create(&made, window, 1, 480, 42, {26, "Context", 13, kGwAttachNone, 0});
        window->AddChild(form);
        layout.spaceMenu = new SpaceOptMenu(form, gwWindowManager.NextId(), 51, 5, 0, 0, SpacePicked);
        layout.programMenu = new ProgramOptMenu(form, gwWindowManager.NextId(), 51, 165, 0, 0, ProgramPicked);
        layout.taskMenu = new TaskOptMenu(form, gwWindowManager.NextId(), 51, 310, 0, 0, TaskPicked);
        return 1;
    }
};

class StartupTest : public GwTest {
  protected:
    static void SetUpTestSuite() {
        InstallSymbols();
        InstallExec();
        InstallTarget();
    }
    void SetUp() override {
        GwTest::SetUp();
        alarm(120);
        home = FrameworkTest::TestHome();
        work = configDir / "work";
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(work);
        previousDirectory = std::filesystem::current_path();
        std::filesystem::current_path(work);
        globalsBefore = GlobalNames();
        SetGuiFrontEndFactory(CreateGUIDebugger);
        SetWindowsInstaller([] {
            startup_routines::Install();
            SetCommandLayoutHook(TestLayout::Build);
        });
    }
    void TearDown() override {
        if (theDebugger) {
            ShutdownSpaces();
            delete theDebugger;
        }
        StopManagers();
        cmdManager.commandWindow = nullptr;
        cmdManager.windows.Clear();
        cmdManager.defaults.Reset();
        cmdManager.defaults.kind = kKindCommand;
        cmdManager.defaults.kindName = "command";
        cmdManager.eventsSuppressed = 1;
        cmdManager.defaultsIncluded = 0;
        Routines() = WindowRoutines{};
        SetWindowsInstaller(nullptr);
        SetCommandLayoutHook(nullptr);
        TestLayout::elements.clear();
        TestLayout::handlers = nullptr;
        RemoveGlobalsMadeSince(globalsBefore);
        TargetDefinitions().clear();
        std::filesystem::current_path(previousDirectory);
        std::filesystem::remove_all(home);
        alarm(0);
        GwTest::TearDown();
        driver.reset();
        backend = nullptr;
        frontEnd = nullptr;
    }

    // The command language's global variables and the target definitions outlive the debugger in
    // this process: those a test's scripts and sessions made (space_N, wnd_N, prog_N, targets) are
    // removed at its end, so that the next test meets them as a fresh qp44run does.
    static std::set<std::string> GlobalNames() {
        std::set<std::string> names;
        clstartscope(nullptr);
        while (CLVariable *variable = clnextvariable())
            if (!variable->anonymous)
                names.insert(variable->name);
        return names;
    }
    static void RemoveGlobalsMadeSince(const std::set<std::string> &before) {
        for (const std::string &name : GlobalNames())
            if (!before.contains(name))
                if (CLVariable *variable = cllookup(clglobalscope(), name.c_str()))
                    clremovefromtable(variable);
    }

    // `qp44run -gui` started with the arguments as far as the main
    // loop, then one pass of it.
    // A test may give its own headless backend.
    void Launch(std::vector<std::string> arguments, std::unique_ptr<wsys::HeadlessBackend> made = nullptr) {
        if (!made)
            made = std::make_unique<wsys::HeadlessBackend>();
        backend = made.get();
        gwApplication.UseBackend(std::move(made));
        arguments.insert(arguments.begin(), {"qp44run", "-gui"});
        std::vector<char *> argv;
        for (std::string &argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        DebuggerStartup(static_cast<int>(arguments.size()), argv.data());
        driver = std::make_unique<wsys::Driver>(*backend);
        frontEnd = dynamic_cast<GUIDebugger *>(theDebugger);
        ASSERT_NE(frontEnd, nullptr);
        Pass();
    }
    // Passes of the main loop's dispatcher until nothing more is waiting; an error an event raises
    // is reported as the main loop reports it.
    void Pass() {
        for (int i = 0; i < 100 && DispatchEvents(0) != 0; ++i) {
        }
        driver->Pump();
    }

    // A script in the working directory.
    std::filesystem::path Script(const std::string &name, const std::string &text) {
        std::ofstream(work / name) << text;
        return work / name;
    }

    // The shown top-level windows' titles.
    std::vector<std::string> ShownTitles() {
        std::vector<std::string> titles;
        GwListIterator it(gwWindowManager.windowList);
        while (GwObject *object = it.Next()) {
            auto *window = static_cast<GwWindow *>(object);
            if (window->handle && wsys::IsVisible(window->handle))
                titles.push_back(wsys::GetText(window->handle));
        }
        return titles;
    }

    // The command window, its output pane and its title.
    CommandWindow *Command() { return static_cast<CommandWindow *>(cmdManager.commandWindow); }
    std::string Output() { return TestLayout::Element(kElementOutput).text; }
    std::string Title() { return TestLayout::Element(kElementTitle).text; }

    // The texts of the boxes shown since the last call, which expected them.
    std::vector<std::string> TakeBoxes() {
        std::vector<std::string> texts = BoxTexts();
        backend->ClearModals();
        return texts;
    }
    // The items of the open list dialog.
    std::vector<std::string> ListTextsOfDialog() {
        std::vector<std::string> texts;
        wsys::Handle list = driver->DialogControl(15001);
        for (int i = 0; i < wsys::ListCount(list); ++i) {
            std::string text;
            wsys::ListItemText(list, i, text);
            texts.push_back(text);
        }
        return texts;
    }

    TargetWindow *Target() {
        return static_cast<TargetManager *>(Managers()->Get(kKindTarget))->window;
    }

    std::filesystem::path home, work, previousDirectory;
    std::set<std::string> globalsBefore;
    GUIDebugger *frontEnd = nullptr;
};
