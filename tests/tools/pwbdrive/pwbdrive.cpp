// pwbdrive: runs pwbmake's start-up, loop and exit on the headless backend and drives it from a script
// on the standard input, one command a line, printing what a user would see. Its arguments are
// pwbmake's own.
//   # ...                 echoed
//   answer N...           answers for the next questions and notices (1 yes or OK, 0 no, -1 cancel);
//                         without one a notice is answered 1
//   menu [TITLE|]PATH     chooses a menu entry by its path of tags ("File/Exit"), in the main window
//                         or in the open window with that title (or tag)
//   select TEXT           clicks the row of the project tree whose label is TEXT ("none": clicks below
//                         the rows)
//   doubleclick TEXT      double-clicks that row of the tree
//   rowclick TEXT         clicks the row of the right list whose first column is TEXT
//   folderclick TEXT      clicks the row of the options folder window's tree whose label begins
//                         with TEXT
//   command NAME          issues a command of the main window
//   issue TITLE|NAME      issues a command to the open window with that title (or tag)
//   server LINE           writes the line to the editor server's stand-in (its control pipe
//                         $PWBSRV_CONTROL); after "exit" waits until the client knows it is gone
//   chooser PATH|cancel   answers the file chooser that is open
//   idle                  runs the loop until nothing waits
//   touch FILE            makes the file's time 5 seconds ahead of now (changed after a build)
//   keep FILE             moves the tool stand-in's log to FILE (the next calls start a new log)
//   exists FILE           says whether the file is there, and its size
//   remove FILE           removes the file
//   lines FILE TEXT       shows the lines of the file that hold the text
//   await FILE            waits until the file is there (a running tool writes it)
//   preference NAME on|off  sets a preference of the build ("Stop on error", "Keep history",
//                         "Simulate build", "Wait for completion", "log file") as the settings do
//   wait [SECONDS]        runs the loop until no tool run is in progress and no build goes on, at
//                         most a minute or the seconds given ("still running after N s" when
//                         one still is)
//   switch TAG            switches the active toolset as the selection dialog does (its result printed
//                         when not 0)
//   dump WHAT             window, tree, list, states, output (the home shown as "HOME"), errors,
//                         title, menus, calls (the tools toolstandin stood in for, from its log
//                         $QP44_STANDIN_LOG, emptied after),
//                         cwd (the working directory), cpu (the processor time of the program's own
//                         threads so far, for the benchmarks), stepper (its mode, and whether a run or a
//                         build's state is left), bars (the message and button bars shown or not),
//                         settings (the path mode and the save-preferences flag), help (the help
//                         window's topic), entry PATH (a menu entry on or off), errors (the error
//                         window open or closed, and the rows of its tree), folders (the options
//                         folder window: its rows, "+" after an expanded one, its enabled and
//                         disabled commands and the entries of the tree's popup menu), history (the
//                         projects of the "File" menu's history, by file name, enabled or disabled)
//   dialog TITLE          dumps the open window with the title (or tag)
//   set TITLE|ITEM|TEXT   puts the text into an item of that window (ITEM: a path of tags through
//                         notebook pages), as typed: the window is told of the change
//   click TITLE|ITEM      clicks an item of that window (a toggle, a button of its row by its title, a
//                         notebook's page by its tab)
//   button TEXT           clicks the button of the button bar whose description is TEXT
//   file PATH             waits (at most ten seconds) until the file exists and is complete (a line
//                         "end" last), then prints its lines and removes it
// After start-up and after each command: the numbered messages shown ("message KIND,NUMBER ARGS"),
// the state changes handled ("event CODE"), the numbered status texts shown ("status NUMBER TEXT")
// and any other text the message bar came to show ("status TEXT"). Those that come once a command of
// a tool run has ended are shown, in the order they came, under the step that awaits the run's end.
// A step that stopped a tool run ends once the run's end is handled (at most a minute: "the stopped
// run did not end within 60 s" when it is not).
// At the end of the script, or when the program ends, "exit" and the program's status.
#include "platform/kitui/application.h"
#include "platform/kitui/driver.h"
#include "platform/window/backend.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"
#include "projectmanager/shell/buildstepper.h"
#include "projectmanager/shell/buttonbar.h"
#include "projectmanager/shell/editorclient.h"
#include "projectmanager/shell/errorwindow.h"
#include "projectmanager/shell/execute.h"
#include "projectmanager/shell/folderwindow.h"
#include "projectmanager/shell/outputpane.h"
#include "projectmanager/shell/pwbapp.h"
#include "projectmanager/shell/settings.h"
#include "projectmanager/shell/shellwindow.h"
#include "projectmanager/shell/startup.h"
#include "projectmanager/widgets/choosers.h"
#include "projectmanager/widgets/messages.h"
#include "projectmanager/widgets/projectview.h"
#include "projectmanager/widgets/tipmenu.h"
#include "tests/tools/toolstandin/standinlog.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace pwb;

