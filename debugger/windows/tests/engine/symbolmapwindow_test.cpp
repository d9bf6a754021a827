// The symbol map window on the real engine, read through the map display's frame model: the tree
// built from "space", "program", "symbols" and "addressof", the display's commands, the title,
// status and geometry. The windows' program on a core dump.
#include <gtest/gtest.h>

#include <algorithm>

#include "debugger/engine/textformat.h"
#include "debugger/windows/codewindow.h"
#include "debugger/windows/symbolmapwindow.h"
#include "debugger/windows/tests/windowsfixture.h"
#include "mapview/dbgview/dbgview.h"

namespace {

// Checks the map window by reading the frame behind its display. The fixture loads the program and
// opens a code window on space 0; Open goes through that code window and hands back the map window
// it then holds. Tree flattens the frame's document into text lines, and Pick sets the selection
// that the display's commands act on. The request log is shared by a whole test, so a test that
// must tell one step's requests apart clears it first. The parser test uses none of this and turns
// engine lines straight into range records.
class SymbolMapWindowTest : public WindowsTest {
  protected:
    RequestLog log;
    void SetUp() override {
        WindowsTest::SetUp();
        // The counter is static and outlives a test; without the reset the "[0]" in the expected
        // titles would depend on the tests run before.
        SymbolMapWindow::nextNumber = 0;
        LoadWindowsDump();
        code = TheCodeManager()->OpenOnSpace(0);
        // A fatal failure in SetUp keeps gtest from running the test body, so the tests use the
        // code window without checking it again.
        ASSERT_NE(code, nullptr);
        TakeBoxes();
    }
    SymbolMapWindow *Open() {
        code->OpenMapWindow();
        auto *window = dynamic_cast<SymbolMapWindow *>(code->m_MapWindow);
        // ASSERT_NE cannot be used in a function that returns a value, so callers check the
        // pointer once more before they use it.
        EXPECT_NE(window, nullptr);
        return window;
    }
    // The tree as indented lines "name address[-end]".
    static std::vector<std::string> Tree(const mapEntry *entry, int depth = 0) {
        std::vector<std::string> lines;
        // Siblings are walked by the loop and children by recursion, so a parent's line comes
        // directly before those of its subtree. A null entry, such as the child of a leaf, gives
        // no lines.
        for (; entry; entry = entry->GetSibling()) {
            std::string line = std::string(static_cast<std::size_t>(depth) * 2, ' ') + entry->GetName() + " " +
                               entry->GetAddress();
            // An entry without an end address prints as name and address alone: the root gives
            // "all 0", the segment "ram 0x80000000-0x8000ffff".
            if (entry->GetEndAddress())
                line += std::string("-") + entry->GetEndAddress();
            lines.push_back(line);
            std::vector<std::string> below = Tree(entry->GetChild(), depth + 1);
            lines.insert(lines.end(), below.begin(), below.end());
        }
        return lines;
    }
    // Selects the symbol in the display's list.
    static void Pick(SymbolMapWindow *window, const std::string &name) {
        CSymbolView &list = window->m_Display->Window()->list;
        for (std::size_t i = 0; i < list.Count(); ++i)
            if (list.ItemText(i, 0) == name) {
                list.Select(i);
                return;
            }
        // This failure does not end the test: the caller goes on with whatever was selected
        // before.
        ADD_FAILURE() << name << " is not listed";
    }

