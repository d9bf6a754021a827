// kitdemo: one window of the project manager's kit, loaded from the demo layout of kitdemo.vr (next to
// the program). It prints one line per command ("command Save", "toggle Wrap 1"), each dialog's answer
// ("confirm OK", "question No"), "timer" once 0.2 s after the Timer entry, and a text item's new text
// after a middle-button paste ("paste Name TEXT").
//
//   kitdemo [--headless] [--dump] [--check-layout] [--screenshot FILE] [--display NAME]
//
// --headless   the headless backend (default: X11 on $DISPLAY)
// --dump       print the window's dump (the kit's driver's text) after the first layout, and exit
// --check-layout  headless on the installed fonts: print every text wider than its control after
//              the first paint, and exit (1 when there is any)
// --screenshot write the window as a binary PPM after the first paint, and exit (X11)
#include "platform/kit/exceptions.h"
#include "platform/kitui/application.h"
#include "platform/kitui/driver.h"
#include "platform/kitui/layout.h"
#include "platform/window/backend.h"
#include "tests/tools/demowindows.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace kitui;

void Print(const std::string &line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The resource file beside the program.
std::string ResourceFile() {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string("kitdemo");
    return path.substr(0, path.rfind('/') + 1) + "kitdemo.vr";
}

// Text items that print their text after a paste by the middle button.
class PasteText : public TextItem {
  public:
    bool Press(const PointerEvent &event) override {
        bool taken = TextItem::Press(event);
        if (event.binding == kit::Name("Drag"))
            Print("paste " + Tag().Text() + " " + GetText());
        return taken;
    }
};

// The demo window: commands, the tip menu on the message bar, the message bar shown or hidden.
class DemoWindow : public Dialog {
  public:
    void Init() override {
        statusBar_ = dynamic_cast<Label *>(FindItem("Status Bar"));
        const kit::ResDict *tips = Application::Current()->Resources().FindDict("Tips");
        onMenuHighlight = [this, tips](Window &, MenuEntry *entry) {
            const std::string *tip = entry && tips ? tips->FindString(entry->Tag().Text()) : nullptr;
            SetMessage(tip ? *tip : "");
        };
        onMenuRelease = [this](Window &) { SetMessage("Ready"); };
        timer_ = std::make_unique<Timer>([](Timer &t) {
            Print("timer");
            t.Stop();
        });
        timer_->SetPeriod(0, 200000000);

        auto command = [](const char *name) {
            return [name](Attributes &) {
                Print(std::string("command ") + name);
                return true;
            };
        };
        auto toggle = [](Attributes &a) {
            auto *entry = dynamic_cast<MenuEntry *>(a.object);
            Print("toggle " + a.selector.Text() + " " + (entry && entry->IsOn() ? "1" : "0"));
            return true;
        };
        Space().AddFunctions({
            {kit::Name("Open"), command("Open")},
            {kit::Name("Save"), command("Save")},
            {kit::Name("Wrap"), toggle},
            {kit::Name("Exit"),
             [](Attributes &) {
                 Print("command Exit");
                 Application::Current()->Stop(0);
                 return true;
             }},
            {kit::Name("MessageBar"),
             [this, toggle](Attributes &a) {
                 toggle(a);
                 auto *entry = dynamic_cast<MenuEntry *>(a.object);
                 ShowMessageBar(!entry || entry->IsOn());
                 return true;
             }},
            {kit::Name("Maximize"),
             [this](Attributes &) {
                 Maximize();
                 Print("command Maximize");
                 return true;
             }},
            {kit::Name("Confirm"),
             [](Attributes &) {
                 ConfirmDialog confirm;
                 confirm.Load(FindLayout(Application::Current()->Resources(), "Confirm"), "Confirm");
                 confirm.SetButtons(ConfirmDialog::kApply);
                 confirm.applyFunction = [](ConfirmDialog &) {
                     Print("apply");
                     return true;
                 };
                 Print(std::string("confirm ") + AnswerName(confirm.Process()));
                 return true;
             }},
            {kit::Name("Question"),
             [this](Attributes &) {
                 Notice notice("Keep the demo settings?", Notice::Form::kCaution);
                 Print(std::string("question ") + AnswerName(notice.Process(this)));
                 return true;
             }},
            {kit::Name("Timer"),
             [this](Attributes &) {
                 timer_->Start();
                 return true;
             }},
            {kit::Name("Help"),
             [this](Attributes &) {
                 Application::Current()->Help().ShowTopic("Demo", this);
                 return true;
             }},
        });
        for (const char *tag : {"Verbose", "Level"})
            if (Item *item = FindInPages(tag))
                item->observer = [](Item &i) { Print("changed " + i.Tag().Text() + " " + Value(i)); };
        if (Item *mode = FindInPages("Mode"))
            mode->observer = [](Item &i) {
                Item *on = static_cast<ExclusiveGroup &>(i).GetSelection();
                Print("changed Mode " + (on ? on->Tag().Text() : std::string("none")));
            };
    }

    void SetMessage(const std::string &text) {
        if (statusBar_)
            statusBar_->SetTitle(text);
    }

    // The message bar shown or hidden; the output pane ends on it or on the window's lower edge.
    void ShowMessageBar(bool show) {
        Item *output = FindItem("Output");
        if (!statusBar_ || !output)
            return;
        show ? statusBar_->Show() : statusBar_->Hide();
        SpringDomain domain = Solution().Edit();
        if (show)
            domain.Attach(IndexOf(output), 4, IndexOf(statusBar_), kEdgeTop);
        else
            domain.Attach(IndexOf(output), 4, kNoObject, kEdgeBottom);
        SetSolution(domain.Compile());
    }

    Item *FindInPages(std::string_view tag) {
        auto *notebook = dynamic_cast<Notebook *>(FindItem("Notebook"));
        for (int p = 0; notebook && p < notebook->PageCount(); ++p)
            if (Item *item = notebook->PageAt(p)->FindItem(tag))
                return item;
        return nullptr;
    }

    static std::string Value(Item &i) {
        if (auto *t = dynamic_cast<Toggle *>(&i))
            return std::to_string(t->GetValue());
        if (auto *o = dynamic_cast<OptionMenu *>(&i))
            return std::to_string(o->GetChosen());
        return "";
    }

    void CloseRequested() override {
        Print("close");
        Application::Current()->Stop(0);
    }

  private:
    Label *statusBar_ = nullptr;
    std::unique_ptr<Timer> timer_;
};

} // namespace

