// pwbdemo: the project manager's widgets and shell pieces in scenes, before pwbmake exists. A shell
// that prints every message it is given ("message 3,44 util.c") stands behind the widgets.
//
//   pwbdemo [--headless] [--dump] [--check-layout] [--screenshot FILE] [--display NAME] [--scene NAME]
//           [--page NAME] [PROJECT]
//
// --headless   the headless backend (default: X11 on $DISPLAY)
// --dump       print the scene's window as the kit's driver dumps it after the first layout, and exit
// --check-layout  headless on the installed fonts: print every text wider than its control after
//              the first layout, and exit (1 when there is any)
// --screenshot write the window as a binary PPM after the first paint, and exit (X11)
// --scene      the scene to show (default "project")
// --page       the containers scene's page shown first (default "Panes")
// --command    a command of the exec scene (repeatable)
//
// Scenes:
//   project    the project view of PROJECT (a project makefile), every tree expanded; it prints
//              "select NAME" for each selected element and "drop NAME on NAME" for each drop taken.
//   menuwindow the logo, then a menu window with tip menus, the message bar and the "File" history
//              of the last projects (kept in the preferences); it prints "logo", "start", and
//              "status TEXT" whenever the message bar changes.
//   containers a notebook window: splitter bars between a list, a ruled list and a text; a browse
//              container; an ordered container with its tick list; a plain list container. It prints
//              "at TAG X Y W H" for the bars and the page's entry field and Add button, "row PAGE N
//              TEXT" for every row an editing button sets and "moved TAG DISPLACEMENT" after a drag.
//   choosers   a container window whose Browse opens the shared file chooser; it prints the place of
//              the Browse button and "entry TEXT" whenever the entry field changes.
//   exec       an output pane, the error window and the editor client: "Run the commands" of the
//              "Run" menu runs the commands given with --command (each split as a tool's command
//              line; default "true") in the working directory, capturing their output into the pane
//              and pwbdemo.log and handing it to the error window as the action "C Compile" of the
//              toolset "qp44"; it prints "command SELECTOR" for every application command issued
//              and "last file PATH" for each file the editor reports.
//   bar        the main window's layout (a tree, a ruled list, the output pane, two splitter bars and
//              the caption ruler) under a button bar: the default buttons and two programs ("Lint"
//              runs "tool -q %sn", "Lint in a terminal" the same in a terminal), with the tip below
//              the button under the pointer; "Customize button bar" of "Preferences" opens the bar
//              editor. It prints "at NAME X Y W H" for each button, the editor's notebook and its
//              "View" tab, "command SELECTOR" for every command issued, "status TEXT" whenever
//              the message bar changes and "tip TEXT" or "tip closed" as tips come and go.
// The scenes but "project" keep their preferences in $XDG_CONFIG_HOME/qp44/pwbdemo.vr.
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
#include "projectmanager/shell/editorclient.h"
#include "projectmanager/shell/errorwindow.h"
#include "projectmanager/shell/execute.h"
#include "projectmanager/shell/bareditor.h"
#include "projectmanager/shell/kitposter.h"
#include "projectmanager/shell/mainlayout.h"
#include "projectmanager/shell/outputpane.h"
#include "projectmanager/widgets/adjuster.h"
#include "projectmanager/widgets/choosers.h"
#include "projectmanager/widgets/containers.h"
#include "projectmanager/widgets/menuwindow.h"
#include "projectmanager/widgets/messages.h"
#include "projectmanager/widgets/projectview.h"
#include "projectmanager/widgets/ruledlist.h"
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

// The main window of the menuwindow scene: it prints its message bar whenever it changes, and takes the
// scene's commands.
class DemoMainWindow : public menuWindow {
  public:
    wsys::Word HandleMessage(wsys::MessageType type, wsys::Word w, wsys::Word l) override {
        wsys::Word result = menuWindow::HandleMessage(type, w, l);
        ReportStatus();
        return result;
    }
    void ReportStatus() {
        if (StatusBar() && StatusBar()->Title() != shown_) {
            shown_ = StatusBar()->Title();
            Print("status " + shown_);
        }
    }
    void Cancel() override { kitui::Application::Current()->Stop(0); }
    void CloseRequested() override { kitui::Application::Current()->Stop(0); }

