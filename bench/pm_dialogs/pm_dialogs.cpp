// The project manager's setting windows headless: an option window moved between two elements of a
// tool with 40 options, and applied with 1,000 elements waiting; the macro editor applied with 2,000
// user-defined macros (the self-reference check and the store); the options folder window's tree
// rebuilt for a hundred projects of ten folders each.
#include "bench/pm_shell/headlessapp.h"
#include "platform/kit/resource.h"
#include "platform/kitui/application.h"
#include "platform/window/headless.h"
#include "projectmanager/model/optset.h"
#include "projectmanager/model/toolset.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"
#include "projectmanager/shell/folderwindow.h"
#include "projectmanager/shell/macroeditor.h"
#include "projectmanager/shell/optionwindow.h"
#include "projectmanager/shell/pwbapp.h"
#include "projectmanager/shell/shellwindow.h"
#include "projectmanager/shell/startup.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

using namespace pwb;

using pmbench::Settle;

// Runs the body with an application started on the build root. The benchmarks do all their work
// inside the body, as the application is only theirs there.
template <class Body> void WithApplication(Body body) { pmbench::WithApplication(QP44_BUILD_ROOT, body); }

// A tool of 40 options (20 switches, 10 texts, 10 menus) and a flat layout with a control for each.
struct fortyOptions {
    kit::ResDict tool, layout;
    // Writes the tool and the layout as resource text side by side. An option and its control are
    // given the same tag, which is how FindOptionItem can be asked for a control by its option's
    // tag.
    fortyOptions() {
        std::string options, items;
        for (int i = 0; i < 40; ++i) {
            const std::string tag = "o" + std::to_string(i);
            // Four columns and ten rows: option 5 sits at x = 158, y = 38. The last control ends
            // at 598 by 302, inside the window's 620 by 340.
            const int x = 8 + (i % 4) * 150, y = 8 + (i / 4) * 30;
            const std::string rect = "\"Rect\" = ints [" + std::to_string(x) + ", " + std::to_string(y) + ", 140, 24]";
            // The separator goes in front of each entry but the first. The comma operator puts
            // both appends under the one condition, and testing options alone is enough because
            // the two texts grow together.
            if (!options.empty())
                options += ",\n", items += ",\n";
            if (i < 20) {
                options += "{ \"Tag\" = name \"" + tag + "\" \"Switch\" = '-' \"Type\" = 0 \"String\" = \"-" + tag + "\" }";
                items += "{ \"Class\" = \"toggle\" \"Tag\" = \"" + tag + "\" " + rect + " }";
            } else if (i < 30) {
                options += "{ \"Tag\" = name \"" + tag + "\" \"Switch\" = '-' \"Type\" = 1 \"String\" = \"-" + tag + " \" }";
                items += "{ \"Class\" = \"text\" \"Tag\" = \"" + tag + "\" " + rect + " }";
            } else {
                // The three strings, for example "-ao30", "-bo30" and "-co30", appear again as the
                // control's entries, and Values() picks one of them. All three places have to
                // spell them alike.
                options += "{ \"Tag\" = name \"" + tag + "\" \"Switch\" = '-' \"Type\" = 8 \"String\" = strings [\"-a" +
                           tag + "\", \"-b" + tag + "\", \"-c" + tag + "\"] }";
                items += "{ \"Class\" = \"optionmenu\" \"Tag\" = \"" + tag + "\" \"Entries\" = strings [\"-a" + tag +
                         "\", \"-b" + tag + "\", \"-c" + tag + "\"] " + rect + " }";
            }
        }
        // The name "T" is the one the benchmarks pass to the option set and to SetToolTag.
        tool = kit::ParseResourceText("\"name\" = name \"T\"\n\"option\" = dicts [\n" + options + "\n]\n", "tool.vr");
        layout = kit::ParseResourceText("\"Class\" = \"confirm\" \"Title\" = \"Forty\" \"Size\" = ints [620, 340]\n"
                                        "\"ItemList\" = { \"Objects\" = dicts [\n" + items + "\n] }\n",
                                        "layout.vr");
    }
    // Values of an element: every other switch on, texts and menus by the element's number.
    OptValueArray Values(const optionSet &set, int element) const {
        // Values are placed by the option's index in the set. Element 1 has "-o0", nothing for o1,
        // "value1_o20" and "-bo30"; element 2 has nothing for o0, "-o1", "value2_o20" and "-co30".
        // An odd and an even number therefore differ in all 40 places.
        ValueArray values(static_cast<std::size_t>(set.Count()));
        for (int i = 0; i < set.Count(); ++i) {
            const std::string tag = "o" + std::to_string(i);
            if (i < 20)
                values[static_cast<std::size_t>(i)] = (i + element) % 2 ? Value("-" + tag) : std::nullopt;
            else if (i < 30)
                values[static_cast<std::size_t>(i)] = "value" + std::to_string(element) + "_" + tag;
            else
                values[static_cast<std::size_t>(i)] = (element % 2 ? "-b" : "-c") + tag;
        }
        return values;
    }
};

