// elementsdemo [--headless] [--dump]: the test kind of the element tests on a real window system,
// after SetSensitive (0) on its push button with a mirror menu item and SetToggle (1) on its toggle
// item, for the X11 checks of debugger/windows/tests/x11/. It prints "ready" once the window is
// painted and runs until the window is closed; --dump prints the headless display list instead.
#include <cstdio>
#include <memory>
#include <string>

#include "debugger/gui/gw/gw.h"
#include "debugger/gui/gw/pump.h"
#include "debugger/windows/tests/testkind.h"
#include "platform/window/headless.h"

int main(int argc, char **argv) {
    bool headless = false, dump = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--headless")
            headless = true;
        else if (a == "--dump")
            dump = true;
        else {
            std::fprintf(stderr, "usage: elementsdemo [--headless] [--dump]\n");
            return 2;
        }
    }
    if (headless)
        gwApplication.UseBackend(std::make_unique<wsys::HeadlessBackend>());
    else
        gwApplication.UseBackend(wsys::MakeX11Backend("", "elementsdemo"));
    gwApplication.Initialise("qp44run", &argc, argv);
    if (gwApplication.terminateRequested) {
        gwApplication.Shutdown();
        return 1;
    }
    auto ui = std::make_unique<TestKindUI>();
    WindowOptions settings;
    settings.x = 40;
    settings.y = 40;
    if (!ui->BuildLayout(settings)) {
        std::fprintf(stderr, "elementsdemo: no window\n");
        gwApplication.Shutdown();
        return 1;
    }
    ui->edit->SetText("abc");
    const char *rows[] = {"item 0", "item 1", "item 2"};
    ui->list->SetItems(rows, 3);
    const char *lines[] = {"int x;\n", "x = 1;\n"};
    ui->source->SetLines(lines, 2);
    ui->pane->AppendText("first line\n", 0);
    ui->pane->ScrollToTop();
    ui->MapElement(16).SetSensitive(0); // the Run button and its mirror item
    ui->MapElement(11).SetToggle(1);    // the Trace toggle
    ui->window->SetMessageText("Ready");
    GwMessagePump pump;
    GuiEventDispatcher dispatcher(pump);
    while (pump.IsMessagePending())
        pump.TranslateAndDispatch(pump.TakeMessage());
    if (dump) {
        std::fputs(wsys::DumpWindow(ui->window->handle).c_str(), stdout);
    } else {
        std::printf("ready\n");
        std::fflush(stdout);
        while (!gwApplication.terminateRequested && ui->window->IsVisible())
            dispatcher.Wait(-1);
    }
    ui.reset();
    gwApplication.Shutdown();
    return 0;
}
