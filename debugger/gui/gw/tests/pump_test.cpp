// The Gw message pump inside the windowed event dispatcher.
#include "debugger/gui/gw/pump.h"
#include "gwfixture.h"

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

using namespace wsys;
using namespace std::chrono_literals;

class Hooks : public MessageHooks {
  public:
    int FilterMessage(WindowMessage *m) override {
        log.push_back("filter " + std::to_string(m->type));
        return 0;
    }
    int PerformIdle(int count) override {
        log.push_back("idle " + std::to_string(count));
        return 1;
    }
    std::vector<std::string> log;
};

// Tells when the dispatcher has pumped what was queued and asks for the descriptor it sleeps on:
// input fed from then on must wake it. Input fed earlier would be pumped before the wait, and a
// wait with nothing more to come never ends.
class WatchedPump : public GwMessagePump {
  public:
    WaitHandle Handle() override {
        WaitHandle h = GwMessagePump::Handle();
        aboutToSleep = true;
        return h;
    }
    std::atomic<bool> aboutToSleep{false};
};

class Object : public EventObject {
  public:
    int GetHandles(WaitHandle *handles, int max) override {
        if (max < 1)
            return 0;
        handles[0] = event.Handle();
        return 1;
    }
    int IsReady() override { return 0; }
    int HandleEvent(WaitHandle) override { return ++handled; }
    Event event{EventReset::kAuto};
    int handled = 0;
};

TEST_F(GwTest, SyntheticInputWakesTheDispatcherAndTheFilterSeesEachMessageFirst) {
    Start();
    GwWindow *w = MakeWindow();
    driver->Pump(); // the first paint
    WatchedPump pump;
    Hooks hooks;
    GuiEventDispatcher dispatcher(pump, &hooks);
    Handle top = w->handle;
    std::thread typist([&] {
        while (!pump.aboutToSleep)
            std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(20ms);
        InputEvent e;
        e.type = InputEvent::kKeyDown;
        e.key = 'A';
        e.text = "a";
        e.surface = 1;
        backend->Feed(e);
    });
    // Nothing is registered: the dispatcher waits for the input instead of returning.
    EXPECT_EQ(dispatcher.Wait(-1), 0);
    typist.join();
    EXPECT_EQ(hooks.log, (std::vector<std::string>{"filter " + std::to_string(kMsgKeyDown),
                                                   "filter " + std::to_string(kMsgChar), "idle -1"}));
    (void)top;
    // An eventfd object registered beside the pump is still served.
    Object object;
    dispatcher.AddEventObject(&object);
    object.event.Set();
    EXPECT_EQ(dispatcher.Wait(-1), 1);
    EXPECT_EQ(object.handled, 1);
    dispatcher.RemoveEventObject(&object);
    // A time-out with nothing to do answers 0.
    EXPECT_EQ(dispatcher.Wait(0), 0);
}

} // namespace

namespace {

void Throws(int, int, std::intptr_t) { throw std::runtime_error("the command failed"); }

const GwMenuDesc kThrowingEntries[] = {
    {10001, "Fail", 'F', kGwMenuPush, Throws, 0, "Fails"},
    {0, nullptr, 0, 0, nullptr, 0, nullptr},
};
const GwMenuBarDesc kThrowingBar[] = {
    {"File", 'F', kThrowingEntries, "File things"},
    {nullptr, 0, nullptr, nullptr},
};

// A menu entry whose handler ends with an exception: the pump reports it in the error box and the
// window and the pump go on.
TEST_F(GwTest, AHandlerThatThrowsIsReportedAndTheDebuggerGoesOn) {
    Start();
    GwWindow *w = MakeWindow(550, 450, kThrowingBar);
    GwMessagePump pump;
    auto pumpAll = [&] {
        while (pump.IsMessagePending())
            pump.TranslateAndDispatch(pump.TakeMessage());
    };
    pumpAll();
    backend->ClearModals();
    for (int round = 0; round < 2; ++round) {
        driver->AnswerNext(kIdOk);
        PostMessage(w->handle, kMsgCommand, 10001, 0);
        pumpAll();
    }
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Error Message: ERROR in the command failed",
                                                   "Error Message: ERROR in the command failed"}));
    EXPECT_TRUE(IsWindow(w->handle));
}

} // namespace
