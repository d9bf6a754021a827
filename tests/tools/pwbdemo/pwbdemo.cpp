// pwbdemo: the project manager's widgets and shell pieces in scenes, before pwbmake exists. A shell
// that prints every message it is given ("message 3,44 util.c") stands behind the widgets.
//
//   pwbdemo [--headless] [--dump] [--screenshot FILE] [--display NAME] [--scene NAME] [PROJECT]
//
// --headless   the headless backend (default: X11 on $DISPLAY)
// --dump       print the scene's window as the kit's driver dumps it after the first layout, and exit
// --screenshot write the window as a binary PPM after the first paint, and exit (X11)
// --scene      the scene to show (default "project")
//
// Scenes:
//   project    the project view of PROJECT (a project makefile), every tree expanded; it prints
//              "select NAME" for each selected element and "drop NAME on NAME" for each drop taken.
//
// The toolset "qp44" comes from lib/pwbmini.vr of $QP44ROOT (else the folder beside the program's).
// Escape ends the program.
#include "platform/kit/exceptions.h"
#include "platform/kitui/application.h"
#include "platform/kitui/driver.h"
#include "platform/window/backend.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/toolset.h"
#include "projectmanager/widgets/projectview.h"
#include "tests/tools/demowindows.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace pwb;

void Print(const std::string &line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The installation's root: $QP44ROOT, else the folder above the program's.
kit::Path Root() {
    if (const char *root = std::getenv("QP44ROOT"); root && *root)
        return kit::Path(root);
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string("pwbdemo");
    return kit::Path(path).Parent().Parent();
}

// Every message the widgets give is printed, as "message KIND,NUMBER ARGUMENTS".
class DemoShell : public RecordingShell {
  public:
    int Display(int kind, int number, const std::vector<std::string> &arguments) override {
        std::string line = "message " + std::to_string(kind) + "," + std::to_string(number);
        for (const std::string &a : arguments)
            line += " " + a;
        Print(line);
        return RecordingShell::Display(kind, number, arguments);
    }
    projectViewInterface *MainProjectView() override { return view; }
    projectViewInterface *view = nullptr;
};

// The project view of the scene: it prints the drops it takes.
class DemoProjectView : public projectView {
  public:
    void Drop(htreeItem *dragged, htreeItem *target) override {
        auto *shell = static_cast<DemoShell *>(&GetShell());
        std::size_t before = shell->messages.size();
        projectView::Drop(dragged, target);
        projectElement *d = projectElement::CastDown(dragged), *t = projectElement::CastDown(target);
        if (shell->messages.size() == before && d && t)
            Print("drop " + d->GetName() + " on " + t->GetName());
    }
};

// Prints each selected element.
class SelectionPrinter : public pwbTreeObserver {
  public:
    using pwbTreeObserver::pwbTreeObserver;
    void SelectItem(const kitui::CellWord &value) override {
        projectElement *e = projectElement::CastDown(kitui::CellPointer<htreeItem>(value));
        Print("select " + (e ? e->GetName() : std::string("none")));
    }
};

// The scene's window: one item filling it; Escape ends the program.
class SceneWindow : public kitui::Dialog {
  public:
    SceneWindow(const char *title, int width, int height) {
        SetTitle(title);
        SetClientSize(width, height);
    }
    // Makes the item fill the window whatever its size.
    kitui::Item *Fill(std::unique_ptr<kitui::Item> item) {
        item->SetBounds({0, 0, ClientWidth(), ClientHeight()});
        kitui::Item *raw = AppendItem(std::move(item));
        kitui::SpringDomain domain = Solution().Edit();
        int i = IndexOf(raw);
        domain.SetStretches(i, 1, true);
        domain.SetStretches(i, 3, false);
        domain.SetStretches(i, 5, true);
        domain.SetStretches(i, 4, false);
        SetSolution(domain.Compile());
        return raw;
    }
    void Cancel() override { kitui::Application::Current()->Stop(0); }
    void CloseRequested() override { kitui::Application::Current()->Stop(0); }
};

bool WritePpm(const char *path, const wsys::Image &image) {
    std::FILE *file = std::fopen(path, "wb");
    if (!file)
        return false;
    std::fprintf(file, "P6\n%d %d\n255\n", image.width, image.height);
    for (wsys::Colour c : image.pixels) {
        unsigned char rgb[3] = {static_cast<unsigned char>(wsys::Red(c)), static_cast<unsigned char>(wsys::Green(c)),
                                static_cast<unsigned char>(wsys::Blue(c))};
        std::fwrite(rgb, 1, 3, file);
    }
    return std::fclose(file) == 0;
}

int Usage() {
    std::fprintf(stderr, "usage: pwbdemo [--headless] [--dump] [--screenshot FILE] [--display NAME] "
                         "[--scene NAME] [PROJECT]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    bool headless = false, dump = false;
    const char *screenshot = nullptr, *display = "";
    std::string scene = "project", projectFile;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--headless")
            headless = true;
        else if (a == "--dump")
            dump = true;
        else if (a == "--screenshot" && i + 1 < argc)
            screenshot = argv[++i];
        else if (a == "--display" && i + 1 < argc)
            display = argv[++i];
        else if (a == "--scene" && i + 1 < argc)
            scene = argv[++i];
        else if (!a.empty() && a[0] != '-' && projectFile.empty())
            projectFile = a;
        else
            return Usage();
    }
    if (dump && !headless) {
        std::fprintf(stderr, "pwbdemo: --dump needs --headless\n");
        return 2;
    }
    if (scene != "project") {
        std::fprintf(stderr, "pwbdemo: no scene '%s'\n", scene.c_str());
        return 2;
    }
    if (projectFile.empty()) {
        std::fprintf(stderr, "pwbdemo: the project scene needs a project makefile\n");
        return 2;
    }

    wsys::HeadlessBackend *headlessBackend = nullptr;
    if (!StartDemoWindows("pwbdemo", headless, display, &headlessBackend))
        return 1;
    int status = 0;
    {
        DemoShell shell;
        kitui::Application app;
        try {
            kit::Path configuration = Root().Join("lib").Join("pwbmini.vr");
            const char *args[] = {"pwbdemo"};
            app.Start(1, args, configuration, kit::Path());
            auto ts = std::make_unique<toolset>(app.Resources(), nullptr, kit::Name("qp44"), configuration, "2.10");
            shell.activeToolset = ts.get();

            SceneWindow window("Project view", 320, 400);
            auto *view = static_cast<DemoProjectView *>(window.Fill(std::make_unique<DemoProjectView>()));
            view->SetTag(kit::Name("Project"));
            shell.view = view;
            SelectionPrinter printer(view);
            view->GetList()->InstallObserver(&printer);
            if (OpenProject(nullptr, kit::Path(projectFile).Absolute()) != 1 || !shell.CurrentProject()) {
                std::fprintf(stderr, "pwbdemo: could not open the project '%s'\n", projectFile.c_str());
                status = 1;
            } else {
                view->ExpandAll();
                view->GetList()->UnselectAll();
                window.Open();
                while (app.Loop().ProcessPending()) {
                }
                if (dump) {
                    kitui::TestDriver driver(*headlessBackend);
                    std::fputs(driver.Dump(window).c_str(), stdout);
                } else if (screenshot) {
                    wsys::Image image;
                    if (!wsys::CaptureWindow(window.Handle(), image) || !WritePpm(screenshot, image)) {
                        std::fprintf(stderr, "pwbdemo: could not write the screenshot '%s'\n", screenshot);
                        status = 1;
                    }
                } else {
                    Print("ready");
                    status = app.Run();
                }
            }
            view->GetList()->UninstallObserver(&printer);
            if (project *p = shell.CurrentProject()) {
                p->Close(0);
                shell.SetCurrentProject(nullptr);
            }
            shell.currentProject = nullptr;
            shell.activeToolset = nullptr;
        } catch (const std::exception &e) {
            kitui::DumpExceptionChain(e);
            status = 1;
        }
    }
    wsys::StopWindowSystem();
    return status;
}
