// List widgets and list containers: the editing buttons' flows and messages, the tick box, the multi
// list's whole-row selection, Browse, the apply check, fitting a container and its window's geometry.
#include "projectmanager/widgets/choosers.h"
#include "projectmanager/widgets/messages.h"
#include "widgetfixture.h"

#include <fstream>

namespace pwb {
namespace {

// Runs each test with the shared notices started on a screen of known size. Placed and Press carry
// most tests: one opens a window with a container in it, the other clicks a button found by its
// tag.
class Containers : public WindowWidgetsTest {
  protected:
    void SetUp() override {
        WindowWidgetsTest::SetUp();
        // The geometry test counts on exactly this size when it expects a window to be pushed back
        // onto the screen.
        backend->SetScreenSize({1000, 800});
        general::Start(app->Resources());
    }
    void TearDown() override {
        // The windows go first, while the notice and file chooser of `general` and the application
        // below them still exist.
        windows.clear();
        general::Stop();
        WindowWidgetsTest::TearDown();
    }
    // Gives the container an empty list of one column, opens the window and pumps, so that layout
    // is done before a test clicks or measures. The pointers it hands out must not be used after
    // windows.clear().
    template <class T> T *Placed(const char *layout, containerWindow **window = nullptr) {
        containerWindow *w = Load<containerWindow>("Container window");
        T *c = w->PlaceContainer<T>(layout);
        c->SetList(std::make_unique<kitui::List>(0, 1));
        w->Open();
        driver->Pump();
        if (window)
            *window = w;
        return c;
    }
    static std::vector<std::string> RowTexts(listContainer &c) {
        std::vector<std::string> rows;
        // The row value is dereferenced unchecked, so every row below the count must have a text.
        for (int i = 0; i < c.ListItem()->GetRowCount(); ++i)
            rows.push_back(*c.ListItem()->GetRowValue(i));
        return rows;
    }
    void Press(listContainer &c, const char *button) {
        kitui::Item *b = c.ItemHost::FindItem(kit::Name(button));
        // A failed ASSERT leaves only this helper; the calling test goes on without the click.
        ASSERT_NE(b, nullptr) << button;
        driver->Click(*b);
    }
};

// Each case sets up rows, a selection and a typed text, presses one button and compares the rows,
// selection, field and messages. All refusals are of kind 1: number 9 for an empty field, 10 for a
// text already in the list and 11 for a missing selection. Moving the first row up or the last row
// down changes nothing and gives no message.
TEST_F(Containers, TheEditingButtonsChangeTheListOrRefuseWithAMessage) {
    using Msg = RecordingShell::Message;
    struct Case {
        const char *name;
        std::vector<std::string> rows;
        // -1 stands for no selection, here and in selectedAfter.
        int selected;
        const char *entry;
        const char *button;
        std::vector<std::string> after;
        int selectedAfter;
        const char *entryAfter; // null: as typed
        // Kind, number and arguments of each message expected, in order; empty when the button
        // must work silently.
        std::vector<Msg> messages;
    } cases[] = {
        {"add to an empty list", {}, -1, "a", "Add button", {"a"}, 0, nullptr, {}},
        {"add an existing text", {"a", "b"}, -1, "b", "Add button", {"a", "b"}, -1, nullptr, {{1, 10, {"b"}}}},
        {"add appends whatever is selected", {"a", "b"}, 0, "c", "Add button", {"a", "b", "c"}, 2, nullptr, {}},
        {"add an empty field", {"a"}, -1, "", "Add button", {"a"}, -1, nullptr, {{1, 9, {"add "}}}},
        {"rename with an empty field", {"a"}, 0, "", "Rename button", {"a"}, 0, "", {{1, 9, {"modify with "}}}},
        {"rename to its own text", {"a", "b"}, 0, "a", "Rename button", {"a", "b"}, 0, nullptr, {{1, 10, {"a"}}}},
        {"rename", {"a", "b"}, 1, "z", "Rename button", {"a", "z"}, 1, nullptr, {}},
        {"delete the only row", {"a"}, 0, "a", "Delete button", {}, -1, "", {}},
        {"delete shows the next selection", {"a", "b"}, 1, "b", "Delete button", {"a"}, -1, "", {}},
        {"delete without a selection", {"a"}, -1, "", "Delete button", {"a"}, -1, nullptr, {{1, 11, {}}}},
        {"rename without a selection", {"a"}, -1, "x", "Rename button", {"a"}, -1, nullptr, {{1, 11, {}}}},
        {"move without a selection", {"a"}, -1, "", "MoveUp button", {"a"}, -1, nullptr, {{1, 11, {}}}},
        {"move up the first row", {"a", "b"}, 0, "a", "MoveUp button", {"a", "b"}, 0, nullptr, {}},
        {"move down the last row", {"a", "b"}, 1, "b", "MoveDown button", {"a", "b"}, 1, nullptr, {}},
        {"move down", {"a", "b"}, 0, "a", "MoveDown button", {"b", "a"}, 1, nullptr, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *box = Placed<orderedListBrowseContainer>("UpDown Browse container");
        for (std::size_t i = 0; i < c.rows.size(); ++i)
            box->ListItem()->InsertRow(static_cast<int>(i), c.rows[i]);
        if (c.selected >= 0)
            box->SelectRow(c.selected);
        // The text is typed after the selection, because selecting a row writes that row's text
        // into the field.
        box->SetText(c.entry);
        // Drops whatever the preparation produced, so that only the press is judged.
        shell.messages.clear();
        Press(*box, c.button);
        EXPECT_EQ(RowTexts(*box), c.after);
        EXPECT_EQ(box->GetSelectedRow(), c.selectedAfter);
        EXPECT_EQ(box->GetText(), c.entryAfter ? c.entryAfter : c.entry);
        EXPECT_EQ(shell.messages, c.messages);
        // Every case gets a fresh window, so no selection or text carries over.
        windows.clear();
    }
}

TEST_F(Containers, ARelativeAndAnAbsolutePathToOneFileClashInABrowseContainer) {
    // The working directory belongs to the whole process, so it is saved here and put back at the
    // end for the tests that follow. It is set to home because the relative texts are resolved
    // against it.
    auto saved = std::filesystem::current_path();
    std::filesystem::current_path(home);
    auto *box = Placed<listBrowseContainer>("Browse container");
    box->ListItem()->InsertRow(0, (home / "src" / "main.c").string());
    // "src/.." cancels out and "." drops away, which leaves src/main.c under home, the very file
    // of row 0 though the texts differ.
    box->SetText("src/../src/./main.c");
    Press(*box, "Add button");
    // The message quotes the text as typed, not the resolved path.
    EXPECT_EQ(shell.messages, (std::vector<RecordingShell::Message>{{1, 10, {"src/../src/./main.c"}}}));
    box->SetText("src/util.c");
    Press(*box, "Add button");
    // Two rows prove both halves: the clashing path was not added and the different one was.
    EXPECT_EQ(box->ListItem()->GetRowCount(), 2);
    std::filesystem::current_path(saved);
}

TEST_F(Containers, BrowsingForADirectoryWithABlankAppendsTheSeparatorThenQuotes) {
    std::filesystem::create_directories(home / "my dir");
    auto saved = std::filesystem::current_path();
    std::filesystem::current_path(home);
    auto *box = Placed<listBrowseContainer>("Browse container");
    box->SetMode(listContainer::kDirectories);
    Press(*box, "Browse button");
    // Lets the chooser opened by the button appear before text is typed into it.
    driver->Pump();
    driver->Layer().TypeInto(1105, "my dir\n"); // a directory named in directory mode is chosen
    // The separator stands inside the quotes: the path, then "/", then the closing quote.
    EXPECT_EQ(box->GetText(), "\"" + (home / "my dir").string() + "/\"");
    std::filesystem::current_path(saved);
}

// A browse container whose Browse inserts at the entry field's selection.
class InsertingContainer : public listBrowseContainer {
  public:
    // The button class is requested before the base class loads the layout, so that "Browse
    // button" is made as a browseInsertButton.
    void LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) override {
        context.GetDialog().RequestSubLoad<browseInsertButton>(kit::Name("Browse button"));
        listBrowseContainer::LoadInit(entry, context);
    }
};

TEST_F(Containers, BrowseInsertPutsTheChosenPathAtTheSelection) {
    // The blank in the file name is what makes the inserted path need quotes.
    std::ofstream(home / "a file.c") << "x";
    auto saved = std::filesystem::current_path();
    std::filesystem::current_path(home);
    auto *box = Placed<InsertingContainer>("Browse container");
    box->SetText("cc  -o x");
    // An empty selection at 3 lies between the two blanks of "cc  -o x". The path goes in there
    // and nothing is replaced, so one blank remains on each side.
    wsys::EditSetSelection(box->EntryField()->Handle(), 3, 3);
    Press(*box, "Browse button");
    driver->Pump();
    driver->Layer().TypeInto(1105, "a file.c\n");
    EXPECT_EQ(box->GetText(), "cc \"" + (home / "a file.c").string() + "\" -o x");
    std::filesystem::current_path(saved);
}

TEST_F(Containers, OkIsRefusedForAnEmptyFieldInModeOneOnly) {
    containerWindow *w = nullptr;
    auto *box = Placed<listButtonContainer>("Browse container", &w);
    int closed = 0;
    w->SetCloseHook([&](kitui::Window &) { ++closed; });
    // Takes the focus away from the field first, so that finding it there later shows that
    // HandleOk moved it.
    wsys::SetFocus(w->Handle());
    w->HandleOk();
    EXPECT_EQ(shell.messages, (std::vector<RecordingShell::Message>{{1, 12, {}}}));
    EXPECT_TRUE(w->IsOpen());
    EXPECT_EQ(wsys::GetFocus(), box->EntryField()->Handle()) << "the empty field has the focus";
    // The field is still empty; the mode alone makes the second OK close the window.
    box->SetMode(2);
    w->HandleOk();
    EXPECT_FALSE(w->IsOpen());
    // One call in total, so the refused OK did not run the close hook.
    EXPECT_EQ(closed, 1);
}

TEST_F(Containers, APlacedContainerKeepsItsMarginsAndTheGeometryComesBackLimited) {
    containerWindow *w = nullptr;
    auto *box = Placed<listContainer>("List container", &w);
    kitui::Item *inside = w->ItemHost::FindItem(kit::Name("Inside container"));
    ASSERT_NE(inside, nullptr);
    w->SetClientSize(600, 500);
    driver->Pump();
    // The placed container starts at 0, 0 and fills "Inside container" completely, also after the
    // window has been resized.
    EXPECT_EQ(box->Bounds(), (kitui::Rect{0, 0, inside->Bounds().width, inside->Bounds().height}));
    EXPECT_EQ(inside->Bounds().width, 600);
    // Ties the window to the entry "Path list", under which its later geometry is found again.
    w->RestoreGeometry("Path list");
    // Deliberately reaches off the screen: 950 + 420 is 1370 and 700 + 340 is 1040.
    w->SetRect({950, 700, 420, 340});
    windows.clear();
    // With a new application the geometry can only come from what was stored, not from the old
    // window.
    RestartApplication();
    auto *again = Load<containerWindow>("Container window");
    again->RestoreGeometry("Path list");
    // The size is kept and the position moved back: 1000 - 420 = 580 and 800 - 340 = 460.
    EXPECT_EQ(again->GetRect(), (kitui::Rect{580, 460, 420, 340}));
    // A stored size below the least the window's layout holds gives that least, on the screen.
    const wsys::Point least = wsys::GetMinimumSize(again->Handle());
    // Makes sure the layout has a real minimum height; with 0 the comparison below would say
    // little.
    EXPECT_GT(least.y, 0);
    again->SetRect({950, 700, 1, 1});
    windows.clear();
    RestartApplication();
    again = Load<containerWindow>("Container window");
    again->RestoreGeometry("Path list");
    const kitui::Rect held = again->GetRect();
    EXPECT_EQ(held.width, least.x);
    EXPECT_EQ(held.height, least.y);
    EXPECT_LE(held.Right(), 1000);
    EXPECT_LE(held.Top(), 800);
}

TEST_F(Containers, TicksFlipOnlyInsideTheSquareAndTellTheWindow) {
    // Counts the calls by which the container tells its window of a change. Placed always loads a
    // plain containerWindow, so this test goes through the same steps by hand.
    class CountingWindow : public containerWindow {
      public:
        void ListChanged() override { ++changes; }
        int changes = 0;
    };
    auto *w = Load<CountingWindow>("Container window");
    auto *box = w->PlaceContainer<orderedListBrowseContainer>("UpDown Browse container");
    box->SetList(std::make_unique<kitui::List>(0, 1));
    w->Open();
    driver->Pump();
    auto *ticks = tickList::CastDown(box->ListItem());
    ASSERT_NE(ticks, nullptr);
    ticks->InsertRow(0, "first");
    ticks->InsertRow(1, "second");
    EXPECT_EQ(ticks->GetEntry(0)->ticked, 1) << "new rows start ticked";
    kitui::Rect cell = ticks->CellRect({1, 0});
    // 60 to the right of the cell's edge is on the text and clear of the tick square.
    driver->ClickAt(*ticks, {cell.x + 60, cell.y + cell.height / 2});
    EXPECT_EQ(ticks->GetSelectedRow(), 1);
    EXPECT_EQ(ticks->GetEntry(1)->ticked, 1) << "a click on the text selects only";
    EXPECT_EQ(box->GetText(), "second");
    kitui::Rect square = ticks->TickArea(1);
    driver->ClickAt(*ticks, {square.x + square.width / 2, square.y + square.height / 2});
    EXPECT_EQ(ticks->GetEntry(1)->ticked, 0);
    // Exactly one, so neither the two inserted rows nor the click on the text was reported as a
    // change.
    EXPECT_EQ(w->changes, 1);
    // By keys: Up to the first row, Space flips its tick, and again.
    driver->Key(wsys::kKeyUp);
    // The click left row 1 selected, so Up reaches row 0 and Space acts on that row's tick.
    driver->Key(wsys::kKeySpace);
    EXPECT_EQ(ticks->GetEntry(0)->ticked, 0);
    EXPECT_EQ(w->changes, 2);
    driver->Key(wsys::kKeySpace);
    EXPECT_EQ(ticks->GetEntry(0)->ticked, 1);
    // Row 1 keeps the state the click gave it: the keys touched row 0 only.
    EXPECT_EQ(ticks->GetEntry(1)->ticked, 0);
    EXPECT_TRUE(ticks->GetEntry(0)->IsEqual(tickEntry{"first", 1}));
    // The texts are the same and only the ticks differ, 0 against 1, so the tick counts in the
    // comparison.
    EXPECT_FALSE(ticks->GetEntry(1)->IsEqual(tickEntry{"second", 1}));
}

// A row of the search paths' tick list and of the environment's simple list uses its pane's width, and
// a text wider than it ends in "…" within it; one that fits is drawn whole.
TEST_F(Containers, ARowUsesThePanesWidthAndEndsInAnEllipsisWhenCut) {
    const std::string longPath = "/a/very/long/path/that/goes/on/and/on/past/the/right/edge/of/the/pane/and/beyond/"
                                 "it/for/a/good/while/more/than/any/pane/is/wide.h";
    // The sign takes several bytes in a std::string, so the end is compared as a substring of its
    // length and not as one character.
    const std::string ellipsis = "\u2026";
    for (bool ticks : {true, false}) {
        SCOPED_TRACE(ticks ? "tick list" : "simple list");
        simpleList *list = ticks ? Placed<orderedListBrowseContainer>("UpDown Browse container")->ListItem()
                                 : Placed<listContainer>("List container")->ListItem();
        list->InsertRow(0, longPath);
        list->InsertRow(1, "QP44_STANDIN_SLEEP=1");
        const kitui::Rect cell = list->CellRect({0, 0});
        EXPECT_EQ(cell.width, list->ViewWidth());
        // A pane of almost no width could pass the checks below without showing anything.
        EXPECT_GT(cell.width, 200);
        // The canvas collects the drawn texts with their positions, so the test can measure what
        // was drawn.
        CellCanvas canvas;
        kitui::Graphics graphics(canvas, list->ViewHeight());
        list->DrawCellContents(graphics, {0, 0}, false, cell);
        ASSERT_FALSE(canvas.texts.empty());
        const std::string &cut = canvas.texts.back().text;
        // Must stop the test when it fails: the subtraction in the next check is unsigned and
        // would wrap around for a shorter text.
        ASSERT_GE(cut.size(), ellipsis.size());
        EXPECT_EQ(cut.substr(cut.size() - ellipsis.size()), ellipsis) << cut;
        // The drawn text, ellipsis included, must end within the cell. The following check sets
        // the other limit: more than half the cell's width has to be used, so cutting far too
        // early fails as well.
        EXPECT_LE(canvas.texts.back().x + wsys::TextWidth(wsys::StockLabelFont(), cut), cell.x + cell.width);
        EXPECT_GT(wsys::TextWidth(wsys::StockLabelFont(), cut), cell.width / 2) << cut;
        // Emptied so that back() can only be a text of the second row.
        canvas.texts.clear();
        list->DrawCellContents(graphics, {1, 0}, false, list->CellRect({1, 0}));
        ASSERT_FALSE(canvas.texts.empty());
        EXPECT_EQ(canvas.texts.back().text, "QP44_STANDIN_SLEEP=1");
        windows.clear();
    }
}

TEST_F(Containers, SelectedRowsAndTheCompanionField) {
    auto *box = Placed<listContainer>("List container");
    simpleList *list = box->ListItem();
    EXPECT_EQ(list->GetSelectedRow(), -1);
    list->InsertRow(0, "one");
    list->SelectRow(0);
    EXPECT_EQ(list->GetSelectedRow(), 0);
    // Goes past the widget to the list itself, and the widget's answer must still follow.
    list->GetList()->UnselectAll();
    EXPECT_EQ(list->GetSelectedRow(), -1);
    box->SetText("typed");
    box->SetList(nullptr);
    EXPECT_EQ(box->GetText(), "") << "a null list still empties the field";
    // The item stays usable without a list: it reports no rows and a null value for row 0.
    EXPECT_EQ(list->GetRowCount(), 0);
    EXPECT_EQ(list->GetRowValue(0), nullptr);
}

TEST_F(Containers, AMultiListCellSelectsItsRowAndShowsColumnZero) {
    auto *w = Load<containerWindow>("Container window");
    auto *box = w->PlaceContainer<listContainer>("List container");
    // The container's list replaced by a multi list of three columns.
    kitui::Item *old = box->ItemHost::FindItem(kit::Name("Simple list"));
    // The bounds are copied before the item is removed, since `old` is not used after that.
    kitui::Rect r = old->Bounds();
    box->RemoveItem(old);
    auto made = std::make_unique<multiList>();
    // The new list takes over the tag of the old one, so that the container finds it as its own
    // list.
    made->SetTag(kit::Name("Simple list"));
    made->SetBounds(r);
    // The container now owns the list; the returned pointer is only borrowed.
    auto *multi = static_cast<multiList *>(box->AppendItem(std::move(made)));
    auto list = std::make_unique<kitui::List>(2, 3);
    list->SetCellValue(0, 0, std::string("r0c0"));
    list->SetCellValue(1, 0, std::string("r1c0"));
    list->SetCellValue(1, 2, std::string("r1c2"));
    multi->SetList(std::move(list));
    w->Open();
    driver->Pump();
    // Selecting several cells must be possible, as one selected row here consists of three.
    EXPECT_EQ(multi->GetList()->SelectMethod(), kitui::kSelectSeveral);
    EXPECT_EQ(multi->ColumnWidth(0), multi->ViewWidth() / 3);
    kitui::Rect cell = multi->CellRect({1, 2});
    // The click goes into the last column on purpose, so that both the full-row selection and the
    // text from column 0 are more than the effect of the clicked cell.
    driver->ClickAt(*multi, {cell.x + 5, cell.y + cell.height / 2});
    for (int c = 0; c < 3; ++c)
        EXPECT_TRUE(multi->GetList()->IsSelected({1, c})) << c;
    EXPECT_FALSE(multi->GetList()->IsSelected({0, 0}));
    // The field shows column 0 of the row and not "r1c2", the text of the cell that was clicked.
    EXPECT_EQ(box->GetText(), "r1c0");
}

} // namespace
} // namespace pwb
