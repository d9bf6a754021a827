// Keys typed at once in the code window, faster than the debugger reads them: Restart from the
// Command menu, its question answered by Enter, then the console opened from the Windows menu and a
// line typed into it. The keys that come in while the restart runs, or while the console opens, are
// not the running command's to take: they wait for its end and then go, in order, to the windows
// they were typed for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/windows/commandlayout.h"
#include "debugger/windows/tests/code/codefixture.h"
#include "support/cl/cl.h"

namespace {

using namespace wsys;

class TypedAheadTest : public ServedCodeTest {
  protected:
    struct Typed {
        int key, modifiers;
        std::string text;
    };
    // Keys typed before the program reads any of them: the X server sends each to the surface that
    // holds the X focus as it is typed.
    void TypeAtOnce(Handle top, const std::vector<Typed> &keys) {
        const SurfaceId surface = backend->Focused();
        ASSERT_EQ(surface, SurfaceOf(top));
        for (const Typed &k : keys)
            for (auto type : {InputEvent::kKeyDown, InputEvent::kKeyUp}) {
                InputEvent e;
                e.type = type;
                e.surface = surface;
                e.key = k.key;
                e.modifiers = k.modifiers;
                e.text = type == InputEvent::kKeyDown ? k.text : std::string();
                backend->Feed(e);
            }
    }
    SurfaceId SurfaceOf(Handle top) {
        driver->XFocus(top);
        return backend->Focused();
    }
    static std::vector<Typed> Line(const std::string &line) {
        std::vector<Typed> keys;
        for (char c : line) {
            const bool upper = c >= 'A' && c <= 'Z';
            const int key = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
            keys.push_back({key, upper ? kModShift : 0, std::string(1, c)});
        }
        keys.push_back({kKeyEnter, 0, "\r"});
        return keys;
    }
    static CommandWindowUI &ConsoleUI() {
        return *static_cast<CommandWindowUI *>(cmdManager.commandWindow->layout.keep.get());
    }
};

TEST_F(TypedAheadTest, ALineTypedIntoTheConsoleOpenedAfterARestartRunsThere) {
    LaunchServed();
    backend->TellFocus(true);
    const Handle code = window->window->handle;
    SetActiveWindow(code);
    SurfaceOf(code);
    Pass();
    std::vector<Typed> keys = {{'C', kModAlt, ""}, {'R', 0, "r"}, {kKeyEnter, 0, "\r"}, {'W', kModAlt, ""}, {'N', 0, "n"}};
    for (const Typed &k : Line("write typedahead"))
        keys.push_back(k);
    const int beepsBefore = backend->Beeps();
    // The question's own loop serves the keys typed for it.
    backend->QueueAnswer({0, [] {}});
    // The windows are served at every chance a command gives (the restart's, the console's as it
    // opens), as on a machine too busy to read the keys between them.
    static GUIDebugger *served;
    served = frontEnd;
    clsetservicehook([] {
        served->ServeWhileRunning();
        clrequestservice();
    });
    const std::vector<std::string> texts = Submitted([&] {
        TypeAtOnce(code, keys);
        clrequestservice();
        Pass();
        Pass();
    });
    clsetservicehook(nullptr);
    EXPECT_TRUE(Sent(texts, "restart")) << ::testing::PrintToString(texts);
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"Restart target: Restart the target ?"});
    EXPECT_EQ(GetActiveWindow(), cmdManager.commandWindow->window->handle);
    EXPECT_EQ(GetFocus(), ConsoleUI().entry->handle);
    const std::string text = ConsoleText();
    EXPECT_NE(text.find("> write typedahead\ntypedahead"), std::string::npos) << text;
    EXPECT_EQ(GetText(ConsoleUI().entry->handle), "");
    EXPECT_EQ(backend->Beeps(), beepsBefore);
}

} // namespace