  private:
    std::string shown_ = "Ready";
};

const menuWindow::TipPair kDemoTips[] = {
    {"Open project", "Opens a project makefile"},
    {"Save project", "Saves the project and its options folder"},
    {"Exit", "Ends the project manager"},
    {"Build module", "Builds the selected module"},
    {"Rebuild", "Builds every module again"},
    {"Tools", "Runs one of the tools"},
    {"Lint", "Checks the sources"},
    {"Message bar", "Shows or hides the message bar"},
};

// The main window of the bar scene: Escape ends the program.
class DemoBarWindow : public adjustWindow {
  public:
    void Cancel() override { kitui::Application::Current()->Stop(0); }
    void CloseRequested() override { kitui::Application::Current()->Stop(0); }
};

// The percent references of the bar scene's programs: a fixed value.
class DemoVariable : public percentVariable {
  public:
    DemoVariable(std::string name, std::string value) : percentVariable(std::move(name)), value_(std::move(value)) {}
    std::optional<std::string> GetValue(const std::string &name) override {
        return name == Name() ? std::optional<std::string>(value_) : std::nullopt;
    }

  private:
    std::string value_;
};

// The ruled list's rows of the containers scene: name, kind and size.
class DemoRuledItem : public listRulerItem {
  public:
    std::unique_ptr<ruledRow> MakeRow(const htreeItem *item) override {
        auto row = std::make_unique<ruledRow>();
        const std::string &name = item->GetData();
        row->columns = {name, name.ends_with(".c") ? "source" : name.ends_with(".h") ? "header" : "module",
                        std::to_string(name.size() * 97) + " bytes"};
        return row;
    }
};

// Prints every row value an editing button sets.
class RowPrinter : public kitui::ListObserver {
  public:
    RowPrinter(std::string page, simpleList *list) : page_(std::move(page)), list_(list) {}
    void ObserveCellValueChange(kitui::List &, int row, int column) override {
        if (column != 0)
            return;
        if (const std::string *text = list_->GetRowValue(row))
            Print("row " + page_ + " " + std::to_string(row) + " " + *text);
    }

  private:
    std::string page_;
    simpleList *list_;
};

// The window of the containers scene.
class DemoNotebook : public notebookWindow {
  public:
    void Cancel() override { kitui::Application::Current()->Stop(0); }
    void CloseRequested() override { kitui::Application::Current()->Stop(0); }
    void HandleOk() override { kitui::Application::Current()->Stop(0); }
};

class DemoContainerWindow : public containerWindow {
  public:
    void Cancel() override { kitui::Application::Current()->Stop(0); }
    void CloseRequested() override { kitui::Application::Current()->Stop(0); }
    void HandleOk() override { kitui::Application::Current()->Stop(0); }
};

// The window of the exec scene.
class ExecWindow : public menuWindow {
  public:
    void Cancel() override { kitui::Application::Current()->Stop(0); }
    void CloseRequested() override { kitui::Application::Current()->Stop(0); }
};

// The application around the exec scene's runs: its project counts as open, the error window shows
// for errors or warnings and is raised, and every command issued is printed.
class ExecApplication : public shellApplication {
  public:
    void ClearLastFiles() override {}
    void AddLastFile(const std::string &path) override { Print("last file " + path); }
    std::string EditorCommand(int kind) override { return kind == 1 ? "edit %f" : "edit +%l %f"; }
    int ShowErrorWindowPreference() override { return 0; }
    bool AutomaticRaising() override { return true; }
    bool HasMainProject() override { return true; }
    kitui::Window *MainWindow() override { return window; }
    void IssueCommand(const std::string &selector, commandAttributes attributes) override {
        Print("command " + selector);
        if (selector == "OpenErrorBrowser")
            OpenErrorBrowserCommand(*this, attributes, kit::Name("C Compile"));
    }
    kitui::Window *window = nullptr;
};

