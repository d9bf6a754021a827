// The button bar: percent references substituted in 100,000 commands of three references each, for a
// command split into words and for one run by the shell; the bar laid out with 200 buttons (the same
// buttons moved, and a button switched before each layout); and
// 10,000 pointer motions over the bar (the tip state machine and the search for the button under the
// pointer), on the headless window layer.
#include "platform/kitui/application.h"
#include "platform/kitui/layout.h"
#include "platform/window/headless.h"
#include "projectmanager/shell/buttonbar.h"
#include "projectmanager/shell/percentvars.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace pwb;

class fixedVariable : public percentVariable {
  public:
    fixedVariable(std::string name, std::string value) : percentVariable(std::move(name)), value_(std::move(value)) {}
    std::optional<std::string> GetValue(const std::string &name) override {
        return name == Name() ? std::optional<std::string>(value_) : std::nullopt;
    }

  private:
    std::string value_;
};

void BM_Substitute(benchmark::State &state) {
    percentVariables table;
    table.Append(std::make_unique<fixedVariable>("t", "qp44"));
    table.Append(std::make_unique<fixedVariable>("d", "/home/user/projects/board one"));
    table.Append(std::make_unique<fixedVariable>("sn", "/home/user/projects/board one/src/main.c"));
    std::vector<std::string> commands;
    for (int i = 0; i < 100000; ++i)
        commands.push_back("lint" + std::to_string(i) + " -t %t -I %d %sn -o out.txt");
    auto form = static_cast<commandForm>(state.range(0));
    for (auto _ : state)
        for (const std::string &command : commands)
            benchmark::DoNotOptimize(table.Substitute(command, form));
    state.SetItemsProcessed(state.iterations() * static_cast<long>(commands.size()));
}
BENCHMARK(BM_Substitute)
    ->Arg(static_cast<int>(commandForm::kArguments))
    ->Arg(static_cast<int>(commandForm::kShell))
    ->Unit(benchmark::kMillisecond);

// A headless application with a window holding a bar of `count` small buttons.
struct BarWindow {
    explicit BarWindow(int count) {
        std::string error;
        wsys::StartWindowSystem(std::make_unique<wsys::HeadlessBackend>(), error);
        app = std::make_unique<kitui::Application>();
        const char *argv[] = {"pm_buttonbar"};
        app->Start(1, argv,
                   kit::ParseResourceText(R"("Bar" = { "Title" = "Bar" "Size" = ints [800, 300] "ItemList" = { "Objects" = dicts [
                       { "Class" = "container" "Tag" = "ButtonBar" "Rect" = ints [0, 275, 800, 25] "Stretch" = ints [1, 4] },
                       { "Class" = "label" "Tag" = "Status Bar" "Rect" = ints [0, 0, 800, 20] "Stretch" = ints [1, 7] } ] } })",
                                          "bench.vr"),
                   kit::Path());
        window = std::make_unique<buttonBarWindow>();
        window->Load(kitui::FindLayout(app->Resources(), "Bar"), "Bar");
        window->Open();
        std::vector<kit::ResDict> records;
        for (int i = 0; i < count; ++i) {
            kit::ResDict r;
            r.Set(kit::Name("Name"), kit::ResValue(kit::Name("Command " + std::to_string(i))));
            r.Set(kit::Name("Enabled"), kit::ResValue(true));
            records.push_back(std::move(r));
        }
        kit::ResDict set;
        set.Set(kit::Name("buttonBar"), kit::ResValue(std::move(records)));
        window->GetButtonBar()->LoadButtons(&set);
        window->GetButtonBar()->SetButtonSize(0);
        window->GetButtonBar()->Rebuild();
    }
    ~BarWindow() {
        window.reset();
        app.reset();
        wsys::StopWindowSystem();
    }
    std::unique_ptr<kitui::Application> app;
    std::unique_ptr<buttonBarWindow> window;
};

void BM_Rebuild(benchmark::State &state) {
    BarWindow bar(200);
    for (auto _ : state)
        bar.window->GetButtonBar()->Rebuild();
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_Rebuild)->Unit(benchmark::kMillisecond);

// The same with one button switched on or off before each layout: every button leaves the bar and
// comes back.
void BM_RebuildChanged(benchmark::State &state) {
    BarWindow bar(200);
    buttonBarButton *first = bar.window->GetButtonBar()->GetButtonList()->ButtonAt(0);
    for (auto _ : state) {
        first->enabled = !first->enabled;
        bar.window->GetButtonBar()->Rebuild();
    }
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_RebuildChanged)->Unit(benchmark::kMillisecond);

void BM_PointerMotion(benchmark::State &state) {
    BarWindow bar(30);
    kitui::Rect area = bar.window->GetButtonBar()->Bounds();
    // Along the bar's buttons and off them again: within a button, onto the next, off the bar.
    std::vector<kitui::Point> path;
    for (int i = 0; i < 10000; ++i) {
        int x = (i * 7) % (area.width + 40);
        int y = i % 50 < 45 ? area.y + 5 : area.y - 30;
        path.push_back({x, y});
    }
    for (auto _ : state)
        for (kitui::Point at : path)
            bar.window->PointerMoved(at);
    state.SetItemsProcessed(state.iterations() * static_cast<long>(path.size()));
}
BENCHMARK(BM_PointerMotion)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
