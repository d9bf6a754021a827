// Every window and dialog of pwbmake opened at its default size, with the texts measured in the fonts
// the screen draws them in: no text is wider than its control and no list row is cut short; and at
// other sizes, every control whole inside its window and clear of the others.
#include "optionfixture.h"

#include "platform/kitui/items.h"
#include "platform/kitui/listview.h"
#include "platform/window/headless.h"
#include "platform/window/layoutcheck.h"
#include "projectmanager/shell/bareditor.h"
#include "projectmanager/shell/buttonbar.h"
#include "projectmanager/shell/environwindow.h"
#include "projectmanager/shell/errorwindow.h"
#include "projectmanager/shell/folderwindow.h"
#include "projectmanager/shell/macroeditor.h"
#include "projectmanager/shell/propertiesdialog.h"
#include "projectmanager/shell/settingswindow.h"

#include <functional>
#include <map>

namespace pwb {
namespace {

class EveryWindow : public OptionWindowsTest {
  protected:
    EveryWindow() { installedFonts = true; }

    // The faults of every shown window, each line led by what was opened; every page of each
    // notebook shown in turn.
    std::string Check(const std::string &opened) {
        Settle();
        std::string report = Faults(opened);
        std::vector<kitui::Notebook *> notebooks;
        std::function<void(kitui::ItemHost *)> find = [&](kitui::ItemHost *host) {
            for (int i = 0; host && i < host->ItemCount(); ++i) {
                kitui::Item *item = host->ItemAt(i);
                if (auto *notebook = dynamic_cast<kitui::Notebook *>(item)) {
                    notebooks.push_back(notebook);
                    for (int page = 0; page < notebook->PageCount(); ++page)
                        find(notebook->PageAt(page));
                }
                find(dynamic_cast<kitui::ItemHost *>(item));
            }
        };
        for (wsys::Handle top : wsys::GetTopLevelWindows())
            if (wsys::IsVisible(top))
                find(dynamic_cast<kitui::ItemHost *>(kitui::Window::FromHandle(top)));
        for (kitui::Notebook *notebook : notebooks) {
            const int shown = notebook->CurrentIndex();
            for (int page = 0; page < notebook->PageCount(); ++page) {
                if (page == shown)
                    continue;
                notebook->SelectPage(page);
                Settle();
                report += Faults(opened + ", page " + notebook->PageTitles()[static_cast<std::size_t>(page)]);
            }
            notebook->SelectPage(shown);
            Settle();
        }
        return report;
    }
    std::string Faults(const std::string &opened) {
        driver->Pump();
        std::string report;
        for (const wsys::LayoutFault &fault : wsys::CheckAllLayouts())
            report += opened + ": " + wsys::DescribeLayoutFault(fault) + "\n";
        return report;
    }
    void CloseAllButTheMainWindow() {
        for (wsys::Handle top : wsys::GetTopLevelWindows())
            if (top != application->Main()->Handle() && wsys::IsVisible(top))
                if (kitui::Window *w = kitui::Window::FromHandle(top))
                    w->CloseRequested(); // as the close box does
        Settle();
    }
    bool Issue(const char *command) {
        bool done = application->Main()->IssueCommand(command);
        Settle();
        return done;
    }
    // Opens every window and dialog of the program in turn (each tool's options for the first of a
    // source, its module and the project that has them) and answers what `check` reports of each.
    std::string Visit(const std::function<std::string(const std::string &)> &check) {
        std::string report = check("main window");
        OpenProject();
        Select("a.c");
        report += check("main window with a project");

        EXPECT_TRUE(Issue("About"));
        report += check("About");
        CloseAllButTheMainWindow();

        EXPECT_TRUE(Issue("Settings"));
        report += check("Settings");
        if (settingsWindow *w = CurrentSettingsWindow())
            w->Close();
        Settle();

        for (const char *label : {"demo.mak", "a.lku", "a.c"}) {
            Select(label);
            EXPECT_TRUE(Issue("Properties"));
            report += check(std::string("Properties of ") + label);
        }
        if (propertyWindow *w = application->dialogs->PropertyWindow())
            w->Close();
        Settle();

        for (kit::Name action : Tools().GetActionTagList())
            for (kit::Name toolTag : Tools().GetToolTagList(action)) {
                if (!Tools().GetOptionSet(toolTag))
                    continue;
                for (const char *label : {"a.c", "a.lku", "demo.mak"}) {
                    Select(label);
                    optionWindow *w = Open(toolTag.Text().c_str());
                    if (!w || !wsys::IsVisible(w->Handle()))
                        continue;
                    report += check("options of " + toolTag.Text());
                    CloseAllButTheMainWindow();
                    break;
                }
            }

        for (const char *window : {"Options folder", "Environment variables", "Search paths",
                                   "System dependencies paths", "Filename extensions", "Macro editor"}) {
            EXPECT_TRUE(Issue(window)) << window;
            report += check(window);
            CloseAllButTheMainWindow();
        }

        // The error window, as a compiler's error opens it.
        if (ShowErrorWindow(*application, Tools(), kit::Name("C Compile"), 0, "qp44cc -c a.c ",
                            {"\"a.c\", line 12: error: undefined symbol x"}, dir))
            report += check("Error window");
        else
            report += "no error window\n";
        CloseAllButTheMainWindow();

        EXPECT_TRUE(Issue("Customize button bar"));
        buttonBarEditor *editor = application->Main()->GetButtonBar()->Editor();
        EXPECT_TRUE(editor && editor->IsOpen());
        if (!editor)
            return report + "no button bar editor\n";
        report += check("Customize button bar");
        // Add...: the button editor on a new button, as the editor's tool bar opens it.
        driver->Click(*driver->FindItem(*editor, "Notebook/Toolbar/AddHurl"));
        Settle();
        EXPECT_TRUE(editor->IsButtonEditorOpen());
        report += check("a new button");
        return report;
    }