int main(int argc, char **argv) {
    bool headless = false, dump = false, checkLayout = false;
    const char *screenshot = nullptr, *display = "";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--headless")
            headless = true;
        else if (a == "--dump")
            dump = true;
        else if (a == "--check-layout")
            checkLayout = headless = true;
        else if (a == "--screenshot" && i + 1 < argc)
            screenshot = argv[++i];
        else if (a == "--display" && i + 1 < argc)
            display = argv[++i];
        else {
            std::fprintf(stderr, "usage: kitdemo [--headless] [--dump] [--check-layout] [--screenshot FILE] [--display NAME]\n");
            return 2;
        }
    }
    if (dump && !headless) {
        std::fprintf(stderr, "kitdemo: --dump needs --headless\n");
        return 2;
    }
    wsys::HeadlessBackend *headlessBackend = nullptr;
    if (!StartDemoWindows("kitdemo", headless, display, &headlessBackend, checkLayout))
        return 1;
    int status = 0;
    {
        Application app;
        KindRegistry::Register<PasteText>("text");
        try {
            const char *args[] = {"kitdemo"};
            app.Start(1, args, kit::Path(ResourceFile()), kit::Path());
            DemoWindow window;
            window.Load(FindLayout(app.Resources(), "Demo"), "Demo");
            window.Open();
            while (app.Loop().ProcessPending()) {
            }
            if (checkLayout) {
                status = ReportDemoLayout();
            } else if (dump) {
                TestDriver driver(*headlessBackend);
                std::fputs(driver.Dump(window).c_str(), stdout);
            } else if (screenshot) {
                wsys::Image image;
                if (!wsys::CaptureWindow(window.Handle(), image) || !WriteDemoPpm(screenshot, image)) {
                    std::fprintf(stderr, "kitdemo: could not write the screenshot '%s'\n", screenshot);
                    status = 1;
                }
            } else {
                Print("ready");
                status = app.Run();
            }
        } catch (const std::exception &e) {
            DumpExceptionChain(e);
            status = 1;
        }
    }
    wsys::StopWindowSystem();
    return status;
}