// Fills a container's list with rows and prints the rows the buttons set from now on.
void Fill(listContainer &c, const std::string &page, std::vector<std::string> rows,
          std::vector<std::unique_ptr<RowPrinter>> &printers) {
    c.SetList(std::make_unique<kitui::List>(0, 1));
    simpleList *list = c.ListItem();
    for (std::size_t i = 0; i < rows.size(); ++i)
        list->InsertRow(static_cast<int>(i), rows[i]);
    printers.push_back(std::make_unique<RowPrinter>(page, list));
    list->GetList()->InstallObserver(printers.back().get());
}

// Runs the loop until nothing waits.
void Settle(kitui::Application &app) {
    while (app.Loop().ProcessPending()) {
    }
}


// --check-layout: the scene's windows are checked for texts wider than their controls.
bool checkLayout = false;

// The window a scene shows first, written out as asked: checked, dumped, captured, or left to the user.
int Show(kitui::Application &app, kitui::Window &window, wsys::HeadlessBackend *headless, bool dump,
         const char *screenshot) {
    Settle(app);
    if (checkLayout)
        return ReportDemoLayout();
    if (dump) {
        kitui::TestDriver driver(*headless);
        std::fputs(driver.Dump(window).c_str(), stdout);
        return 0;
    }
    if (screenshot) {
        wsys::Image image;
        if (!wsys::CaptureWindow(window.Handle(), image) || !WriteDemoPpm(screenshot, image)) {
            std::fprintf(stderr, "pwbdemo: could not write the screenshot '%s'\n", screenshot);
            return 1;
        }
        return 0;
    }
    Print("ready");
    return app.Run();
}

// Prints where an item lies in its window, as "at TAG X Y WIDTH HEIGHT" (pixels from the window's top
// left, its menu bar included), for the X11 checks to point at it.
void PrintPlace(kitui::Window &window, kitui::Item *item, const std::string &name = {}) {
    if (!item || !item->Handle())
        return;
    wsys::Rect r = wsys::GetWindowRect(item->Handle());
    wsys::Point corner = wsys::ClientToScreen(item->Handle(), {0, 0});
    wsys::Rect top = wsys::GetWindowRect(window.Handle());
    Print("at " + (name.empty() ? std::string(item->Tag().Text()) : name) + " " + std::to_string(corner.x - top.left) +
          " " + std::to_string(corner.y - top.top) + " " + std::to_string(r.Width()) + " " +
          std::to_string(r.Height()));
}

