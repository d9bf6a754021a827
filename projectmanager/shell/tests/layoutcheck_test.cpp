// Every window and dialog of pwbmake opened at its default size, with the texts measured in the fonts
// the screen draws them in: no text is wider than its control and no list row is cut short.
#include "optionfixture.h"

#include "platform/kitui/items.h"
#include "platform/window/layoutcheck.h"
#include "projectmanager/shell/bareditor.h"
#include "projectmanager/shell/buttonbar.h"
#include "projectmanager/shell/environwindow.h"
#include "projectmanager/shell/folderwindow.h"
#include "projectmanager/shell/macroeditor.h"
#include "projectmanager/shell/propertiesdialog.h"
#include "projectmanager/shell/settingswindow.h"

#include <functional>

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
};

TEST_F(EveryWindow, ShowsEveryTextWholeAtItsDefaultSize) {
    std::string report = Check("main window");
    OpenProject();
    Select("a.c");
    report += Check("main window with a project");

    ASSERT_TRUE(Issue("About"));
    report += Check("About");
    CloseAllButTheMainWindow();

    ASSERT_TRUE(Issue("Settings"));
    report += Check("Settings");
    if (settingsWindow *w = CurrentSettingsWindow())
        w->Close();
    Settle();

    for (const char *label : {"demo.mak", "a.lku", "a.c"}) {
        Select(label);
        ASSERT_TRUE(Issue("Properties"));
        report += Check(std::string("Properties of ") + label);
    }
    if (propertyWindow *w = application->dialogs->PropertyWindow())
        w->Close();
    Settle();

    // Each tool's options, for the first of a source, its module and the project that has them.
    for (kit::Name action : Tools().GetActionTagList())
        for (kit::Name toolTag : Tools().GetToolTagList(action)) {
            if (!Tools().GetOptionSet(toolTag))
                continue;
            for (const char *label : {"a.c", "a.lku", "demo.mak"}) {
                Select(label);
                optionWindow *w = Open(toolTag.Text().c_str());
                if (!w || !wsys::IsVisible(w->Handle()))
                    continue;
                report += Check("options of " + toolTag.Text());
                CloseAllButTheMainWindow();
                break;
            }
        }

    for (const char *window : {"Options folder", "Environment variables", "Search paths", "System dependencies paths",
                               "Filename extensions", "Macro editor"}) {
        ASSERT_TRUE(Issue(window)) << window;
        report += Check(window);
        CloseAllButTheMainWindow();
    }

    ASSERT_TRUE(Issue("Customize button bar"));
    buttonBarEditor *editor = application->Main()->GetButtonBar()->Editor();
    ASSERT_TRUE(editor && editor->IsOpen());
    report += Check("Customize button bar");
    // Add...: the button editor on a new button, as the editor's tool bar opens it.
    driver->Click(*driver->FindItem(*editor, "Notebook/Toolbar/AddHurl"));
    Settle();
    ASSERT_TRUE(editor->IsButtonEditorOpen());
    report += Check("a new button");

    EXPECT_EQ(report, "");
}

} // namespace
} // namespace pwb