void BM_OptionShowElement(benchmark::State &state) {
    WithApplication([&state](pwbApplication &app) {
        fortyOptions forty;
        optionSet set(forty.tool, app.Toolset()->Tag(), kit::Name("T"));
        const kit::Name e1("e1"), e2("e2");
        set.SetValueTable(e1, forty.Values(set, 1), 0, 0);
        set.SetValueTable(e2, forty.Values(set, 2), 0, 0);
        optionWindow w(forty.layout, "Forty", app.Toolset()->Tag(), &set, nullptr);
        w.SetToolTag(kit::Name("T"));
        // The window opens on e1 and the first timed call shows e2, so every call really moves to
        // the other element.
        w.OpenFor(e1, "e1", kit::Name());
        Settle(app);
        int i = 0;
        for (auto _ : state) {
            if (++i % 2)
                w.ShowElement(e2, "e2", kit::Name());
            else
                w.ShowElement(e1, "e1", kit::Name());
        }
        // The window holds a pointer to the set, so it is closed and its events are handled while
        // the set still exists.
        w.Close();
        Settle(app);
    });
}
BENCHMARK(BM_OptionShowElement)->Unit(benchmark::kMicrosecond);

void BM_OptionApplyThousandPending(benchmark::State &state) {
    WithApplication([&state](pwbApplication &app) {
        fortyOptions forty;
        optionSet set(forty.tool, app.Toolset()->Tag(), kit::Name("T"));
        optionWindow w(forty.layout, "Forty", app.Toolset()->Tag(), &set, nullptr);
        w.SetToolTag(kit::Name("T"));
        std::vector<kit::Name> tags;
        for (int e = 0; e < 1000; ++e)
            tags.emplace_back("e" + std::to_string(e));
        w.OpenFor(tags[0], "e0", kit::Name());
        Settle(app);
        int round = 0;
        for (auto _ : state) {
            // Filling the controls for 1,000 elements is set-up and stays out of the time; only
            // the apply and the events that follow it are measured.
            state.PauseTiming();
            // Each element shown, its values changed in the controls, then the next one shown.
            ++round;
            for (const kit::Name &tag : tags) {
                w.ShowElement(tag, tag.Text(), kit::Name());
                // Rounds alternate between odd and even, so each one changes all 40 values of each
                // element and no apply finds the values of the round before. An option without a
                // control is passed over.
                for (int i = 0; i < set.Count(); ++i)
                    if (optionControlItem *item = w.FindOptionItem(set.Description(i).Tag()))
                        set.Description(i).SetControlValue(*item, (*forty.Values(set, round))[static_cast<std::size_t>(i)]);
                // The controls were set by code and not by a user, so the window is told of the
                // change explicitly.
                w.MarkModified();
            }
            state.ResumeTiming();
            w.HandleApply();
            Settle(app);
        }
        // Fewer than 1,000 tables would mean that the apply skipped elements, and its time would
        // look better than it is.
        if (set.GetTableCount() < 1000)
            state.SkipWithError("the pending elements were not stored");
        w.Close();
        Settle(app);
    });
}
BENCHMARK(BM_OptionApplyThousandPending)->Unit(benchmark::kMillisecond);