    // The backend's surface of a shown top-level window, and its number.
    wsys::SurfaceId SurfaceIdOf(wsys::Handle top) {
        for (wsys::SurfaceId id = 1; id < 1000; ++id)
            if (const auto *s = backend->GetSurface(id); s && s->visible && s->title == wsys::GetText(top))
                return id;
        return 0;
    }
    // The window system gives the window another size, as its window manager does when the user drags
    // the frame: no place is given.
    void ResizeByServer(wsys::SurfaceId id, const wsys::Rect &rect) {
        backend->Move(id, rect, false);
        wsys::InputEvent configure;
        configure.type = wsys::InputEvent::kConfigure;
        configure.surface = id;
        configure.rect = rect;
        backend->Feed(configure);
        Settle();
    }
    // The room one row of a list and its scroll bars (each with its two arrows) take: a list given
    // less shows nothing the user can read or scroll to.
    static kitui::Point ListRowRoom(const kitui::ListView &list) {
        const int bar = wsys::kScrollBarWidth;
        const int row = list.GetList() && list.GetList()->RowCount() ? list.RowHeight(0)
                                                                     : kitui::ListView::kDefaultRowHeight;
        return {3 * bar, std::max(row, 2 * bar) + bar};
    }
    // Calls `visit` on every list of the window, those of notebook pages not shown included.
    static void EachList(wsys::Handle top, const std::function<void(kitui::ListView &)> &visit) {
        std::function<void(kitui::ItemHost *)> walk = [&](kitui::ItemHost *host) {
            for (int i = 0; host && i < host->ItemCount(); ++i) {
                kitui::Item *item = host->ItemAt(i);
                if (auto *list = dynamic_cast<kitui::ListView *>(item))
                    visit(*list);
                if (auto *notebook = dynamic_cast<kitui::Notebook *>(item))
                    for (int page = 0; page < notebook->PageCount(); ++page)
                        walk(notebook->PageAt(page));
                walk(dynamic_cast<kitui::ItemHost *>(item));
            }
        };
        walk(dynamic_cast<kitui::ItemHost *>(kitui::Window::FromHandle(top)));
    }
    // Every shown list keeps the room for a row and its scroll bars at every size the window takes,
    // or as much of it as the window's default layout gives it (`designed`: each list's size there).
    std::string ListRoom(wsys::Handle top) {
        std::string report;
        EachList(top, [&](kitui::ListView &list) {
            if (!list.IsShown() || !designed_.contains(&list))
                return;
            const kitui::Rect b = list.Bounds(), at = designed_[&list];
            const kitui::Point room = ListRowRoom(list);
            if (b.width < std::min(room.x, at.width) || b.height < std::min(room.y, at.height))
                report += "list " + list.Describe() + ": " + std::to_string(b.width) + "x" +
                          std::to_string(b.height) + ", less than a row and its scroll bars (" +
                          std::to_string(room.x) + "x" + std::to_string(room.y) + ")\n";
        });
        return report;
    }
    std::map<const kitui::ListView *, kitui::Rect> designed_;