// The bar scene (see the top of the file).
int RunBarScene(kitui::Application &app, wsys::HeadlessBackend *headless, bool dump, const char *screenshot) {
    fakeRuler::CreateRegistered();
    kitui::KindRegistry::Register<htree>("htree");
    kitui::SetApplicationResources(&app.Resources());
    DemoBarWindow window;
    window.Load(kitui::FindLayout(app.Resources(), "Bar window"), "Bar window");
    window.SetTitle("Button bar");
    window.SetClientSize(560, 380);
    // The tree: a board project with two folders; "src" selected, so the right list shows its files.
    auto *tree = dynamic_cast<htree *>(window.Tree());
    auto make = [](const std::string &name, int type) {
        auto *item = new htreeItem;
        item->SetData(name);
        item->SetNodeType(type);
        return item;
    };
    htreeItem *root = make("board.mak", htreeItem::kRootNode);
    tree->InsertItem(nullptr, InsertPosition::Root(), root);
    htreeItem *src = make("src", htreeItem::kBranchNode);
    tree->InsertItem(root, InsertPosition::Last(), src);
    for (const char *file : {"main.c", "util.c", "board.c"})
        tree->InsertItem(src, InsertPosition::Last(), make(file, 3));
    htreeItem *inc = make("inc", htreeItem::kBranchNode);
    tree->InsertItem(root, InsertPosition::Last(), inc);
    tree->InsertItem(inc, InsertPosition::Last(), make("board.h", 3));
    tree->Expand(root);
    tree->GetList()->SelectCell({1, 0});
    // The default buttons and two programs, with the program picture.
    const kit::ResDict &buttons = app.Resources().GetDict("ButtonsDlg");
    std::vector<kit::ResDict> set = buttons.GetDicts("DefaultButtons");
    for (const auto &[name, console] : {std::pair{"Lint", false}, std::pair{"Lint in a terminal", true}}) {
        kit::ResDict r;
        r.Set(kit::Name("Name"), kit::ResValue(kit::Name(name)));
        r.Set(kit::Name("Description"), kit::ResValue(std::string(name)));
        r.Set(kit::Name("Path"), kit::ResValue(std::string("tool")));
        r.Set(kit::Name("Options"), kit::ResValue(std::string("-q %sn")));
        r.Set(kit::Name("Enabled"), kit::ResValue(true));
        r.Set(kit::Name("IsShellCmd"), kit::ResValue(true));
        r.Set(kit::Name("Console"), kit::ResValue(console));
        r.Set(kit::Name("Icon"), buttons.GetDict("LargeIcons").Get(kit::Name("ShellCommand")));
        r.Set(kit::Name("SmallIcon"), buttons.GetDict("SmallIcons").Get(kit::Name("ShellCommand")));
        kit::ResDict tip;
        tip.Set(kit::Name("TipText"), kit::ResValue(std::string(name)));
        tip.Set(kit::Name("StatusText"), kit::ResValue(std::string("Checks the selected file")));
        r.Set(kit::Name("Tooltip"), kit::ResValue(std::move(tip)));
        set.push_back(std::move(r));
    }
    kit::ResDict source;
    source.Set(kit::Name("buttonBar"), kit::ResValue(std::move(set)));
    window.GetButtonBar()->LoadButtons(&source);
    window.BuildCommandList();
    // Every command prints itself; the shell commands run with the scene's percent table.
    kitEventPoster poster(app.Loop());
    SetButtonRunPoster(&poster);
    outputText output(window.Output());
    output.Clear();
    output.Append("make -f board.mak\nqp44cc -c src/main.c\n");
    output.Refresh();
    percentVariables table;
    table.Append(std::make_unique<DemoVariable>("sn", "/home/user/my project/src/main.c"));
    kitui::CommandFunctions functions;
    kitui::List &commands = *window.GetCommandList();
    for (int r = 0; r < commands.RowCount(); ++r) {
        std::string command = *kitui::CellText(commands.GetCellValue(r, 1));
        functions[kit::Name(command)] = [command](kitui::Attributes &) { return Print("command " + command), true; };
    }
    functions[kit::Name("ShellCommand")] = [&](kitui::Attributes &a) {
        Print("command ShellCommand");
        return ShellCommandCommand(a, &output, &table);
    };
    functions[kit::Name("Exit")] = [&](kitui::Attributes &) { return app.Stop(0), true; };
    functions[kit::Name("Show button bar")] = [&](kitui::Attributes &) {
        Print("command Show button bar");
        window.GetButtonBar()->IsVisible() ? window.HideButtonBar() : window.ShowButtonBar();
        return true;
    };
    functions[kit::Name("Customize button bar")] = [&](kitui::Attributes &) {
        Print("command Customize button bar");
        window.GetButtonBar()->OpenEditor();
        if (buttonBarEditor *editor = window.GetButtonBar()->Editor()) {
            Settle(app);
            kitui::Item *notebook = editor->FindItem("Notebook");
            PrintPlace(*editor, notebook);
        }
        return true;
    };
    window.Space().AddFunctions(std::move(functions));
    window.Open();
    Settle(app);
    window.RestoreRulers();
    // What the checks point at, and what they wait for.
    buttonBar &bar = *window.GetButtonBar();
    for (int i = 0; i < bar.ItemCount(); ++i)
        PrintPlace(window, bar.ItemAt(i), buttonBarButton::CastDown(bar.ItemAt(i))->description);
    std::string status = "Ready", tip;
    std::function<void()> watch = [&] {
        if (window.StatusBar() && window.StatusBar()->Title() != status)
            Print("status " + (status = window.StatusBar()->Title()));
        tipWindow *shown = tipWindow::Current();
        std::string now = shown && shown->IsOpen() ? shown->Title() : "";
        if (now != tip) {
            tip = now;
            Print(now.empty() ? std::string("tip closed") : "tip " + now);
        }
        app.Loop().PostLater(std::make_unique<kitui::FunctionEvent>(watch), 0.05);
    };
    if (!dump && !screenshot)
        app.Loop().PostLater(std::make_unique<kitui::FunctionEvent>(watch), 0.05);
    int status_ = Show(app, window, headless, dump, screenshot);
    SetButtonRunPoster(nullptr);
    kitui::SetApplicationResources(nullptr);
    return status_;
}

