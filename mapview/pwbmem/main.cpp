// pwbmem: the memory map viewer. Shows a linker map file, read by the toolset's reader plug-in, as
// a tree of segments, sections and regions, a memory diagram and a list of the symbols.
//
//   pwbmem [-toolset NAME] [MAPFILE]
//   pwbmem -h          the usage page
#include <poll.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "mapview/pwbmem/pwbmemwindow.h"
#include "tests/tools/demowindows.h"
#include "support/base/standardoutput.h"

namespace {

PwbmemWindow *frame = nullptr;

// Messages before the frame exists (and after it is gone) have a box of their own.
void Report(const std::string &message) {
    if (frame)
        frame->Report(message);
    else
        wsys::MessageBox(0, message, kPwbBoxTitle, wsys::BoxButtons::kOk, wsys::BoxIcon::kExclamation, false);
}

} // namespace

int main(int argc, char **argv) {
    CheckStandardOutputAtExit();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    PwbArguments parsed = ParsePwbArguments(arguments);
    if (parsed.usage) {
        std::fputs(kPwbmemUsage, stdout);
        return 0;
    }
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "pwbmem: %s\n", parsed.error.c_str());
        std::fputs(kPwbmemUsage, stderr);
        return 1;
    }
    if (!StartDemoWindows("pwbmem", false, ""))
        return 1;
    PwbSettings settings(PwbSettings::DefaultPath());
    int status = 0;
    {
        PwbmemApplication app(settings, LoadPwbPlugin, Report, [] { return ChoosePwbMapFile(frame ? frame->Top() : 0); });
        // Reading and showing a big map takes a while: the wait cursor shows meanwhile.
        std::optional<wsys::Cursor> previous;
        app.onBusy = [&previous](bool busy) {
            if (busy && !previous)
                previous = wsys::SetCursor(wsys::Cursor::kWait);
            else if (!busy && previous)
                wsys::SetCursor(*std::exchange(previous, std::nullopt));
        };
        if (!app.Start(arguments)) {
            status = 1;
        } else {
            PwbmemWindow window(app);
            frame = &window;
            window.Show();
            while (app.running) {
                if (!wsys::IsMessagePending()) {
                    window.OnIdle();
                    pollfd fd{wsys::PumpDescriptor(), POLLIN, 0};
                    poll(&fd, 1, 250);
                }
                WindowMessage message;
                while (app.running && wsys::IsMessagePending() && wsys::TakeMessage(&message))
                    if (!window.PreTranslate(message))
                        wsys::TranslateAndDispatch(message);
            }
            frame = nullptr;
        }
        // The windows are gone before the application frees the plug-in whose code made the entries.
    }
    wsys::StopWindowSystem();
    // Settings that could not be kept (a full disk) make the run a failed one; the user was told.
    return settings.SaveFailed() ? 1 : status;
}
