// The plug-in's windows on the headless window layer: the properties dialogs of the three entry
// kinds and the size window, made, refreshed, closed by the user and destroyed all at once.
#include "mapview/qp44mem/qp44mem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mapview/gfxdialog.h"
#include "platform/window/driver.h"

using namespace wsys;

namespace {

// Each test starts a window system of its own, but the dialogs and the contents behind them are
// kept outside the fixture and would outlive it. TearDown must leave none behind, or the next test
// would find a window already made instead of an empty start.
class PluginWindows : public ::testing::Test {
  public:
    void SetUp() override {
        // The plain pointer has to be taken before the move, which leaves b empty. The fixture
        // keeps it without owning the backend.
        auto b = std::make_unique<HeadlessBackend>();
        backend = b.get();
        std::string error;
        // A failed assertion here ends SetUp, and googletest then skips the test's body, so no
        // test runs with a null driver.
        ASSERT_TRUE(StartWindowSystem(std::move(b), error)) << error;
        driver = std::make_unique<Driver>(*backend);
    }
    void TearDown() override {
        // The dialogs go while the window system still runs, because destroying them destroys
        // their windows and calls the hooks that clear the plug-in's pointers.
        CGfxDialog::DestroyAll();
        StopWindowSystem();
    }

    // The window is looked up again on each call, so the text comes from the window that exists
    // now and not from a handle kept from earlier.
    std::string Field(int resource, int id) const { return GetText(FindChild(PluginWindow(resource), id)); }
    // Reads the rows back from the control itself. A row whose text cannot be fetched is left out,
    // so the result may be shorter than ListCount.
    std::vector<std::string> List(int resource, int id) const {
        Handle list = FindChild(PluginWindow(resource), id);
        std::vector<std::string> items;
        std::string text;
        for (int i = 0; i < ListCount(list); ++i)
            if (ListItemText(list, i, text))
                items.push_back(text);
        return items;
    }
    // The messages are pumped after the click, so that its effect is in place when the test looks
    // at the window.
    void PressOk(int resource) {
        driver->Click(FindChild(PluginWindow(resource), kIdOk));
        driver->Pump();
    }