int RunWidgetScene(const std::string &scene, const std::string &page, const CommandList &commands,
                   wsys::HeadlessBackend *headless, bool dump, const char *screenshot) {
    int status = 0;
    DemoShell shell;
    kitui::Application app;
    try {
        kit::ResDict resources = kit::ReadResourceFile(Root().Join("lib").Join("pwbmini.vr"));
        kitui::MergeResources(resources, kit::ReadResourceFile(kit::Path(PWBDEMO_RESOURCES)));
        if (scene == "bar")
            kitui::MergeResources(resources, kit::ReadResourceFile(kit::Path(BARWINDOW_LAYOUT)));
        const char *args[] = {"pwbdemo"};
        app.Start(1, args, std::move(resources),
                  dump || screenshot ? kit::Path() : kitui::Preferences::DefaultStore("pwbdemo.vr"));
        RegisterWidgetKinds();
        RegisterFileFilters(app.Resources());
        if (scene == "bar") {
            status = RunBarScene(app, headless, dump, screenshot);
        } else if (scene == "exec") {
            outputTextItem::CreateRegistered();
            auto ts = std::make_unique<toolset>(app.Resources(), nullptr, kit::Name("qp44"),
                                                Root().Join("lib").Join("pwbmini.vr"), "2.10");
            shell.activeToolset = ts.get();
            ExecWindow window;
            window.Load(kitui::FindLayout(app.Resources(), "Exec demo"), "Exec demo");
            ExecApplication application;
            application.window = &window;
            kitEventPoster poster(app.Loop());
            outputText output(outputTextItem::CastDown(window.FindItem("Output")));
            output.Clear();
            {
                editorClient client(application, poster);
                execute run(&output, application, poster);
                window.Space().AddFunctions({
                    {kit::Name("Run commands"),
                     [&](kitui::Attributes &) {
                         run.Run(commands, true, true, true, std::string("pwbdemo.log"), false, std::nullopt);
                         return true;
                     }},
                    {kit::Name("Stop"), [&](kitui::Attributes &) { return run.Stop(), true; }},
                    {kit::Name("Exit"), [&](kitui::Attributes &) { return app.Stop(0), true; }},
                });
                window.Open();
                status = Show(app, window, headless, dump, screenshot);
                run.Stop();
            }
            DeleteErrorWindow();
            shell.activeToolset = nullptr;
        } else if (scene == "menuwindow") {
            std::unique_ptr<DemoMainWindow> main;
            auto *logo = new logoDialog;
            logo->Load(kitui::FindLayout(app.Resources(), "Logo"), "Logo");
            Print("logo");
            logo->StartWith([&](logoDialog &l) {
                Print("start");
                main = std::make_unique<DemoMainWindow>();
                main->Load(kitui::FindLayout(app.Resources(), "Demo main"), "Demo main");
                main->SetMenuTips(kDemoTips, static_cast<int>(std::size(kDemoTips)));
                main->RestoreLastProjects(app.Prefs().Dict());
                main->Space().AddFunctions({
                    {kit::Name("Exit"), [&](kitui::Attributes &) { return app.Stop(0), true; }},
                    {kit::Name("Open project"),
                     [&](kitui::Attributes &) {
                         static int opened = 0;
                         main->AddLastProject("/home/user/projects/firmware/board" + std::to_string(++opened) +
                                              "/src/application.mak");
                         return true;
                     }},
                    {kit::Name("Message bar"),
                     [&](kitui::Attributes &) {
                         main->IsMessageBarShown() ? main->HideMessageBar() : main->ShowMessageBar();
                         return true;
                     }},
                });
                if (main->FileHistory() && main->FileHistory()->HistoryCount() == 0)
                    main->AddLastProject("/home/user/projects/firmware/board1/src/application.mak");
                main->Open();
                SetStatusWindow(main.get());
                l.Close();
            });
            while (!main || !main->IsOpen())
                if (!app.Loop().ProcessPending())
                    app.Loop().RunOnce();
            status = Show(app, *main, headless, dump, screenshot);
            if (main) {
                main->SaveLastProjects(app.Prefs().Dict());
                WritePreferences();
            }
            SetStatusWindow(nullptr);
        } else if (scene == "containers") {
            std::vector<std::unique_ptr<RowPrinter>> printers;
            DemoNotebook window;
            window.Load(kitui::FindLayout(app.Resources(), "Notebook window"), "Notebook window");
            window.SetTitle("Containers");
            window.SetClientSize(600, 420);
            htreeItem folder, files[4];
            const char *names[] = {"main.c", "util.c", "board.h", "prog.lku"};
            for (int i = 0; i < 4; ++i) {
                files[i].SetData(names[i]);
                if (i > 0)
                    files[i - 1].SetNextSibling(&files[i]);
            }
            folder.SetFirstChild(&files[0]);

            auto Page = [&](const char *title) {
                auto page = std::make_unique<containerPage>();
                page->SetTitle(title);
                return window.AppendPage(std::move(page));
            };
            auto *panes = Page("Panes");
            window.RequestSubLoad<DemoRuledItem>(kit::Name("Contents"));
            auto *box = panes->PlaceContainer<kitui::Container>(window, "Demo panes");
            auto *v = adjusterVItem::CastDown(box->FindItem("VAdjuster"));
            auto *h = adjusterHItem::CastDown(box->FindItem("HAdjuster"));
            v->SetPanes(kit::Name("Left pane"), kit::Name("Contents"));
            h->SetPanes(kit::Name("Contents"), kit::Name("Lower pane"));
            if (auto *left = simpleList::CastDown(box->FindItem("Left pane"))) {
                left->SetList(std::make_unique<kitui::List>(0, 1));
                for (const char *p : {"prog.lku", "tool.lku", "lib.mak"})
                    left->InsertRow(left->GetRowCount(), p);
            }
            if (auto *ruled = listRulerItem::CastDown(box->FindItem("Contents"))) {
                ruled->RulerItem()->RestoreLengths();
                ruled->SetContents(&folder);
            }

            auto *paths = Page("Paths");
            Fill(*paths->PlaceContainer<listBrowseContainer>(window, "Browse container"), "Paths",
                 {"/usr/include", "src"}, printers);
            auto *order = Page("Order");
            auto *ordered = order->PlaceContainer<orderedListBrowseContainer>(window, "UpDown Browse container");
            Fill(*ordered, "Order", {"first", "second", "third"}, printers);
            if (auto *ticks = tickList::CastDown(ordered->ListItem()))
                ticks->GetEntry(1)->ticked = 0;
            auto *names_ = Page("Names");
            Fill(*names_->PlaceContainer<listContainer>(window, "List container"), "Names", {"alpha", "beta"},
                 printers);
            kitui::NotebookPage *first = panes;
            for (int i = 0; i < window.GetPageCount(); ++i)
                if (window.GetPage(i)->Title() == page)
                    first = window.GetPage(i);
            window.SelectPage(first);
            window.Open();
            Settle(app);
            if (!dump && !screenshot) {
                PrintPlace(window, v);
                PrintPlace(window, h);
                if (auto *c = listContainer::CastDown(static_cast<containerPage *>(first)->GetContainer())) {
                    PrintPlace(window, c->EntryField());
                    PrintPlace(window, c->ItemHost::FindItem(kit::Name("Add button")));
                }
            }
            // The bars' moves, printed when a drag ends.
            int vShown = 0, hShown = 0;
            std::function<void()> watchBars = [&] {
                if (v->Displacement() != vShown)
                    Print("moved VAdjuster " + std::to_string(vShown = v->Displacement()));
                if (h->Displacement() != hShown)
                    Print("moved HAdjuster " + std::to_string(hShown = h->Displacement()));
                app.Loop().PostLater(std::make_unique<kitui::FunctionEvent>(watchBars), 0.05);
            };
            if (!dump && !screenshot)
                app.Loop().PostLater(std::make_unique<kitui::FunctionEvent>(watchBars), 0.05);
            status = Show(app, window, headless, dump, screenshot);
        } else {
            std::vector<std::unique_ptr<RowPrinter>> printers;
            DemoContainerWindow window;
            window.Load(kitui::FindLayout(app.Resources(), "Container window"), "Container window");
            window.SetTitle("Choosers");
            auto *c = window.PlaceContainer<listBrowseContainer>("Browse container");
            c->SetLabel("Include directories");
            Fill(*c, "Choosers", {"/usr/include"}, printers);
            window.Open();
            Settle(app);
            if (!dump && !screenshot)
                PrintPlace(window, c->ItemHost::FindItem(kit::Name("Browse button")));
            // The entry field, printed whenever it changes.
            std::string shown;
            std::function<void()> watch = [&] {
                std::string now = c->GetText();
                if (now != shown)
                    Print("entry " + (shown = now));
                app.Loop().PostLater(std::make_unique<kitui::FunctionEvent>(watch), 0.1);
            };
            if (!dump && !screenshot)
                app.Loop().PostLater(std::make_unique<kitui::FunctionEvent>(watch), 0.1);
            status = Show(app, window, headless, dump, screenshot);
        }
    } catch (const std::exception &e) {
        kitui::DumpExceptionChain(e);
        status = 1;
    }
    FinalCleanup();
    return status;
}