    // The placement and text faults of one window as it stands, each line led by `when`; every page
    // of its notebooks shown in turn. Made smaller than its default size, list rows may be cut (their
    // scroll bars reach the rest); labels, buttons and captions stay whole.
    std::string Placement(wsys::Handle top, const std::string &when, bool rowsMayBeCut) {
        auto faults = [&] {
            driver->Pump();
            std::vector<wsys::LayoutFault> cut = wsys::CheckLayout(top);
            if (rowsMayBeCut)
                std::erase_if(cut, [](const wsys::LayoutFault &f) {
                    return f.kind == "list row" || f.kind == "list cell" || f.kind == "tree item" ||
                           f.kind == "column heading";
                });
            return wsys::LayoutReport(cut) + wsys::CheckPlacement(top) + ListRoom(top);
        };
        std::string found = faults();
        std::vector<kitui::Notebook *> notebooks;
        std::function<void(kitui::ItemHost *)> find = [&](kitui::ItemHost *host) {
            for (int i = 0; host && i < host->ItemCount(); ++i) {
                kitui::Item *item = host->ItemAt(i);
                if (auto *notebook = dynamic_cast<kitui::Notebook *>(item)) {
                    notebooks.push_back(notebook);
                    for (int page = 0; page < notebook->PageCount(); ++page)
                        find(notebook->PageAt(page));
                }
                find(dynamic_cast<kitui::ItemHost *>(item));
            }
        };
        find(dynamic_cast<kitui::ItemHost *>(kitui::Window::FromHandle(top)));
        for (kitui::Notebook *notebook : notebooks) {
            const int shown = notebook->CurrentIndex();
            for (int page = 0; page < notebook->PageCount(); ++page)
                if (page != shown) {
                    notebook->SelectPage(page);
                    Settle();
                    found += faults();
                }
            notebook->SelectPage(shown);
            Settle();
        }
        std::string report;
        for (std::size_t at = 0, end; at < found.size(); at = end + 1) {
            end = found.find('\n', at);
            report += when + ": " + found.substr(at, end - at + 1);
        }
        return report;
    }
    // Every shown window at its default size, a larger one and smaller ones, each size asked by the
    // program (as it sets a stored size) and by the user through the window manager (which gives no
    // less than the least size it was told); the window is given its default size back.
    std::string Sizes(const std::string &opened) {
        Settle();
        std::string report;
        const std::vector<kitui::Window *> windows = kitui::Window::All();
        for (kitui::Window *window : windows) {
            const wsys::Handle top = window->Handle();
            if (window->IsPopup() || !wsys::IsVisible(top))
                continue;
            const std::string title = opened + " (" + wsys::GetText(top) + ")";
            const wsys::Rect made = wsys::GetWindowRect(top);
            const wsys::Point least = wsys::GetMinimumSize(top);
            const wsys::SurfaceId id = SurfaceIdOf(top);
            if (least.x <= 0 || least.y <= 0 || least.x > made.Width() || least.y > made.Height() || !id ||
                backend->GetSurface(id)->minimumSize != least) {
                report += title + ": least size " + std::to_string(least.x) + "x" + std::to_string(least.y) +
                          " not told, or above its default " + std::to_string(made.Width()) + "x" +
                          std::to_string(made.Height()) + "\n";
                continue;
            }
            designed_.clear();
            EachList(top, [&](kitui::ListView &list) { designed_[&list] = list.Bounds(); });
            report += Placement(top, title + " default", false);
            const std::pair<int, int> sizes[] = {{made.Width() + 120, made.Height() + 90},
                                                 {made.Width() * 2 / 3, made.Height() * 2 / 3},
                                                 {least.x, least.y},
                                                 {200, 150},
                                                 {1, 1}};
            for (auto [width, height] : sizes)
                for (const int by : {0, 1, 2}) {
                    const bool byUser = by > 0;
                    if (byUser) {
                        // The window manager gives no less than the least it was told; one that
                        // ignores it (2) gives the size asked, and the window takes its least back.
                        wsys::Rect asked = wsys::GetWindowRect(top);
                        asked.right = asked.left + (by == 2 ? width : std::max(width, least.x));
                        asked.bottom = asked.top + (by == 2 ? height : std::max(height, least.y));
                        ResizeByServer(id, asked);
                    } else {
                        kitui::Rect r = window->GetRect();
                        r.y += r.height - height; // the upper left corner stays
                        r.width = width;
                        r.height = height;
                        window->SetRect(r);
                        Settle();
                    }
                    const wsys::Rect now = wsys::GetWindowRect(top);
                    const std::string when = title + " " + std::to_string(width) + "x" + std::to_string(height) +
                                             (by == 2 ? " past the hint" : byUser ? " by the user" : " by the program");
                    if (now.Width() != std::max(width, least.x) || now.Height() != std::max(height, least.y))
                        report += when + ": became " + std::to_string(now.Width()) + "x" +
                                  std::to_string(now.Height()) + "\n";
                    report += Placement(top, when, now.Width() < made.Width() || now.Height() < made.Height());
                }
            kitui::Rect back = window->GetRect();
            back.y += back.height - made.Height();
            back.width = made.Width();
            back.height = made.Height();
            window->SetRect(back);
            Settle();
        }
        return report;
    }
};

TEST_F(EveryWindow, ShowsEveryTextWholeAtItsDefaultSize) {
    std::string report = Visit([&](const std::string &opened) { return Check(opened); });
    EXPECT_EQ(report, "");
}

// Made larger or smaller, by the program or by the user, every window keeps each control whole
// inside it and clear of the others; it is held to the least size its layout holds, which its
// window manager is told.
TEST_F(EveryWindow, LaysItsControlsOutForTheSizeItHas) {
    std::string report = Visit([&](const std::string &opened) { return Sizes(opened); });
    EXPECT_EQ(report, "");
}

} // namespace
} // namespace pwb