    HeadlessBackend *backend = nullptr;
    std::unique_ptr<Driver> driver;
};

// The list is made with new and handed straight to DisplaySymbolSize; no test keeps or deletes it.
MapSizeList *Records(std::vector<MapSizeRecord> records) { return new MapSizeList(std::move(records)); }

TEST_F(PluginWindows, SegmentAndSectionShareOneWindowAndASegmentEmptiesSegmentAndSB) {
    // Sizes are decimal texts beside hexadecimal bounds: 0x200 - 0x100 is 256 here, and 0x1000 -
    // 0x0 is 4096 for the segment.
    mapEntrySection section("code", "0x100", "0x200", "256", "CODE", "ROM", "0x8000", 2);
    mapEntrySegment segment("ROM", "0x0", "0x1000", "4096", "READONLY", 1);

    section.DisplayProperties(false);
    EXPECT_EQ(PluginWindow(111), 0u) << "none made without create";

    section.DisplayProperties(true);
    Handle window = PluginWindow(111);
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(IsVisible(window));
    EXPECT_EQ(GetText(window), "Section/Region Properties");
    EXPECT_EQ(Field(111, kFieldSegment), "ROM");
    EXPECT_EQ(Field(111, kFieldSB), "0x8000");
    // 1003 is a fixed label of the dialog's template, which filling the fields must leave alone.
    EXPECT_EQ(Field(111, 1003), "Name: ");

    segment.DisplayProperties(false); // an open window is refreshed
    EXPECT_EQ(PluginWindow(111), window);
    EXPECT_EQ(GetText(window), "Segment Properties");
    // The two empty texts matter most: the section has just left "ROM" and "0x8000" in these
    // fields, so the refresh must write empty texts over them and not skip them.
    struct {
        int id;
        const char *text;
    } fields[] = {{kFieldName, "ROM"},    {kFieldAddress, "0x0"}, {kFieldSize, "4096"},
                  {kFieldType, "READONLY"}, {kFieldSegment, ""},  {kFieldSB, ""}};
    for (auto &f : fields)
        EXPECT_EQ(Field(111, f.id), f.text) << f.id;

    // OK destroys it; a refresh then makes nothing, an explicit request a new one.
    PressOk(111);
    // The handle, the plug-in's pointer and the stored contents all have to go; one left over
    // would let a later refresh work on a dead window.
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(PluginWindow(111), 0u);
    EXPECT_FALSE(SegmentPropertiesWindow().has_value());
    segment.DisplayProperties(false);
    EXPECT_EQ(PluginWindow(111), 0u);
    segment.DisplayProperties(true);
    EXPECT_NE(PluginWindow(111), 0u);
}

TEST_F(PluginWindows, ASymbolListsItsSourcesAndModulesAfreshEachTime) {
    mapEntrySymbol symbol({"main", "0x100", "func", "code", "main.c", "app.lib"}, 3);
    // The three references cover the cases: both names given; no module, where the source's name
    // stands in the modules list; and an empty source, which adds a row to the modules only.
    symbol.AddReference("main.c", "app.lib");
    symbol.AddReference("start.s", nullptr);
    symbol.AddReference("", "crt.lib");

    symbol.DisplayProperties(true);
    Handle window = PluginWindow(112);
    ASSERT_NE(window, 0u);
    EXPECT_EQ(GetText(window), "Symbol File Reference Properties");
    EXPECT_EQ(Field(112, kFieldSymbol), "main");
    EXPECT_EQ(List(112, 1015), (std::vector<std::string>{"main.c", "start.s"}));
    EXPECT_EQ(List(112, 1016), (std::vector<std::string>{"app.lib", "start.s", "crt.lib"}));

    symbol.DisplayProperties(false);
    EXPECT_EQ(PluginWindow(112), window);
    // Filling on top of the old rows would give 6.
    EXPECT_EQ(List(112, 1016).size(), 3u) << "the lists are emptied before they are filled";

    // The close box is the dialog's Cancel: it goes as OK does.
    driver->RequestClose(window);
    driver->Pump();
    EXPECT_EQ(PluginWindow(112), 0u);
}

// A path longer than its list is not cut: the list scrolls sideways to the end of its widest row,
// and the next symbol's lists are as wide as their own rows.
TEST_F(PluginWindows, ALongPathInAPropertiesListCanBeScrolledToItsEnd) {
    const std::string longSource = "/home/user/projects/with_a_really_long_directory_name/src/startup_code.s";
    mapEntrySymbol symbol({"main", "0x100", "func", "code", "main.c", "app.lib"}, 3);
    symbol.AddReference(longSource.c_str(), "/opt/toolset/lib/a_library_with_a_long_name.lib");
    symbol.DisplayProperties(true);
    ASSERT_NE(PluginWindow(112), 0u);
    for (int id : {1015, 1016}) {
        SCOPED_TRACE(id);
        Handle list = FindChild(PluginWindow(112), id);
        ASSERT_NE(list, 0u);
        // The style lets the list scroll and the extent says how far, so both are needed to reach
        // the end of a row.
        EXPECT_TRUE(GetStyle(list) & kStyleHScroll);
        // Each list has exactly one row here, from the single reference. The row is copied because
        // List returns a temporary vector.
        const std::string row = List(112, id).front();
        EXPECT_GE(ListHorizontalExtent(list), TextWidth(GetFont(list), row));
        EXPECT_GT(ListHorizontalExtent(list), GetClientRect(list).Width()) << "wider than the list: it scrolls";
    }
    mapEntrySymbol other({"x", "0x200", "func", "code", "x.c", "x.lib"}, 3);
    other.AddReference("x.c", "x.lib");
    // The window left open by the first symbol is reused, so the extent its long paths needed must
    // shrink along with the rows.
    other.DisplayProperties(false);
    Handle list = FindChild(PluginWindow(112), 1015);
    EXPECT_LT(ListHorizontalExtent(list), GetClientRect(list).Width()) << "emptied, then as wide as x.c";
}

TEST_F(PluginWindows, TheSizeWindowTotalsIn64BitsAndHidesOnOk) {
    DisplaySymbolSize(Records({{"a", 1}}), 0);
    EXPECT_EQ(PluginWindow(125), 0u) << "none made without create";

    // Three times 2^30 is 3221225472, which is more than a signed 32-bit total can hold. The later
    // pair, 4 + 4294967295 = 4294967299, is also beyond an unsigned one, which would wrap to 3.
    constexpr std::uint32_t kGiB = 1u << 30;
    DisplaySymbolSize(Records({{"big1", kGiB}, {"big2", kGiB}, {"big3", kGiB}}), 1);
    Handle window = PluginWindow(125);
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(IsVisible(window));
    EXPECT_EQ(GetText(window), "Size");
    EXPECT_EQ(List(125, 1024), (std::vector<std::string>{"big1", "big2", "big3"}));
    EXPECT_EQ(Field(125, 1013), "3221225472");

    // An open window follows the selection.
    DisplaySymbolSize(Records({{"x", 4}, {"y", 0xFFFFFFFFu}}), 0);
    EXPECT_EQ(List(125, 1024), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(Field(125, 1013), "4294967299");

    PressOk(125);
    // Unlike the properties dialogs, this window outlives OK: the handle stays valid while the
    // list is emptied and the window hidden.
    EXPECT_TRUE(IsWindow(window));
    EXPECT_FALSE(IsVisible(window));
    EXPECT_TRUE(List(125, 1024).empty());

    // A hidden window stays hidden until asked for, and is then reused.
    DisplaySymbolSize(Records({{"z", 8}}), 0);
    EXPECT_FALSE(IsVisible(window));
    // The refresh does not even fill the hidden list; only a call with 1 brings rows back.
    EXPECT_TRUE(List(125, 1024).empty());
    DisplaySymbolSize(Records({{"z", 8}}), 1);
    EXPECT_EQ(PluginWindow(125), window);
    EXPECT_TRUE(IsVisible(window));
    EXPECT_EQ(Field(125, 1013), "8");
}

TEST_F(PluginWindows, DestroyingAllForgetsEveryWindowAndItsContents) {
    mapEntrySegment segment("ROM", "0x0", "0x1000", "4096", "READONLY", 1);
    mapEntrySymbol symbol({"main", "0x100", "func", "code", "main.c", "app.lib"}, 3);
    segment.DisplayProperties(true);
    symbol.DisplayProperties(true);
    DisplaySymbolSize(Records({{"main", 4}}), 1);
    // One dialog for each of the three resources; a section would not add a fourth, since it
    // shares 111 with the segment.
    EXPECT_EQ(CGfxDialog::LiveCount(), 3);
    CGfxDialog::DestroyAll();
    EXPECT_EQ(CGfxDialog::LiveCount(), 0);
    for (int resource : {111, 112, 125})
        EXPECT_EQ(PluginWindow(resource), 0u) << resource;
    // The stored contents are kept apart from the dialog pointers PluginWindow reads, so they are
    // checked as well.
    EXPECT_FALSE(SegmentPropertiesWindow() || SymbolPropertiesWindow() || SymbolSizeWindow());
}

} // namespace