void BM_MacroEditorApply(benchmark::State &state) {
    WithApplication([&state](pwbApplication &app) {
        if (!OpenMacroEditor())
            return;
        macroSetWindow *w = MacroEditorWindow();
        // 2,000 macros, each naming one made before it (a tree eleven levels deep).
        NamedValues macros;
        // Macro i names macro i / 2, which is always a smaller number, so no chain leads back to
        // itself. The longest runs M1999, M999, M499, M249, M124, M62, M31, M15, M7, M3, M1, M0:
        // eleven steps.
        for (int i = 0; i < 2000; ++i)
            macros.emplace_back("M" + std::to_string(i),
                                i == 0 ? std::string("/opt/qp44") : "$(M" + std::to_string(i / 2) + ")/d" + std::to_string(i));
        int round = 0;
        for (auto _ : state) {
            state.PauseTiming();
            // A value changed each round, so that every Apply stores.
            macros[1999].second = "$(M999)/r" + std::to_string(++round);
            // The editor gets the full list again each round, and ListChanged() comes after it so
            // that the window works from the new contents. Only the last macro differs, and it
            // still names M999, so the depth stays the same.
            w->EditLists()->userDefined = macros;
            w->ListChanged();
            state.ResumeTiming();
            // A refused apply stores nothing, so its time is reported as an error.
            if (!w->Apply())
                state.SkipWithError("Apply refused");
        }
        DeleteMacroEditorWindow();
        Settle(app);
    });
}
BENCHMARK(BM_MacroEditorApply)->Unit(benchmark::kMillisecond);

// A main project referring to 99 others, each of the hundred listing ten options folders (its active
// one among them): the options folder window rebuilt for the whole tree, keeping the expansions and
// the selection.
void BM_FolderTreeRefresh(benchmark::State &state) {
    WithApplication([&state](pwbApplication &app) {
        const std::string dir = std::getenv("HOME");
        // Adds nine folders, such as p3_1.opt to p3_9.opt for the stem p3. With the active folder
        // that the project already has, this makes ten.
        auto listFolders = [&dir](project &p, const std::string &stem) {
            for (int f = 1; f < 10; ++f)
                p.AddOptionsFolder(kit::Name(dir + "/" + stem + "_" + std::to_string(f) + ".opt"));
        };
        for (int i = 1; i < 100; ++i) {
            const std::string stem = "p" + std::to_string(i);
            if (NewProject(nullptr, kit::Path(dir + "/" + stem + ".mak"), std::nullopt) != 1) {
                state.SkipWithError("a referred project was not made");
                return;
            }
            // The folders are listed before the save so that they are in the project's file, and
            // the project is closed before the next one is made.
            listFolders(*app.Project(), stem);
            app.Project()->Save(nullptr);
            app.Main()->IssueCommand("Close project");
            Settle(app);
        }
        if (NewProject(nullptr, kit::Path(dir + "/main.mak"), std::nullopt) != 1) {
            state.SkipWithError("the main project was not made");
            return;
        }
        project *main = app.Project();
        // The main project refers to the 99 others by the files saved above, which is why they
        // have to be made first.
        for (int i = 1; i < 100; ++i)
            main->Root()->AddChild(kit::Path(dir + "/p" + std::to_string(i) + ".mak"), 0, 0, nullptr);
        listFolders(*main, "main");
        Settle(app);
        // The window is opened by the same command path as in use, and its events are handled
        // before it is looked up.
        app.Main()->IssueCommand("Options folder");
        Settle(app);
        folderWindow *w = app.FolderWindows() ? app.FolderWindows()->Window() : nullptr;
        // The root, a hundred project rows and a thousand folder rows.
        if (!w || w->TreeView()->TreeList()->RowCount() != 1 + 100 + 100 * 10) {
            state.SkipWithError("the folder tree does not hold every project and folder");
            return;
        }
        for (auto _ : state)
            w->Refresh(main);
        w->Close();
        Settle(app);
    });
}
BENCHMARK(BM_FolderTreeRefresh)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