int Usage() {
    std::fprintf(stderr, "usage: pwbdemo [--headless] [--dump] [--check-layout] [--screenshot FILE] [--display NAME] "
                         "[--scene NAME] [--page NAME] [--command TEXT]... [PROJECT]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    bool headless = false, dump = false;
    const char *screenshot = nullptr, *display = "";
    std::string scene = "project", projectFile, page;
    CommandList commands;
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
        else if (a == "--scene" && i + 1 < argc)
            scene = argv[++i];
        else if (a == "--page" && i + 1 < argc)
            page = argv[++i];
        else if (a == "--command" && i + 1 < argc)
            commands.push_back(SplitCommandLine(argv[++i]));
        else if (!a.empty() && a[0] != '-' && projectFile.empty())
            projectFile = a;
        else
            return Usage();
    }
    if (dump && !headless) {
        std::fprintf(stderr, "pwbdemo: --dump needs --headless\n");
        return 2;
    }
    if (commands.empty())
        commands.push_back({"true"});
    if (scene != "project" && scene != "menuwindow" && scene != "containers" && scene != "choosers" &&
        scene != "exec" && scene != "bar") {
        std::fprintf(stderr, "pwbdemo: no scene '%s'\n", scene.c_str());
        return 2;
    }
    if (scene == "project" && projectFile.empty()) {
        std::fprintf(stderr, "pwbdemo: the project scene needs a project makefile\n");
        return 2;
    }

    wsys::HeadlessBackend *headlessBackend = nullptr;
    std::unique_ptr<wsys::Backend> backend;
    if (headless) {
        auto b = std::make_unique<wsys::HeadlessBackend>();
        b->UseInstalledFonts(checkLayout);
        headlessBackend = b.get();
        backend = std::move(b);
    } else {
        backend = wsys::MakeX11Backend(display, "pwbdemo");
    }
    std::string error;
    if (!wsys::StartWindowSystem(std::move(backend), error)) {
        std::fprintf(stderr, "pwbdemo: %s\n", error.c_str());
        return 1;
    }
    int status = 0;
    if (scene != "project") {
        status = RunWidgetScene(scene, page, commands, headlessBackend, dump, screenshot);
        wsys::StopWindowSystem();
        return status;
    }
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
                if (checkLayout) {
                    status = ReportDemoLayout();
                } else if (dump) {
                    kitui::TestDriver driver(*headlessBackend);
                    std::fputs(driver.Dump(window).c_str(), stdout);
                } else if (screenshot) {
                    wsys::Image image;
                    if (!wsys::CaptureWindow(window.Handle(), image) || !WriteDemoPpm(screenshot, image)) {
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