    CodeWindow *code = nullptr;
};

TEST(SymbolMapLines, SegmentsAndSectionsAreReadFromTheEngineForms) {
    // The answers of "space 0" and "program 0" as the engine prints them (the transcript's lines).
    std::vector<std::string> space = {FormLine("symbolwindows", "space 0"), FormLine("symbolwindows", "ram "),
                                      FormLine("symbolwindows", "connected")};
    std::vector<MapRangeRecord> segments = ParseSegmentLines(space);
    ASSERT_EQ(segments.size(), 1u) << testing::PrintToString(space);
    EXPECT_EQ(segments[0].name, "ram");
    EXPECT_EQ(segments[0].start, "0x80000000");
    // The end is the last address of the range: 0x10000 bytes from 0x80000000 end at 0x8000ffff,
    // not at 0x80010000.
    EXPECT_EQ(segments[0].end, "0x8000ffff");
    std::vector<std::string> program = {FormLine("symbolwindows", "program 0"), FormLine("symbolwindows", "section: .data"),
                                        FormLine("symbolwindows", "section: .text"), "section: short"};
    std::vector<MapRangeRecord> sections = ParseSectionLines(program);
    ASSERT_EQ(sections.size(), 2u) << "a line with too few words is skipped";
    // The heading line gives no record and the others keep their order, so .data is at index 0 and
    // .text at index 1.
    EXPECT_EQ(sections[1].name, ".text");
    EXPECT_EQ(sections[1].start, "0x80004000");
    EXPECT_EQ(sections[1].end, "0x80004059");
}

TEST_F(SymbolMapWindowTest, TheTreeHoldsSegmentsSectionsAndSymbolsAtTheirAddresses) {
    SymbolMapWindow *window = Open();
    ASSERT_NE(window, nullptr);
    MapWindowFrame *frame = window->m_Display->Window();
    ASSERT_NE(frame->document.Root(), nullptr);
    std::vector<std::string> tree = Tree(frame->document.Root());
    // Guards the indexed reads below; the root, one segment and two sections already make four
    // lines.
    ASSERT_GE(tree.size(), 4u);
    EXPECT_EQ(tree[0], "all 0");
    EXPECT_EQ(tree[1], "  ram 0x80000000-0x8000ffff");
    // Matches whole lines at any position: the order of sections and symbols stays open, while the
    // leading blanks still fix the level, four for a section and six for a symbol.
    auto line = [&](const std::string &text) { return std::find(tree.begin(), tree.end(), text) != tree.end(); };
    EXPECT_TRUE(line("    .data 0x80004800-0x800049cc")) << testing::PrintToString(tree);
    EXPECT_TRUE(line("    .text 0x80004000-0x80004059")) << testing::PrintToString(tree);
    EXPECT_TRUE(line("      g 0x80004800")) << "data below .data";
    // Functions keep "()" and their addresses were asked without it.
    EXPECT_TRUE(std::any_of(tree.begin(), tree.end(),
                            [](const std::string &l) { return l.rfind("      f() 0x8000", 0) == 0; }))
        << testing::PrintToString(tree);
    EXPECT_TRUE(log.Sent("space 0"));
    EXPECT_TRUE(log.Sent("program 0"));
    EXPECT_TRUE(log.Sent("addressof \"f\"")) << "asked without its \"()\"";
    EXPECT_EQ(frame->title, "Symbol map[0]: 0 windows.lku");
    EXPECT_EQ(frame->frame.statusText, "Space 0");
    EXPECT_EQ(frame->state, MapWindowFrame::State::Shown);
}

TEST_F(SymbolMapWindowTest, WithoutAProgramNoTreeIsBuiltAndNothingIsAsked) {
    WindowOptions settings;
    // The space exists, so the missing program alone is what leaves the tree unbuilt.
    settings.space = 0;
    settings.program = -1;
    // Drops the requests of the setup, so that the absence of "symbols" below speaks for this
    // window only.
    log.texts.clear();
    SymbolMapWindow *window = TheMapManager()->OpenWindow(settings, code);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->m_Display->Window()->document.Root(), nullptr);
    EXPECT_FALSE(log.Sent("symbols"));
    EXPECT_EQ(window->m_Display->Window()->title, "Symbol map[0]:");
}

TEST_F(SymbolMapWindowTest, TheDisplaysCommandsCloseLocateAndSetABreakpoint) {
    SymbolMapWindow *window = Open();
    ASSERT_NE(window, nullptr);
    MapDisplay &display = *window->m_Display;

    Pick(window, "f()");
    display.NotifyApplication(MapCommandLocateSymbol);
    EXPECT_EQ(code->m_ShownFile, "util.c");
    Pick(window, "wlen()");
    // A marker in place of the "util.c" left by the first locate; if it survives, the command did
    // not touch the code window.
    code->m_ShownFile = "kept";
    display.NotifyApplication(MapCommandLocateSymbol);
    EXPECT_EQ(code->m_ShownFile, "kept") << "library code is not located";

    Pick(window, "main()");
    log.texts.clear();
    display.NotifyApplication(MapCommandSetBreakpoint);
    EXPECT_TRUE(log.Sent("break -breakpoint \"main\"")) << testing::PrintToString(log.texts);
    TakeBoxes();

    int id = window->id;
    // Close enters at the frame and has to reach the map window through the display. The code
    // window then drops its pointer, while the manager still finds the hidden window by its id.
    display.Window()->OnCommand(kCommandClose);
    EXPECT_FALSE(window->visible);
    EXPECT_EQ(code->m_MapWindow, nullptr);
    EXPECT_EQ(TheMapManager()->Lookup(id, 0), window) << "the window stays for the next open";
    EXPECT_NE(display.Window()->document.Root(), nullptr);
}

TEST_F(SymbolMapWindowTest, TheGeometryOfASessionLineComesBackThroughTheDisplay) {
    SymbolMapWindow *window = Open();
    ASSERT_NE(window, nullptr);
    // The y of 0 is below the least value a session line may hold, so it tests the limit; the
    // other three values must come back unchanged.
    window->m_Display->SetPosition(40, 0, 520, 380);
    WindowOptions settings;
    window->GetSettings(settings);
    EXPECT_EQ(settings.kindName, "map");
    EXPECT_EQ(settings.x, 40);
    EXPECT_EQ(settings.y, 1) << "x and y at least 1";
    EXPECT_EQ(settings.owner, code->id);
    // Closed once its settings are read, so that the session line meets a hidden window.
    window->m_Display->Window()->OnCommand(kCommandClose);
    std::optional<std::string> line = settings.FormatWindowLine(0);
    ASSERT_TRUE(line);
    // Defines the owner's variable before the line is run, mapping the id to itself: for id 3 the
    // text is "wnd_3 = 3".
    Run(FormatText("wnd_%d = %d", code->id, code->id));
    Run(*line);
    int x = 0, y = 0, width = 0, height = 0;
    window->m_Display->GetPosition(&x, &y, &width, &height);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 1);
    EXPECT_EQ(width, 520);
    EXPECT_EQ(height, 380);
}

} // namespace