namespace {

void Print(const std::string &line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string Rest(std::istringstream &in) {
    std::string rest;
    std::getline(in, rest);
    std::size_t start = rest.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : rest.substr(start);
}

class driverSession {
  public:
    driverSession(wsys::HeadlessBackend &backend) : driver_(backend) {}

    void Run(pwbApplication &app) {
        app_ = &app;
        app.onDisplay = [this](int kind, int number, const std::vector<std::string> &arguments) {
            std::string line = "message " + std::to_string(kind) + "," + std::to_string(number);
            for (const std::string &a : arguments)
                line += " " + a;
            Notify(line);
        };
        // What a run shows once one of its commands has ended comes in the time its tools take, under
        // whichever step the loop runs then: from there on notifications are held, and shown in the
        // order they came under the step that awaits the run's end (a wait, or the step that stopped
        // it), so that a transcript does not depend on how fast the tools are.
        // A stopped run's end can be handled inside the very step that stopped it (the killed tool
        // ends at once): the step is then the one that awaited it.
        app.onCommandOfRunEnded = [this] {
            holding_ = true;
            if (app_->currentRun && (app_->currentRun->RunFlags() & execute::runStopped))
                stopEnded_ = true;
        };
        app.onStateChange = [this](const kit::ClientEvent &e) { Notify("event " + std::to_string(e.code)); };
        app.onStatus = [this](int number) {
            std::string text;
            if (StatusText(number, nullptr, text))
                status_ = text;
            Notify("status " + std::to_string(number) + " " + text);
        };
        // Start-up: until the main window is open and the start-up arguments applied.
        InstallAnswerer();
        Settle();
        WatchStatus();
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line.empty())
                continue;
            Print("> " + line);
            stopEnded_ = false;
            Execute(line);
            std::string word;
            std::istringstream(line) >> word;
            const bool awaited = AwaitStoppedRun() || stopEnded_ || word == "wait";
            Settle();
            WatchStatus();
            if (awaited && !Busy())
                ReleaseHeld();
            if (!app.Main() || !app.Main()->IsOpen())
                break;
        }
        ReleaseHeld();
        if (app.Main() && app.Main()->IsOpen())
            Print("the script ended with the main window open");
        app.onDisplay = nullptr;
        app.onStateChange = nullptr;
        app.onStatus = nullptr;
        app.onCommandOfRunEnded = nullptr;
        Print("exit");
    }

  private:
    // Whether a tool run or a build is in progress.
    bool Busy() const {
        buildStepper *stepper = app_->Stepper();
        return app_->currentRun || (stepper && stepper->StepperMode() != buildStepper::kIdle);
    }

    // A numbered message, a state change or a status text the program showed.
    void Notify(const std::string &line) {
        if (holding_)
            held_.push_back(line);
        else
            Print(line);
    }

    void ReleaseHeld() {
        holding_ = false;
        std::vector<std::string> lines;
        lines.swap(held_);
        for (const std::string &line : lines)
            Print(line);
    }

