// The list widgets on the headless backend: a ruled list filled with the rows of 10,000 children, an Add
// into a browse container of 10,000 paths (every row resolved and compared), and the history menu's
// shortening of 100,000 paths.
#include "platform/kit/resource.h"
#include "platform/kitui/application.h"
#include "platform/kitui/preferences.h"
#include "platform/window/headless.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/widgets/containers.h"
#include "projectmanager/widgets/ruledlist.h"
#include "projectmanager/widgets/tipmenu.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace pwb;

namespace {

// Runs widgets without a display and times filling, adding and path shortening. The two widget
// benchmarks each make a scene, which brings up the window system and an application and owns the
// windows loaded from layouts; the third calls a static function and needs no scene. Set-up comes
// before each measured loop. In the layout below the columns span the full width (150 + 150 + 100
// = 400), and the list's 280 and the ruler's 20 fill the height of 300.
constexpr const char *kRuled = R"("Ruled" = {
    "Title" = "Ruled"
    "Size" = ints [400, 300]
    "ItemList" = { "Objects" = dicts [
        { "Class" = "listRulerItem" "Tag" = "Contents" "Rect" = ints [0, 0, 400, 300] "ItemList" = { "Objects" = dicts [
            { "Class" = "listRuler" "Tag" = "Ruler" "Rect" = ints [0, 280, 400, 20] "Items" = dicts [
                { "Tag" = "Name" "Title" = "Name" "Position" = 0 "Width" = 150 },
                { "Tag" = "File item" "Title" = "File" "Position" = 150 "Width" = 150 },
                { "Tag" = "Kind" "Title" = "Kind" "Position" = 300 "Width" = 100 } ] },
            { "Class" = "ruledList" "Tag" = "Ruledlist" "Rect" = ints [0, 0, 400, 280] } ] } } ] }
})";

struct Scene {
    Scene() {
        std::string error;
        wsys::StartWindowSystem(std::make_unique<wsys::HeadlessBackend>(), error);
        app = std::make_unique<kitui::Application>();
        kit::ResDict resources = kit::ReadResourceFile(kit::Path(WIDGETS_LAYOUTS));
        // Merged before Start takes the resources over, so that Load finds "Ruled" beside the
        // layouts read from the file.
        kitui::MergeResources(resources, kit::ParseResourceText(kRuled, "bench.vr"));
        const char *args[] = {"pm_lists"};
        app->Start(1, args, std::move(resources), kit::Path());
        RegisterWidgetKinds();
    }
    // Undoes the constructor in reverse: windows go before the application they were loaded from,
    // and the window system stops last.
    ~Scene() {
        windows.clear();
        app.reset();
        wsys::StopWindowSystem();
    }
    // The scene keeps ownership; the returned pointer stays valid until the scene ends, because a
    // growing vector moves only the owning pointers, not the windows.
    template <class T> T *Load(const char *layout) {
        auto d = std::make_unique<T>();
        d->Load(kitui::FindLayout(app->Resources(), layout), layout);
        T *raw = d.get();
        windows.push_back(std::move(d));
        return raw;
    }
    RecordingShell shell;
    std::unique_ptr<kitui::Application> app;
    std::vector<std::unique_ptr<kitui::Window>> windows;
};

void RuledListSetContents(benchmark::State &state) {
    Scene scene;
    kitui::Dialog *d = scene.Load<kitui::Dialog>("Ruled");
    auto *contents = listRulerItem::CastDown(d->FindItem("Contents"));
    d->Open();
    // Sized once and never grown, since the items are linked by address and a reallocation would
    // leave the links dangling.
    std::vector<htreeItem> children(10000);
    htreeItem parent;
    for (std::size_t i = 0; i < children.size(); ++i) {
        children[i].SetData("file" + std::to_string(i) + ".c");
        if (i > 0)
            children[i - 1].SetNextSibling(&children[i]);
    }
    parent.SetFirstChild(&children[0]);
    // From the second pass on, the list already holds rows, so replacing the old contents is part
    // of the measured time.
    for (auto _ : state)
        contents->SetContents(&parent);
    state.counters["rows"] = static_cast<double>(contents->List()->GetList()->RowCount());
}
BENCHMARK(RuledListSetContents)->Unit(benchmark::kMillisecond);

void PathClash(benchmark::State &state) {
    Scene scene;
    auto *w = scene.Load<containerWindow>("Container window");
    auto *box = w->PlaceContainer<listBrowseContainer>("Browse container");
    box->SetList(std::make_unique<kitui::List>(0, 1));
    simpleList *list = box->ListItem();
    for (int i = 0; i < 10000; ++i)
        list->InsertRow(i, "/data/projects/demo/src/file" + std::to_string(i) + ".c");
    w->Open();
    auto *add = static_cast<kitui::Button *>(box->ItemHost::FindItem(kit::Name("Add button")));
    for (auto _ : state) {
        // Matches none of the rows file0.c to file9999.c, so the comparison cannot end early on a
        // match.
        box->SetText("src/new file.c");
        add->Press();
        state.PauseTiming();
        // The rows above are 0 to 9999, so the added one is row 10000. Taking it out, value first
        // and then row, gives every pass the same 10,000 rows.
        list->FreeRowValue(10000);
        list->RemoveRow(10000);
        state.ResumeTiming();
    }
}
BENCHMARK(PathClash)->Unit(benchmark::kMillisecond);

// The remainders vary the directories while the module number keeps every path distinct: i = 100
// gives user3, board9 and module100.
void HistoryCompress(benchmark::State &state) {
    std::vector<std::string> paths;
    for (int i = 0; i < 100000; ++i)
        paths.push_back("/home/user" + std::to_string(i % 97) + "/projects/firmware/board" + std::to_string(i % 13) +
                        "/src/module" + std::to_string(i) + "/application.mak");
    std::size_t total = 0;
    for (auto _ : state)
        for (const std::string &p : paths)
            total += historyMenu::Compress(p).size();
    // Summing the lengths and passing on the total keeps the compiler from dropping the calls as
    // unused.
    benchmark::DoNotOptimize(total);
}
BENCHMARK(HistoryCompress)->Unit(benchmark::kMillisecond);

} // namespace