    void Settle() {
        kitui::Application &kit = app_->Kit();
        for (int i = 0; i < 100000; ++i) {
            // State changes posted outside a dispatch (a command the script issued) are handled as the
            // loop handles them after a dispatch; their handlers may post more.
            if (!kit.Loop().ProcessPending()) {
                app_->DrainStateChanges();
                if (!kit.Loop().ProcessPending())
                    break;
            }
            WatchStatus();
            if (!notices_)
                InstallAnswerer();
        }
        if (!notices_)
            InstallAnswerer();
    }

    // Waits for something for the loop to do (a posted event, a message, a timer), at most until the
    // time given and a tenth of a second at a time, so that the caller looks at its condition again.
    static void AwaitLoop(std::chrono::steady_clock::time_point until) {
        auto left =
            std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return;
        pollfd p{wsys::PumpDescriptor(), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 100)));
    }

    // A run the step stopped ends at once (its processes are killed), but its end comes through the
    // run's reader thread: it is awaited here, so that what the end shows belongs to the step that
    // stopped the run however loaded the machine is. An end that never comes is reported.
    // Whether the step stopped a run.
    bool AwaitStoppedRun() {
        auto stopped = [this] {
            return app_->currentRun && (app_->currentRun->RunFlags() & execute::runStopped);
        };
        if (!stopped())
            return false;
        auto until = std::chrono::steady_clock::now() + kEndBound;
        while (stopped() && std::chrono::steady_clock::now() < until)
            if (!app_->Kit().Loop().ProcessPending())
                AwaitLoop(until);
        if (stopped())
            Print("the stopped run did not end within " + std::to_string(kEndBound.count()) + " s");
        return true;
    }

    void InstallAnswerer() {
        if (!general::IsStarted())
            return;
        messageNotice *notice = general::GetError();
        if (!notice)
            return;
        notices_ = true;
        notice->answerer = [this](const kitui::Notice &) {
            int answer = 1;
            if (!answers_.empty()) {
                answer = answers_.front();
                answers_.pop_front();
            }
            return answer == 0  ? kitui::Answer::kNo
                   : answer < 0 ? kitui::Answer::kCancel
                                : kitui::Answer::kYes;
        };
    }

    void WatchStatus() {
        pwbshellWindow *main = app_ ? app_->Main() : nullptr;
        if (!main || !main->StatusBar())
            return;
        const std::string &now = main->StatusBar()->Title();
        if (now != status_) {
            status_ = now;
            Notify("status " + status_);
        }
    }

    // The tree row whose label is the text (-1 when none).
    int TreeRow(const std::string &label) {
        projectView *view = app_->Main()->ProjectView();
        kitui::List *list = view ? view->GetList() : nullptr;
        for (int row = 0; list && row < list->RowCount(); ++row)
            if (htreeItem *item = kitui::CellPointer<htreeItem>(list->GetCellValue(row, 0)))
                if (item->GetLabel() == label)
                    return row;
        return -1;
    }

    void ClickTree(const std::string &label, bool twice) {
        projectView *view = app_->Main()->ProjectView();
        if (!view) {
            Print("no tree");
            return;
        }
        if (label == "none") {
            kitui::List *list = view->GetList();
            int rows = list ? list->RowCount() : 0;
            kitui::Rect last =
                rows > 0 ? view->CellRect({rows - 1, 0}) : kitui::Rect{0, view->ViewHeight(), 0, 0};
            driver_.ClickAt(*view, {5, last.y - 5});
            return;
        }
        int row = TreeRow(label);
        if (row < 0) {
            Print("no row " + label);
            return;
        }
        view->ScrollToCell({row, 0});
        kitui::Rect cell = view->CellRect({row, 0});
        kitui::Point at{cell.x + cell.width / 2, cell.y + cell.height / 2};
        if (twice)
            driver_.DoubleClickAt(*view, at);
        else
            driver_.ClickAt(*view, at);
    }

    void ClickRightList(const std::string &text) {
        listRulerItem *right = app_->Main()->RightList();
        ruledList *list = right ? right->List() : nullptr;
        for (int row = 0; list && list->GetList() && row < list->GetList()->RowCount(); ++row)
            if (ruledRow *r = list->RowAt(row); r && !r->columns.empty() && r->columns[0] == text) {
                kitui::Rect cell = list->CellRect({row, 0});
                driver_.ClickAt(*list, {cell.x + 5, cell.y + cell.height / 2});
                return;
            }
        Print("no row " + text);
    }

    folderWindow *FolderWindow() {
        folderWindow *w = app_->FolderWindows() ? app_->FolderWindows()->Window() : nullptr;
        return w && w->IsShown() && w->TreeView() ? w : nullptr;
    }

    void ClickFolderRow(const std::string &label) {
        folderWindow *w = FolderWindow();
        if (!w) {
            Print("no folder window");
            return;
        }
        folderWindowView *view = w->TreeView();
        htreeList *list = view->TreeList();
        for (int row = 0; row < list->RowCount(); ++row)
            if (list->GetItem(row)->GetLabel().rfind(label, 0) == 0) {
                view->ScrollToCell({row, 0});
                kitui::Rect cell = view->CellRect({row, 0});
                driver_.ClickAt(*view, {cell.x + cell.width / 2, cell.y + cell.height / 2});
                return;
            }
        Print("no row " + label);
    }

    void DumpFolders() {
        folderWindow *w = FolderWindow();
        if (!w) {
            Print("folder window closed");
            return;
        }
        htreeList *list = w->TreeView()->TreeList();
        for (int row = 0; row < list->RowCount(); ++row) {
            htreeItem *item = list->GetItem(row);
            Print(std::string(static_cast<std::size_t>(item->GetDepth()) * 2, ' ') + item->GetLabel() +
                  (list->GetRowState(row) ? " +" : "") + (list->IsSelected({row, 0}) ? "  [selected]" : ""));
        }
        std::string on, off;
        for (const auto &command : folderWindow::kMenuTips) {
            const bool *state = kitui::FindCommandState(w, kit::Name(command.tag));
            std::string &into = !state || *state ? on : off;
            into += std::string(into.empty() ? "" : ", ") + command.tag;
        }
        Print("enabled: " + on);
        Print("disabled: " + off);
        std::string popup;
        kitui::Menu *menu = w->TreeView()->ContextMenu();
        for (int i = 0; menu && i < menu->EntryCount(); ++i)
            popup += std::string(popup.empty() ? "" : ", ") + menu->EntryAt(i)->Command().Text();
        Print("popup: " + popup);
    }

    void Dump(const std::string &what) {
        pwbshellWindow *main = app_->Main();
        if (what == "window") {
            std::fputs(driver_.Dump(*main).c_str(), stdout);
        } else if (what == "title") {
            Print("title " + main->Title());
        } else if (what == "tree") {
            projectView *view = main->ProjectView();
            kitui::List *list = view ? view->GetList() : nullptr;
            for (int row = 0; list && row < list->RowCount(); ++row)
                if (htreeItem *item = kitui::CellPointer<htreeItem>(list->GetCellValue(row, 0))) {
                    int depth = 0;
                    for (htreeItem *p = item->parent; p; p = p->parent)
                        ++depth;
                    bool selected = list->IsSelected({row, 0});
                    Print(std::string(static_cast<std::size_t>(depth) * 2, ' ') + item->GetLabel() +
                          (selected ? "  [selected]" : ""));
                }
        } else if (what == "list") {
            listRulerItem *right = main->RightList();
            ruledList *list = right ? right->List() : nullptr;
            for (int row = 0; list && list->GetList() && row < list->GetList()->RowCount(); ++row)
                if (ruledRow *r = list->RowAt(row)) {
                    std::string line;
                    for (const std::string &c : r->columns)
                        line += (line.empty() ? "" : " | ") + c;
                    Print(line);
                }
        } else if (what == "states") {
            std::string on, off;
            for (const char *name : pwbshellWindow::kCommandNames) {
                const bool *state = kitui::FindCommandState(main, kit::Name(name));
                std::string &into = !state || *state ? on : off;
                into += std::string(into.empty() ? "" : ", ") + name;
            }
            for (const char *name : {"Order", "Path"}) {
                const bool *state = kitui::FindCommandState(main, kit::Name(name));
                std::string &into = !state || *state ? on : off;
                into += std::string(into.empty() ? "" : ", ") + name;
            }
            Print("enabled: " + on);
            Print("disabled: " + off);
        } else if (what == "output") {
            // The case's home (its working directory) shown as "HOME".
            const char *home = std::getenv("HOME");
            std::istringstream text(app_->Output().ShownText());
            for (std::string line; std::getline(text, line);) {
                for (std::size_t at; home && *home && (at = line.find(home)) != std::string::npos;)
                    line.replace(at, std::strlen(home), "HOME");
                Print("| " + line);
            }
        } else if (what == "menus") {
            kitui::MenuBar *bar = main->GetMenuBar();
            for (int i = 0; bar && i < bar->MenuCount(); ++i) {
                kitui::Menu *menu = bar->MenuAt(i);
                std::string line = std::to_string(i) + " " + menu->Tag().Text() + ":";
                for (int j = 0; j < menu->EntryCount(); ++j) {
                    kitui::MenuEntry *e = menu->EntryAt(j);
                    // A history entry by its full path (its title is the path shortened).
                    const std::string *path = historyMenu::GetEntryPath(e);
                    line += e->IsSeparator()
                                ? " -"
                                : " [" + (path ? *path : e->Title()) + (e->IsOn() ? " on" : "") + "]";
                }
                Print(line);
            }
        } else if (what == "history") {
            // The "File" menu's projects, newest first, each usable or not.
            historyMenu *history = main->FileHistory();
            for (int i = history ? history->FirstIndex() : 0; history && i < history->EntryCount(); ++i)
                if (const std::string *path = historyMenu::GetEntryPath(history->EntryAt(i)))
                    Print("history " + std::filesystem::path(*path).filename().string() +
                          (history->EntryAt(i)->IsEnabled() ? " enabled" : " disabled"));
        } else if (what == "calls") {
            const char *log = std::getenv("QP44_STANDIN_LOG");
            for (const std::vector<std::string> &words : StandinCalls(log ? log : "")) {
                if (words.empty())
                    continue;
                std::string line = std::filesystem::path(words[0]).filename().string();
                for (std::size_t i = 1; i < words.size(); ++i)
                    line += " " + words[i];
                Print("call " + line);
            }
            if (log)
                std::ofstream(log, std::ios::trunc);
        } else if (what == "stepper") {
            buildStepper *stepper = app_->Stepper();
            Print("stepper mode " + std::to_string(stepper ? stepper->StepperMode() : -1) +
                  (app_->currentRun ? ", a run in progress" : "") +
                  (stepper && !stepper->IsReset() ? ", a build state left" : ""));
        } else if (what == "bars") {
            buttonBar *bar = main->GetButtonBar();
            Print(std::string("message bar ") + (main->IsMessageBarShown() ? "shown" : "hidden") +
                  ", button bar " + (bar && bar->IsVisible() ? "shown" : "hidden"));
        } else if (what == "settings") {
            Print("show path mode " + Settings().showPathMode + ", save preferences " +
                  (Settings().savePreferences ? "on" : "off"));
        } else if (what == "help") {
            Print("help topic " + app_->Kit().Help().Topic());
        } else if (what.rfind("entry ", 0) == 0) {
            kitui::MenuEntry *entry = main->FindMenuEntry(what.substr(6));
            Print(entry ? what + (entry->IsOn() ? " on" : " off") : "no " + what);
        } else if (what == "cpu") {
            // The processor time of the program's own threads so far, its children's not counted.
            rusage usage{};
            ::getrusage(RUSAGE_SELF, &usage);
            auto seconds = [](const timeval &t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
            char text[64];
            std::snprintf(text, sizeof text, "cpu %.3f", seconds(usage.ru_utime) + seconds(usage.ru_stime));
            Print(text);
        } else if (what == "cwd") {
            std::error_code error;
            Print("cwd " + std::filesystem::current_path(error).string());
        } else if (what == "errors") {
            myErrorWindow *errors = ErrorWindow();
            Print(errors && errors->IsOpen() ? "error window open" : "error window closed");
            // The rows the error tree shows, indented by depth below its root.
            kitui::List *list = errors && errors->Tree() ? errors->Tree()->GetList() : nullptr;
            for (int row = 0; errors && errors->IsOpen() && list && row < list->RowCount(); ++row)
                if (htreeItem *item = kitui::CellPointer<htreeItem>(list->GetCellValue(row, 0))) {
                    int depth = 0;
                    for (htreeItem *p = item->parent; p; p = p->parent)
                        ++depth;
                    Print(std::string(static_cast<std::size_t>(depth) * 2, ' ') + item->GetLabel());
                }
        } else if (what == "folders") {
            DumpFolders();
        } else {
            Print("no dump " + what);
        }
    }

    // An open window other than the main window, by its title or tag.
    kitui::Window *OpenWindow(const std::string &name) {
        for (kitui::Window *w : kitui::Window::All())
            if (w != app_->Main() && w->IsOpen() && (w->Title() == name || w->Tag().Text() == name))
                return w;
        return nullptr;
    }

    void WorkDialog(const std::string &word, const std::string &rest) {
        std::vector<std::string> parts;
        std::size_t start = 0;
        for (std::size_t bar; (bar = rest.find('|', start)) != std::string::npos && parts.size() < 2;
             start = bar + 1)
            parts.push_back(rest.substr(start, bar - start));
        parts.push_back(rest.substr(start));
        kitui::Window *w = OpenWindow(parts[0]);
        if (!w) {
            Print("no window " + parts[0]);
            return;
        }
        if (word == "dialog") {
            std::fputs(driver_.Dump(*w).c_str(), stdout);
            return;
        }
        kitui::Item *item = parts.size() > 1 ? driver_.FindItem(*w, parts[1]) : nullptr;
        if (!item)
            if (auto *dialog = dynamic_cast<kitui::Dialog *>(w); dialog && parts.size() > 1)
                for (int i = 0; i < dialog->ItemCount() && !item; ++i)
                    if (dialog->ItemAt(i)->Title() == parts[1])
                        item = dialog->ItemAt(i);
        if (!item) {
            Print("no item " + (parts.size() > 1 ? parts[1] : std::string()));
            return;
        }
        if (word == "click") {
            // a notebook's page by its tab: the notebook is the path's step before the page
            auto *page = dynamic_cast<kitui::NotebookPage *>(item);
            auto *notebook = page && parts[1].rfind('/') != std::string::npos
                                 ? dynamic_cast<kitui::Notebook *>(
                                       driver_.FindItem(*w, parts[1].substr(0, parts[1].rfind('/'))))
                                 : nullptr;
            if (auto *button = dynamic_cast<kitui::Button *>(item))
                button->Press();
            else if (notebook)
                driver_.SelectTab(*notebook, notebook->PageIndex(page));
            else
                driver_.Click(*item);
            return;
        }
        auto *text = dynamic_cast<kitui::TextItem *>(item);
        if (!text || parts.size() < 3) {
            Print("no text " + parts[1]);
            return;
        }
        // Typed: the field emptied, then the text keyed in.
        text->SetFocus();
        text->SelectAll();
        driver_.Key(wsys::kKeyDelete);
        driver_.Type(parts[2]);
    }

    void Execute(const std::string &line) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        pwbshellWindow *main = app_->Main();
        if (word[0] == '#') {
            return;
        } else if (word == "answer") {
            for (int n; in >> n;)
                answers_.push_back(n);
        } else if (word == "menu") {
            // In the main window, or "TITLE|PATH" in the open window with that title (or tag).
            std::string rest = Rest(in);
            std::size_t bar = rest.find('|');
            kitui::Window *w = bar == std::string::npos ? main : OpenWindow(rest.substr(0, bar));
            if (!w)
                Print("no window " + rest.substr(0, bar));
            else if (!driver_.ChooseMenu(*w, bar == std::string::npos ? rest : rest.substr(bar + 1)))
                Print("no menu entry");
        } else if (word == "select") {
            ClickTree(Rest(in), false);
        } else if (word == "doubleclick") {
            ClickTree(Rest(in), true);
        } else if (word == "rowclick") {
            ClickRightList(Rest(in));
        } else if (word == "folderclick") {
            ClickFolderRow(Rest(in));
        } else if (word == "command") {
            std::string name = Rest(in);
            kitui::Attributes attributes;
            if (!main->IssueCommand(kit::Name(name), attributes))
                Print("refused " + name);
        } else if (word == "issue") {
            std::string rest = Rest(in);
            std::size_t bar = rest.find('|');
            kitui::Window *w = bar == std::string::npos ? nullptr : OpenWindow(rest.substr(0, bar));
            kitui::Attributes attributes;
            if (!w)
                Print("no window " + rest.substr(0, bar));
            else if (!w->IssueCommand(kit::Name(rest.substr(bar + 1)), attributes))
                Print("refused " + rest.substr(bar + 1));
        } else if (word == "server") {
            // A line to the editor server's stand-in through its control pipe; after "exit", until
            // the client has noticed that the server is gone.
            std::string text = Rest(in) + "\n";
            const char *control = std::getenv("PWBSRV_CONTROL");
            int fd = control ? ::open(control, O_WRONLY | O_NONBLOCK | O_CLOEXEC) : -1;
            if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
                Print("no server");
            if (fd >= 0)
                ::close(fd);
            editorClient *editor = app_->EditorClient();
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (text == "exit\n" && editor && editor->IsConnected() &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else if (word == "dialog" || word == "set" || word == "click") {
            WorkDialog(word, Rest(in));
        } else if (word == "chooser") {
            pwbfilechsr *chooser = general::GetFileChooser();
            std::string path = Rest(in);
            if (!chooser) {
                Print("no chooser");
            } else if (path == "cancel") {
                chooser->Close();
            } else if (!chooser->HandleApply(kit::Path(path))) {
                Print("chooser refused " + path);
            } else {
                chooser->Close();
            }
        } else if (word == "switch") {
            if (int result = app_->SwitchToolset(kit::Name(Rest(in))); result != 0)
                Print("switch " + std::to_string(result));
        } else if (word == "preference") {
            std::string rest = Rest(in);
            std::size_t blank = rest.rfind(' ');
            std::string name = rest.substr(0, blank == std::string::npos ? 0 : blank);
            bool on = blank != std::string::npos && rest.substr(blank + 1) == "on";
            applicationSettings &settings = Settings();
            bool *flag = name == "Stop on error"         ? &settings.stopOnError
                         : name == "Keep history"        ? &settings.keepHistory
                         : name == "Simulate build"      ? &settings.simulateBuild
                         : name == "Wait for completion" ? &settings.waitForCompletion
                         : name == "log file"            ? &settings.logFile
                                                         : nullptr;
            if (flag)
                *flag = on;
            else
                Print("no preference " + name);
        } else if (word == "wait") {
            auto busy = [this] { return Busy(); };
            int seconds = static_cast<int>(kEndBound.count());
            in >> seconds;
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
            while (busy() && std::chrono::steady_clock::now() < until) {
                Settle();
                WatchStatus();
                // While a tool runs its end comes as posted events: the loop waits for them, never
                // past the bound (an end that never comes ends the wait, not the test's time).
                if (busy())
                    AwaitLoop(until);
            }
            Settle();
            if (busy())
                Print("still running after " + std::to_string(seconds) + " s");
        } else if (word == "button") {
            std::string text = Rest(in);
            buttonBar *bar = main->GetButtonBar();
            buttonBarButton *found = nullptr;
            for (int i = 0; bar && i < bar->ItemCount() && !found; ++i)
                if (buttonBarButton *b = buttonBarButton::CastDown(bar->ItemAt(i));
                    b && b->description == text)
                    found = b;
            if (found)
                driver_.Click(*found);
            else
                Print("no button " + text);
        } else if (word == "file") {
            // A program started detached writes it: its end is awaited, not a time.
            std::string path = Rest(in);
            auto complete = [&path] {
                std::ifstream file(path);
                std::string line, last;
                while (std::getline(file, line))
                    last = line;
                return last == "end";
            };
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!complete() && std::chrono::steady_clock::now() < until) {
                Settle();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            std::ifstream file(path);
            if (!file)
                Print("no file " + path);
            for (std::string line; std::getline(file, line);)
                Print("| " + line);
            std::filesystem::remove(path);
        } else if (word == "touch") {
            // A file changed after what the build made of it: its time a little ahead of now.
            const std::string path = Rest(in);
            const struct timespec later[2] = {{::time(nullptr) + 5, 0}, {::time(nullptr) + 5, 0}};
            if (::utimensat(AT_FDCWD, path.c_str(), later, 0) != 0)
                Print("cannot touch " + path);
        } else if (word == "exists") {
            // Whether a file is there (a build's output), and its size.
            const std::string path = Rest(in);
            struct stat st {};
            if (::stat(path.c_str(), &st) == 0)
                Print(path + " is there, " + std::to_string(st.st_size) + " bytes");
            else
                Print(path + " is not there");
        } else if (word == "await") {
            // A file a running tool writes: its coming is awaited (within the bound of a run's end).
            const std::string path = Rest(in);
            auto until = std::chrono::steady_clock::now() + kEndBound;
            while (::access(path.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < until) {
                Settle();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (::access(path.c_str(), F_OK) != 0)
                Print("no " + path + " after " + std::to_string(kEndBound.count()) + " s");
        } else if (word == "lines") {
            // The lines of a file (a saved makefile) that hold a text: "lines FILE TEXT".
            std::string path, text;
            in >> path;
            text = Rest(in);
            std::ifstream file(path);
            if (!file)
                Print("no file " + path);
            for (std::string line; std::getline(file, line);)
                if (line.find(text) != std::string::npos)
                    Print("| " + line);
        } else if (word == "remove") {
            const std::string path = Rest(in);
            if (::unlink(path.c_str()) != 0)
                Print("cannot remove " + path);
        } else if (word == "keep") {
            // The stand-in's log so far kept under another name; the next calls start a new one.
            const char *log = std::getenv("QP44_STANDIN_LOG");
            const std::string path = Rest(in);
            if (!log || std::rename(log, path.c_str()) != 0)
                std::ofstream(path, std::ios::trunc);
        } else if (word == "idle") {
            Settle();
        } else if (word == "dump") {
            Dump(Rest(in));
        } else {
            Print("unknown command " + word);
        }
    }

    // How long a tool run's end is awaited (a stopped one's, and by default a wait's).
    static constexpr std::chrono::seconds kEndBound{60};

    kitui::TestDriver driver_;
    pwbApplication *app_ = nullptr;
    std::deque<int> answers_;
    std::string status_;
    bool holding_ = false;
    bool stopEnded_ = false; // the step handled the end of a command of a run it stopped
    std::vector<std::string> held_; // notifications held while a run goes on
    bool notices_ = false;
};

} // namespace

int main(int argc, char **argv) {
    auto backend = std::make_unique<wsys::HeadlessBackend>();
    wsys::HeadlessBackend &headless = *backend;
    driverSession session(headless);
    startupOptions options;
    options.backend = std::move(backend);
    options.runLoop = [&session](pwbApplication &app) { session.Run(app); };
    int status = ProjectManagerMain(argc, argv, std::move(options));
    Print("status " + std::to_string(status));
    return status;
}
