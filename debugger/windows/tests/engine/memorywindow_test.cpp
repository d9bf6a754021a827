// The memory window on the real engine: the typed-value core dump (RAM from 0x80000000, the globals
// from 0x80000100) for pages, formats, sizes, edits, files and settings. Command texts are read in
// the request log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "debugger/engine/textformat.h"
#include "debugger/gui/ctxwindow.h"
#include "debugger/target/targetspace.h"
#include "debugger/windows/memorywindow.h"
#include "debugger/windows/tests/windowsfixture.h"
#include "tests/tools/filesizelimit.h"

namespace {

// The text of a memory window's page, and its rows without their line ends.
std::string Pane(MemWindow *window) { return window->m_UI->contents->GetText().value_or(""); }
std::vector<std::string> Rows(MemWindow *window) {
    std::vector<std::string> rows;
    std::string text = Pane(window);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // When the last line has no newline, end is npos and end - start is a huge count, which
        // substr clips to the rest of the text. A text that ends in a newline gives no extra empty
        // row, because start then equals text.size() and the loop stops. A blank line in the
        // middle stays as an empty row, so row numbers match the lines of the pane.
        std::string row = text.substr(start, end - start);
        if (!row.empty() && row.back() == '\r')
            row.pop_back();
        rows.push_back(row);
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return rows;
}

class MemoryWindowTest : public WindowsTest {
  protected:
    void SetUp() override {
        WindowsTest::SetUp();
        // The counter is static and outlives a test, so it goes back to zero before a window
        // opens. Titles such as "Memory[0]: 0x80000000" depend on it.
        MemWindow::nextNumber = 0;
        LoadValuesDump();
    }
    // A memory window opened by the manager on space 0 at the address (none: no address).
    MemWindow *OpenAt(const std::string &address, WindowOptions settings = {}) {
        // Space and program are overwritten whatever the caller passed, so the settings argument
        // can carry only the other options. With an empty address the manager may take one from a
        // selection in another memory window, so earlier selections matter to a test that opens
        // this way.
        settings.space = 0;
        settings.program = 0;
        settings.address = address;
        MemWindow *window = TheMemManager()->OpenWindow(settings, nullptr);
        EXPECT_NE(window, nullptr);
        return window;
    }
    // The positions are offsets into the text as the pane stores it, so each line end before them
    // counts two characters. On the first row the address covers 0 to 10 and the first value
    // starts at 11.
    static void Select(MemWindow *window, int start, int end) {
        wsys::TextSetSelection(window->m_UI->contents->handle, start, end);
    }
    // The display requests of the log, without their line ends.
    std::vector<std::string> Displays() {
        // The requests keep the order in which they were sent, so comparing the whole vector also
        // checks how many there were. A test that does so clears log.texts first, or the display
        // made on opening the window would be counted too.
        std::vector<std::string> found;
        for (std::string text : log.texts) {
            while (!text.empty() && text.back() == '\n')
                text.pop_back();
            if (text.rfind("display", 0) == 0)
                found.push_back(text);
        }
        return found;
    }
    std::string LastDisplay() {
        std::vector<std::string> all = Displays();
        // With no display in the log this gives an empty string, so a comparison fails with a
        // readable message instead of reading back() of an empty vector.
        return all.empty() ? std::string() : all.back();
    }
    // Setting the combo's text alone asks for nothing; ApplyEntries is what reads it. The tests
    // pass 1 after typing an address and 0 after typing only rows or columns.
    static void TypeAddress(MemWindow *window, const std::string &text) {
        window->m_UI->addressCombo->SetText(text.c_str());
        window->ApplyEntries(1);
    }
    static std::string Title(MemWindow *window) { return wsys::GetText(window->window->handle); }

    RequestLog log;
};

TEST_F(MemoryWindowTest, TheStartTextIsQuotedInsideAddressofUnlessANumberOrALocation) {
    MemWindow *window = OpenAt("0x80000100");
    const std::pair<std::string, std::string> cases[] = {
        {"main", "display (addressof -q \"main\") 32 -long -x"},
        {"0x80000104", "display (addressof -q 0x80000104) 32 -long -x"},
        {"<values.c 10>", "display (addressof -q <values.c 10>) 32 -long -x"},
        {"a\"b", "display (addressof -q \"a\\\"b\") 32 -long -x"},
    };
    for (const auto &[typed, sent] : cases) {
        TypeAddress(window, typed);
        EXPECT_TRUE(log.Sent(sent)) << typed << ": " << LastDisplay();
        // Some of these texts name nothing in the program and may raise an error box. The boxes
        // are taken in each pass so that none is left for the next one.
        TakeBoxes();
    }
    // The function main is at the start of RAM.
    TypeAddress(window, "main");
    EXPECT_EQ(window->location.addressText, "0x80000000");
    EXPECT_EQ(Rows(window).at(0).substr(0, 10), "0x80000000");
    EXPECT_EQ(Title(window), "Memory[0]: 0x80000000");
}

// Every format with every size on a page of three rows of two elements: the type word and the
// format letter sent, and the element map: the value (or, for a row, the address) found at each
// record's position in the pane, where a line break counts two, and through the selection.
TEST_F(MemoryWindowTest, EveryFormatAndSizeComposesRowsAndMapsEachElement) {
    MemWindow *window = OpenAt("0x80000100");
    // The size number indexes the words and the format number the letters. The entry for size 3 is
    // empty because the loop leaves that size out.
    const char *words[] = {"char", "short", "long", "", "float", "double", "instruction", "nullterminatedstring",
                           "statement"};
    const char letters[] = {'a', 'b', 'x', 'o', 'd', 'u'};
    for (int format = 0; format <= 5; ++format)
        for (int size : {0, 1, 2, 4, 5, 6, 7, 8}) {
            SCOPED_TRACE(FormatText("format %d size %d", format, size));
            window->m_Rows = 3;
            window->m_Columns = 2;
            // Each kind of element needs memory that holds it: instructions are read at the start
            // of RAM, where main is, strings at 0x80000200, where "hello" is, and the others among
            // the globals.
            window->location.addressText = size == 6 ? "0x80000000" : size == 7 ? "0x80000200" : "0x80000100";
            window->SetSize(size, 0);
            window->SetFormat(format, 1);
            // Ascii overrides the size with char, so format 0 with size 5 must end in " -char -a".
            // Otherwise the letter follows only the integer sizes: format 2 with size 1 ends in "
            // -short -x", but format 2 with size 4 in " -float" alone.
            int shownSize = format == 0 ? 0 : size;
            std::string expected = std::string(" -") + words[shownSize];
            if (shownSize <= 3)
                expected += std::string(" -") + letters[format];
            std::string sent = LastDisplay();
            // The assertion protects the next line: both sizes are unsigned, so a request shorter
            // than the suffix would make the subtraction wrap. Only the suffix is compared because
            // the address and count before it differ between the sizes.
            ASSERT_GE(sent.size(), expected.size());
            EXPECT_EQ(sent.substr(sent.size() - expected.size()), expected) << sent;
            EXPECT_EQ(window->m_Columns, 2);

            std::vector<std::string> rows = Rows(window);
            ASSERT_FALSE(rows.empty());
            EXPECT_LE(rows.size(), 3u);
            // The test is on shownSize and not on size, so ascii with an instruction or string
            // size still counts forty characters per row.
            int perRow = shownSize >= 6 ? 1 : format == 0 ? 40 : 2;
            std::string text = Pane(window);
            ASSERT_NE(text.find("\r\n"), std::string::npos);
            int rowRecords = 0;
            for (const MemElement &element : window->m_UI->elements) {
                ASSERT_LT(static_cast<std::size_t>(element.position), text.size());
                std::string value = element.value;
                // For floats and doubles the record's value keeps its padding, but its position
                // already points past it, so the blanks are dropped before comparing. The integer
                // formats differ: their position is where the padding begins, and the value is
                // compared with its blanks.
                if (shownSize == 4 || shownSize == 5)
                    value.erase(0, value.find_first_not_of(' '));
                EXPECT_EQ(text.compare(static_cast<std::size_t>(element.position), value.size(), value), 0)
                    << "'" << element.value << "' at " << element.position;
                // A row's address has a record of its own whose value equals its address. That
                // equality is the mark used here to tell it from a data element, and SelectedValue
                // must give nothing for it.
                if (element.value == element.address)
                    ++rowRecords;
                // One selected character at the start of a record must be enough to find the
                // element.
                Select(window, element.position, element.position + 1);
                std::string address;
                ASSERT_TRUE(window->SelectedAddress(address));
                EXPECT_EQ(address, element.address);
                EXPECT_EQ(window->SelectedValue().has_value(), element.value != element.address);
            }
            EXPECT_EQ(rowRecords, static_cast<int>(rows.size()));
            if (shownSize < 6) {
                // The extra one is the record of the row's address. Three rows of two longs give 3
                // * (2 + 1) = 9 records, and three ascii rows give 3 * 41 = 123.
                EXPECT_EQ(window->m_UI->elements.size(), rows.size() * static_cast<std::size_t>(perRow + 1));
            }
        }
}

// The rows composed from the engine's one-element lines (debugger/windows/tests/forms/memory.out) are
// the engine's own rows of four columns, without their last blank.
TEST_F(MemoryWindowTest, RowsComposedFromTheEnginesLinesAreItsColumnRows) {
    std::vector<std::string> form = FormLines("memory");
    ASSERT_GE(form.size(), 22u);
    MemWindow *window = OpenAt("0x80000100");
    window->m_Rows = 2;
    std::vector<std::string> lines(form.begin(), form.begin() + 8);
    std::vector<std::string> rows = window->ComposeRows(lines);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0] + " ", form[20]);
    EXPECT_EQ(rows[1] + " ", form[21]);
}

// Eight rows of forty characters make the 320 asked for, and the second row starts 40 bytes on, at
// 0x80000228. Ascii also leaves the size at char, so going back to hexadecimal asks for 32 chars
// and not for 32 longs.
TEST_F(MemoryWindowTest, AsciiShowsFortyCharactersPerRowWithTheSizesDisabled) {
    MemWindow *window = OpenAt("0x80000200");
    window->SetFormat(kMemFormatAscii, 1);
    EXPECT_EQ(LastDisplay(), "display (addressof -q 0x80000200) 320 -char -a");
    std::vector<std::string> rows = Rows(window);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0].size(), std::string("0x80000200 ").size() + 40);
    EXPECT_EQ(rows[0].substr(0, 16), "0x80000200 hello");
    EXPECT_EQ(rows[1].substr(0, 10), "0x80000228");
    for (int id : {kMemChar, kMemShort, kMemLong, kMemFloat, kMemDouble, kMemInstructions, kMemStrings, kMemStatements})
        EXPECT_FALSE(window->window->GetMenuSensitivity(id)) << id;
    EXPECT_TRUE(window->window->IsMenuSensitive(kMemAscii));
    EXPECT_EQ(wsys::GetText(window->m_UI->colsEdit->handle), "40");
    // The forty is only shown in the edit field. The window keeps its own column count, which is
    // how the field can return to 4 when ascii is left.
    EXPECT_EQ(window->m_Columns, 4);
    window->SetFormat(kMemFormatHex, 1);
    EXPECT_EQ(LastDisplay(), "display (addressof -q 0x80000200) 32 -char -x");
    EXPECT_EQ(wsys::GetText(window->m_UI->colsEdit->handle), "4");
    EXPECT_TRUE(window->window->GetMenuSensitivity(kMemLong));
}

// Rows are held to 1 through 10000 and columns to 1 through 100. A negative number and text that
// is no number both end at 1, so the product used as the element count is at least 1.
TEST_F(MemoryWindowTest, RowsAndColumnsTypedBeyondTheirLimitsAreClamped) {
    MemWindow *window = OpenAt("0x80000100");
    struct Case {
        const char *lines, *cols;
        int rows, columns;
    };
    for (const Case &c : {Case{"0", "0", 1, 1}, Case{"20000", "500", 10000, 100}, Case{"-3", "x", 1, 1},
                          Case{"5", "3", 5, 3}}) {
        window->m_UI->linesEdit->SetText(c.lines);
        window->m_UI->colsEdit->SetText(c.cols);
        window->ApplyEntries(0);
        EXPECT_EQ(window->m_Rows, c.rows) << c.lines;
        EXPECT_EQ(window->m_Columns, c.columns) << c.cols;
    }
    // Only the last case is left in the window here: 5 rows of 3 columns ask for 15 elements.
    EXPECT_EQ(LastDisplay(), "display (addressof -q 0x80000100) 15 -long -x");
    EXPECT_EQ(Rows(window).size(), 5u);
}

// The number of strings in a range of bytes is unknown before the answer, so the request doubles
// until the page is full or an answer brings no more lines than the one before. Here 8, 16 and 32
// bytes give 2, 4 and 8 lines, and 8 fill the page. The sixteen words written cover 64 bytes, so
// the largest request stays within prepared strings.
TEST_F(MemoryWindowTest, InstructionsAndStringsAskAgainWithTwiceTheCountWhileTheAnswerGrows) {
    // Strings of three letters, one every four bytes: 8 bytes give two lines, 16 four, 32 a page.
    for (int word = 0; word < 16; ++word)
        Run(FormatText("modify 0x%x 0x00414141", 0x80001000 + 4 * word));
    MemWindow *window = OpenAt("0x80001000");
    log.texts.clear();
    window->SetSize(kMemSizeString, 1);
    EXPECT_EQ(Displays(), (std::vector<std::string>{"display (addressof -q 0x80001000) 8 -nullterminatedstring",
                                                   "display (addressof -q 0x80001000) 16 -nullterminatedstring",
                                                   "display (addressof -q 0x80001000) 32 -nullterminatedstring"}));
    EXPECT_EQ(window->m_Rows, 8);
    ASSERT_EQ(Rows(window).size(), 8u);
    EXPECT_EQ(Rows(window).at(7), "0x8000101c \"AAA\"");

    // The string "hello" is followed by zeros: the answer stops growing.
    log.texts.clear();
    TypeAddress(window, "0x80000200");
    EXPECT_EQ(Displays(), (std::vector<std::string>{"display (addressof -q 0x80000200) 8 -nullterminatedstring",
                                                   "display (addressof -q 0x80000200) 16 -nullterminatedstring"}));
    EXPECT_EQ(Rows(window), std::vector<std::string>{"0x80000200 \"hello\""});

    // Instructions are asked for by bytes too; the page holds at most the window's rows.
    TypeAddress(window, "0x80000000");
    window->SetSize(kMemSizeInstruction, 1);
    EXPECT_NE(LastDisplay().find(" -instruction"), std::string::npos);
    EXPECT_EQ(LastDisplay().find(" -x"), std::string::npos);
    EXPECT_EQ(Rows(window).size(), 8u);
}

// A row is four longs, 16 bytes, and a page eight rows. The next page starts at the last row of
// this one, 7 * 16 = 0x70 bytes on, so 0x80000100 leads to 0x80000170. The way back asks for 4
// elements from the address and 28 before it, again 0x70 bytes.
TEST_F(MemoryWindowTest, PagesOverlapByOneRowAndStepsMoveOneRow) {
    MemWindow *window = OpenAt("0x80000100");
    window->Display(2);
    EXPECT_EQ(LastDisplay(), "display (0x80000170) 32 -long -x");
    EXPECT_EQ(Rows(window).at(0).substr(0, 10), "0x80000170");
    window->Display(1);
    EXPECT_EQ(LastDisplay(), "display (0x80000170) 4 28 -long -x");
    EXPECT_EQ(Rows(window).at(0).substr(0, 10), "0x80000100");
    EXPECT_EQ(Rows(window).back().substr(0, 10), "0x80000170");
    window->Display(3);
    // A step up asks first for one row from the address and one row before it, to learn where the
    // row above starts, and then shows a full page from there. A step down likewise asks for two
    // rows and takes the address of the second.
    EXPECT_TRUE(log.Sent("display (0x80000100) 4 4 -long -x"));
    EXPECT_EQ(LastDisplay(), "display (0x800000f0) 32 -long -x");
    EXPECT_EQ(window->location.addressText, "0x800000f0");
    window->Display(4);
    EXPECT_TRUE(log.Sent("display (0x800000f0) 8 -col 4 -long -x"));
    EXPECT_EQ(window->location.addressText, "0x80000100");
    EXPECT_EQ(wsys::GetText(window->m_UI->addressCombo->handle), "0x80000100");

    // At the lowest addresses of RAM the previous page comes back short: a full page from the first
    // address that came back.
    TypeAddress(window, "0x80000010");
    log.texts.clear();
    window->Display(1);
    // The 28 longs before 0x80000010 would begin at 0x7fffffa0, below RAM, where only the four
    // from 0x80000000 exist. Without the second request the page would have two rows instead of
    // eight.
    EXPECT_EQ(Displays(), (std::vector<std::string>{"display (0x80000010) 4 28 -long -x",
                                                   "display (addressof -q 0x80000000) 32 -long -x"}));
    EXPECT_EQ(Rows(window).size(), 8u);
    EXPECT_EQ(Rows(window).at(0).substr(0, 10), "0x80000000");
}

// The address comes from the text selected in another memory window. The range 0 to 10 is the
// row's address alone, while 0 to 21 is the address, a blank and the first value, and the third
// window must then open with an empty pane.
TEST_F(MemoryWindowTest, AWindowOpenedWithoutAnAddressTakesASingleSelectedWord) {
    MemWindow *first = OpenAt("0x80000100");
    Select(first, 0, 10);
    MemWindow *second = OpenAt("");
    EXPECT_EQ(second->m_Expression, "0x80000100");
    EXPECT_EQ(second->location.addressText, "0x80000100");
    EXPECT_EQ(Rows(second).size(), 8u);
    // A selection with a blank is not an expression.
    Select(first, 0, 21);
    MemWindow *third = OpenAt("");
    EXPECT_EQ(third->m_Expression, "");
    EXPECT_EQ(Pane(third), "");
}

// Following is on in a new window, so the first choice of the menu item turns it off. Two
// different sizes are set so that each SetGeometry is a real change, and Pump lets the window
// handle it before the counts are read.
TEST_F(MemoryWindowTest, AResizeChangesRowsAndColumnsOnlyWhileFollowDimensionIsOn) {
    MemWindow *window = OpenAt("0x80000100");
    int lineHeight = gwApplication.fixedLineHeight, charWidth = gwApplication.fixedCharWidth;
    ASSERT_GT(lineHeight, 0);
    ASSERT_GT(charWidth, 0);
    ASSERT_TRUE(driver->ChooseMenu(window->window->handle, kMemFollowDimension));
    EXPECT_EQ(window->m_FollowDimension, 0);
    int x = 0, y = 0, w = 0, h = 0;
    window->window->GetGeometry(&x, &y, &w, &h);
    window->window->SetGeometry(x, y, 900, 600);
    driver->Pump();
    EXPECT_EQ(window->m_Rows, 8);
    EXPECT_EQ(window->m_Columns, 4);
    ASSERT_TRUE(driver->ChooseMenu(window->window->handle, kMemFollowDimension));
    EXPECT_EQ(window->m_FollowDimension, 1);
    window->window->SetGeometry(x, y, 700, 500);
    driver->Pump();
    GwLayout &pane = window->m_UI->contents->layout;
    // Three lines of the pane's height are held back, and 14 characters of its width. The divisor
    // is (55 - 10) / 4 = 11 characters per long in whole numbers, so a pane 125 characters wide
    // gets (125 - 14) / 11 = 10 columns. The lower bound of 1 keeps a tiny pane from asking for
    // nothing.
    EXPECT_EQ(window->m_Rows, std::max(pane.height / lineHeight - 3, 1));
    // A row of four longs is 10 + 1 + 4 * 11 characters wide.
    EXPECT_EQ(window->m_Columns, std::max((pane.width / charWidth - 14) / ((55 - 10) / 4), 1));
    EXPECT_EQ(Rows(window).size(), static_cast<std::size_t>(window->m_Rows));
}

// A display that fails must not leave the window half changed: the address text, the combo and the
// pane go back to or stay at the last good page. The typed expression is the exception and is
// emptied, so it is not evaluated again.
TEST_F(MemoryWindowTest, AFailedDisplayReturnsToTheLastGoodAddressAndKeepsThePane) {
    MemWindow *window = OpenAt("0x80000100");
    std::string shown = Pane(window);
    TypeAddress(window, "nosuch");
    std::vector<std::string> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("nosuch"), std::string::npos) << boxes[0];
    EXPECT_EQ(window->location.addressText, "0x80000100");
    EXPECT_EQ(window->m_Expression, "");
    EXPECT_EQ(wsys::GetText(window->m_UI->addressCombo->handle), "0x80000100");
    EXPECT_EQ(Pane(window), shown);

    // The long long size, set through the window command, is refused by the engine.
    Run(FormatText("window %d -data -inttype longlong", window->id));
    // Without an owner the window asks for a code window of its space, which looks for its source.
    boxes = TakeBoxes();
    // At least one box is asked for, not exactly one, because the code window may add its own. The
    // engine's refusal has to be the first of them.
    ASSERT_GE(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("longlong not yet supported"), std::string::npos) << boxes[0];
    EXPECT_EQ(window->location.addressText, "0x80000100");
    EXPECT_EQ(Pane(window), shown);
}

// An empty selection inside the row's address chooses no element, while a selection of the whole
// address chooses the row's record, which has no value to change. The two give different messages.
TEST_F(MemoryWindowTest, EditSelectionPromptsWithTheValueAndModifiesWithTheSize) {
    MemWindow *window = OpenAt("0x80000100");
    MemWindow *other = OpenAt("0x80000100");
    Select(window, 5, 5);
    window->EditSelection();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"No valid address selected"});
    Select(window, 0, 10);
    window->EditSelection();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Cannot change memory address"});

    struct Case {
        int size;
        std::string shown, typed, command, after;
    };
    // The cases build on each other and must keep their order, since all write to 0x80000100. The
    // byte 0xfb becomes 0x12, so the short there reads 0xff12; after 0x3456 is written the long
    // reads 0xffff3456. The long is sent without a size option.
    const Case cases[] = {
        {kMemSizeChar, "0xfb", "0x12", "modify 0x80000100 0x12 -c", "0x12"},
        {kMemSizeShort, "0xff12", "0x3456", "modify 0x80000100 0x3456 -s", "0x3456"},
        {kMemSizeLong, "0xffff3456", "7", "modify 0x80000100 7", "0x00000007"},
    };
    for (const Case &c : cases) {
        window->SetSize(c.size, 1);
        other->SetSize(c.size, 1);
        int start = static_cast<int>(std::string("0x80000100 ").size());
        Select(window, start, start + 2);
        std::string prompt, initial;
        // The answer has to be queued before EditSelection, which does not return until its dialog
        // is closed. The prompt and the initial value are copied out because the controls are gone
        // by then.
        driver->AnswerNextWith([&] {
            prompt = wsys::GetText(driver->DialogControl(15003));
            initial = wsys::GetText(driver->DialogControl(15000));
            driver->TypeInto(15000, c.typed);
            driver->Press(wsys::kIdOk);
        });
        window->EditSelection();
        EXPECT_EQ(prompt, "Modify memory value:");
        EXPECT_EQ(initial, c.shown);
        EXPECT_TRUE(log.Sent(c.command)) << c.command;
        // The other window did not make the change, so its new value shows that an edit refreshes
        // every window on that memory and not just the one edited.
        EXPECT_EQ(Rows(other).at(0).substr(start, c.after.size()), c.after);
    }
}

// Decimal values are padded on the left; a double click selects the digits, which must choose the
// element (Edit selection... prompts with its value) as in hexadecimal.
TEST_F(MemoryWindowTest, ThePaddedDigitsOfAValueChooseItsElement) {
    MemWindow *window = OpenAt("0x80000100");
    for (int size : {kMemSizeChar, kMemSizeShort, kMemSizeLong}) {
        SCOPED_TRACE(size);
        window->SetFormat(kMemFormatDecimal, 0);
        window->SetSize(size, 1);
        int padded = 0;
        for (const MemElement &element : window->m_UI->elements) {
            std::size_t blanks = element.value.find_first_not_of(' ');
            // Row addresses and values that fill their width are skipped, because they have no
            // padding to test. The count after the loop makes sure that some element was left, or
            // the test could pass without checking anything.
            if (element.value == element.address || blanks == 0 || blanks == std::string::npos)
                continue;
            ++padded;
            const int digits = element.position + static_cast<int>(blanks);
            Select(window, digits, element.position + static_cast<int>(element.value.size()));
            std::string address;
            ASSERT_TRUE(window->SelectedAddress(address)) << "'" << element.value << "'\n" << Pane(window);
            EXPECT_EQ(address, element.address);
            EXPECT_EQ(window->SelectedValue(), element.value);
        }
        ASSERT_GT(padded, 0) << Pane(window);
    }
    // Record 0 is the address of the first row, so record 1 is the first value, here in the last
    // size of the loop, long. The dialog is cancelled so that memory stays as it was.
    const MemElement &first = window->m_UI->elements.at(1);
    const int digits = first.position + static_cast<int>(first.value.find_first_not_of(' '));
    Select(window, digits, first.position + static_cast<int>(first.value.size()));
    std::string prompt;
    driver->AnswerNextWith([&] {
        prompt = wsys::GetText(driver->DialogControl(15003));
        driver->Press(wsys::kIdCancel);
    });
    window->EditSelection();
    EXPECT_EQ(prompt, "Modify memory value:");
    for (const std::string &box : Boxes())
        EXPECT_EQ(box.find("No valid address selected"), std::string::npos) << box;
}

// The helper returns the selection, which is how a match is shown: it runs from the match's start
// for the ten characters of the text. Each search goes on from the match before it, so repeating
// the same text moves forward.
TEST_F(MemoryWindowTest, FindKeepsTwentyEntriesAndWrapsOnce) {
    MemWindow *window = OpenAt("0x80000100");
    auto find = [&](const std::string &text) {
        window->m_UI->findCombo->SetText(text.c_str());
        window->Find();
        int start = 0, end = 0;
        wsys::TextGetSelection(window->m_UI->contents->handle, &start, &end);
        return std::pair{start, end};
    };
    std::string text = Pane(window);
    int first = static_cast<int>(text.find("0x00000001"));
    int second = static_cast<int>(text.find("0x00000001", static_cast<std::size_t>(first) + 1));
    EXPECT_EQ(find("0x00000001"), std::pair(first, first + 10));
    EXPECT_EQ(find("0x00000001"), std::pair(second, second + 10));
    // The last one found, the search wraps to the start.
    int last = static_cast<int>(text.rfind("0x00000001"));
    // The body is empty because the call in the condition does the work. It ends even if the last
    // match is already selected, since the search then wraps and comes round to it again.
    while (find("0x00000001").first != last) {
    }
    EXPECT_EQ(find("0x00000001"), std::pair(first, first + 10));
    // Twenty-five different texts are searched for, more than the list holds, so the count stays
    // at 20 only if old entries are dropped.
    for (int i = 0; i < 25; ++i)
        find(FormatText("word%d", i));
    EXPECT_EQ(window->m_UI->findCombo->items.count, 20);
}

TEST_F(MemoryWindowTest, ThePopupOverNoSelectionOffersTheEnabledTwinsAndChangeContext) {
    MemWindow *window = OpenAt("0x80000100");
    window->SetFormat(kMemFormatAscii, 1);
    backend->ClearModals();
    // The answer is queued first because showing the popup waits for a choice. The menu's entries
    // can still be read from its handle afterwards.
    driver->AnswerNext(0);
    window->m_UI->ShowPopupMenu(10, 10);
    std::vector<int> offered, checked;
    wsys::Handle menu = window->window->popupMenu.handle;
    for (int i = 0; i < wsys::GetMenuItemCount(menu); ++i) {
        wsys::MenuEntryInfo entry = wsys::GetMenuEntry(menu, i);
        // A separator has no id of its own to compare, so it is written down as 1 to keep its
        // place in the list.
        offered.push_back(entry.separator ? 1 : entry.id);
        if (entry.checked)
            checked.push_back(entry.id);
    }
    // The six format twins (the sizes are disabled under ascii), then Change Context....
    std::vector<int> expected = {10025, 10026, 10027, 10028, 10029, 10030, 1, kMemPopupChangeContext};
    EXPECT_EQ(offered, expected);
    EXPECT_EQ(checked, std::vector<int>{10028});

    backend->ClearModals();
    CommandBreakCB(window->id, 12345);
    std::vector<std::string> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("CommandBreakCB - unknown Id 12345"), std::string::npos);
}

TEST_F(MemoryWindowTest, ASessionLineKeepsFormatSizeColumnsLinesAndAddress) {
    MemWindow *window = OpenAt("0x80000104");
    window->SetSize(kMemSizeShort, 0);
    window->SetFormat(kMemFormatOctal, 0);
    window->m_UI->linesEdit->SetText("3");
    window->m_UI->colsEdit->SetText("5");
    window->ApplyEntries(0);
    WindowOptions settings;
    window->GetSettings(settings);
    EXPECT_EQ(settings.kindName, "memory");
    std::optional<std::string> data = settings.FormatDataLine();
    ASSERT_TRUE(data);
    window->Close(1);
    // The manager hands out the closed window again instead of making a new one, so the pointers
    // are equal. It still holds the old format and size, and the values checked below are the ones
    // the line names.
    MemWindow *again = OpenAt("");
    EXPECT_EQ(again, window);
    // Only the options from -data on are used, because the window already exists and is named by
    // its id. The program option is cut out since it reads the variable prog_0, which this test
    // does not set.
    std::string line = data->substr(data->find(" -data"));
    line.erase(line.find(" -program"), std::string(" -program (prog_0)").size());
    Run(FormatText("window %d %s", again->id, line.c_str()));
    EXPECT_EQ(again->m_Format, kMemFormatOctal);
    EXPECT_EQ(again->m_Size, kMemSizeShort);
    EXPECT_EQ(again->m_Columns, 5);
    EXPECT_EQ(again->m_Rows, 3);
    EXPECT_EQ(again->location.addressText, "0x80000104");
    EXPECT_EQ(LastDisplay(), "display (addressof -q 0x80000104) 15 -short -o");
    // Without an owner the -data line gives the window a code window of its space, which looks for
    // its source.
    EXPECT_NE(again->m_CodeWindow, nullptr);
    for (const std::string &box : TakeBoxes())
        EXPECT_NE(box.find("values.c"), std::string::npos) << box;
}

// Apply is pressed with nothing changed, so the window must keep its space and address. Closing
// the window must also clear its pointer to the chooser, or a later use would reach a window that
// is gone.
TEST_F(MemoryWindowTest, ChangeContextOpensTheChooserAndItsApplyKeepsSpaceAndAddress) {
    MemWindow *window = OpenAt("0x80000100");
    ASSERT_TRUE(driver->ChooseMenu(window->window->handle, kMemChangeContext));
    ASSERT_NE(window->contextChooser, nullptr);
    auto *chooser = static_cast<CtxWindow *>(window->contextChooser);
    EXPECT_EQ(wsys::GetText(chooser->window->handle), "Context of: Memory window");
    EXPECT_EQ(chooser->ctxFollowAllowed, 0);
    EXPECT_EQ(chooser->ctxAddress, 0);
    chooser->Apply();
    EXPECT_EQ(window->space.id, 0);
    EXPECT_EQ(window->location.addressText, "0x80000100");
    window->Close(1);
    EXPECT_EQ(window->contextChooser, nullptr);
}

// ---- Files and ranges

class MemoryFilesTest : public MemoryWindowTest {
  protected:
    // Binary mode keeps every byte as stored, which the comparison with memory needs. A file that
    // cannot be opened gives an empty string, so the comparison fails rather than the test
    // stopping.
    std::string Read(const std::filesystem::path &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // The bytes `display -c` shows for the range, as the characters they are.
    std::string Bytes(std::uint32_t address, int count) {
        std::string output = frontEnd.Ok(FormatText("display 0x%x %d -c", address, count));
        std::string bytes;
        std::size_t start = 0;
        while (start < output.size()) {
            std::size_t end = output.find('\n', start);
            std::string line = output.substr(start, end - start);
            std::size_t blank = line.find(' ');
            // The line "0x80000100 0xfb " gives the byte 0xfb: the text after the first blank is
            // read in base 16, which accepts the 0x, and stoul stops at the blank that follows. A
            // line without a blank holds no value and is passed over.
            if (blank != std::string::npos)
                bytes += static_cast<char>(std::stoul(line.substr(blank + 1), nullptr, 16));
            start = end == std::string::npos ? output.size() : end + 1;
        }
        return bytes;
    }
};

TEST_F(MemoryFilesTest, DumpWritesEachTypeAndFillBringsItBackElsewhere) {
    MemWindow *window = OpenAt("0x80000100");
    window->Dump('b', "page.bin", "0x80000100", "64");
    EXPECT_TRUE(log.Sent("dump page.bin 0x80000100 64 -b"));
    EXPECT_EQ(Read(work / "page.bin"), Bytes(0x80000100, 64));
    for (char type : {'h', 's'}) {
        SCOPED_TRACE(type);
        std::string file = FormatText("page.%c", type);
        window->Dump(type, file.c_str(), "0x80000100", "64");
        // These two file types carry their own addresses, and the argument is an offset added to
        // them: 0x80000100 + 0x1000 is the 0x80001100 compared below.
        window->Fill(type, file.c_str(), "0x1000");
        EXPECT_TRUE(log.Sent(FormatText("fill %s -a 0x1000 -%c", file.c_str(), type)));
        EXPECT_EQ(Bytes(0x80001100, 64), Bytes(0x80000100, 64));
        // The copy is cleared after each type, or the second could pass on the bytes that the
        // first one left there.
        Run("memset 0x80001100 0 64");
    }
    EXPECT_TRUE(TakeBoxes().empty());
}

// A dump needs a type, a file, an address and a count, and each of the first four calls lacks one;
// null and an empty string are refused alike. A binary fill needs an address because its file has
// none, but for 'h' an empty address just leaves out the -a option.
TEST_F(MemoryFilesTest, IncompleteAnswersAreRefusedAndFillRefreshesEvenAfterAFailure) {
    MemWindow *window = OpenAt("0x80000100");
    const char *invalid = "Invalid data.\nPlease enter valid data in all fields.";
    window->Dump(0, "x.bin", "0x80000100", "4");
    window->Dump('b', "", "0x80000100", "4");
    window->Dump('b', "x.bin", nullptr, "4");
    window->Dump('b', "x.bin", "0x80000100", "");
    EXPECT_EQ(Boxes(), std::vector<std::string>(4, invalid));
    window->Fill('b', "x.bin", "");
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Invalid data for binary option.\nPlease specify an address."});
    log.texts.clear();
    window->Fill('h', "nofile.hex", "");
    EXPECT_TRUE(log.Sent("fill nofile.hex -h"));
    EXPECT_EQ(TakeBoxes().size(), 1u);
    EXPECT_FALSE(Displays().empty()) << "every window refreshed";

    // Set Memory fills the range; a value above a byte is the engine's error and refreshes nothing.
    log.texts.clear();
    window->MemSet("0x80000100", "0x41", "4");
    EXPECT_TRUE(log.Sent("memset 0x80000100 0x41 4"));
    EXPECT_EQ(Rows(window).at(0).substr(11, 10), "0x41414141");
    log.texts.clear();
    window->MemSet("0x80000100", "256", "4");
    std::vector<std::string> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("must be a byte"), std::string::npos) << boxes[0];
    EXPECT_TRUE(Displays().empty());
}

TEST_F(MemoryFilesTest, TheDumpDialogAnswersByControlId) {
    MemWindow *window = OpenAt("0x80000100");
    driver->AnswerNextWith([&] {
        // The dialog's controls are known by number alone: 15006 takes the file name, 15005 the
        // address, 15007 the count, and 15011 chooses type s, as the command sent afterwards
        // shows.
        EXPECT_EQ(wsys::GetText(driver->ActiveDialog()), "Memory Dump to File");
        driver->TypeInto(15006, "d.s");
        driver->TypeInto(15005, "0x80000100");
        driver->TypeInto(15007, "16");
        driver->Press(15011);
        driver->Press(wsys::kIdOk);
    });
    ASSERT_TRUE(driver->ChooseMenu(window->window->handle, kMemDump));
    EXPECT_TRUE(log.Sent("dump d.s 0x80000100 16 -s"));
    EXPECT_TRUE(std::filesystem::exists(work / "d.s"));
}

// The name goes into a command line, so it has to be quoted as one word with its inner quotes
// escaped. Otherwise the blank would end the name early and the semicolon would end the command.
TEST_F(MemoryFilesTest, AFileNameWithABlankAQuoteAndASemicolonIsOneName) {
    MemWindow *window = OpenAt("0x80000100");
    const std::string name = "my \"page\";sys";
    window->Dump('b', name.c_str(), "0x80000100", "8");
    EXPECT_TRUE(TakeBoxes().empty());
    EXPECT_EQ(Read(work / name), Bytes(0x80000100, 8));
    EXPECT_FALSE(std::filesystem::exists(work / "sys"));
}

TEST_F(MemoryFilesTest, SaveContentsWritesEveryLineWhole) {
    MemWindow *window = OpenAt("0x80000100");
    window->SetFormat(kMemFormatBinary, 0);
    window->m_UI->linesEdit->SetText("2");
    window->m_UI->colsEdit->SetText("100");
    window->ApplyEntries(0);
    window->SaveContents("page.txt");
    std::string saved = Read(work / "page.txt");
    std::vector<std::string> rows = Rows(window);
    ASSERT_EQ(rows.size(), 2u);
    // A hundred longs of 32 binary digits need 3200 characters for the digits alone, so a line cut
    // at some shorter fixed length would be noticed. The file ends its lines with a bare newline,
    // unlike the pane.
    EXPECT_GT(rows[0].size(), 3000u);
    EXPECT_EQ(saved, rows[0] + "\n" + rows[1] + "\n");
    window->SaveContents("nodir/page.txt");
    EXPECT_EQ(Boxes(),
              std::vector<std::string>{"Cannot open file 'nodir/page.txt': No such file or directory"});
    // A save that cannot be written whole (a full disk) leaves the file saved before as it was.
    {
        // The limit of 1000 bytes is far below the two rows, so the write fails partway. It holds
        // for this block only, so that the rest of the test runs without it.
        FileSizeLimit limit(1000);
        window->SaveContents("page.txt");
    }
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Cannot write file 'page.txt': File too large"});
    EXPECT_EQ(Read(work / "page.txt"), saved);
}


// ---- On the simulator

class MemoryServedTest : public ServedWindowsTest {
  protected:
    void SetUp() override {
        ServedWindowsTest::SetUp();
        MemWindow::nextNumber = 0;
    }

    RequestLog log;
};

TEST_F(MemoryServedTest, BreakpointsOnAnElementAreSetAndADataBreakpointStopsTheRun) {
    WindowOptions settings;
    settings.space = ReadContextSpaceId();
    settings.program = 0;
    settings.address = "0x80004800"; // g
    MemWindow *window = TheMemManager()->OpenWindow(settings, nullptr);
    ASSERT_NE(window, nullptr);
    // The first value starts after the ten characters of the address and one blank. Each long
    // takes ten characters and a blank, so the second starts 11 further on.
    int first = static_cast<int>(std::string("0x80004800 ").size());
    // Inside the row's address no element starts.
    wsys::TextSetSelection(window->m_UI->contents->handle, 5, 5);
    // The argument picks the kind: 1 sets a data breakpoint on writes to the element, and 0 an
    // ordinary breakpoint at its address.
    window->SetBreakpoint(1);
    wsys::TextSetSelection(window->m_UI->contents->handle, first, first + 10);
    window->SetBreakpoint(1);
    EXPECT_TRUE(log.Sent("break -write 0x80004800"));
    // The second element of the row is rec, one word on.
    wsys::TextSetSelection(window->m_UI->contents->handle, first + 11, first + 21);
    window->SetBreakpoint(0);
    EXPECT_TRUE(log.Sent("break -breakpoint 0x80004804"));
    std::vector<std::string> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u) << "the first try selected no element";
    EXPECT_NE(boxes[0].find("No valid address selected"), std::string::npos);
    std::string events = frontEnd.Ok("events");
    EXPECT_NE(events.find("0x80004800"), std::string::npos) << events;
    EXPECT_NE(events.find("0x80004804"), std::string::npos) << events;

    // The program writes g: the run stops there and the page shows the new value.
    Run("go\nwait");
    // The page is read again after the stop; the value checked is the one the program stored.
    window->Update();
    EXPECT_NE(window->m_UI->contents->GetText().value_or("").find("0x80004800 0x00000003"), std::string::npos)
        << window->m_UI->contents->GetText().value_or("");
}

} // namespace
namespace {

// The debugger's map has one RAM segment of 2 MB; the simulator has 1 MB of it, a gap of 256 bytes
// and a small segment beyond.
class MemoryGapServedTest : public MemoryServedTest {
  protected:
    // The map has to be written and named in RSIM_CFG before the base SetUp runs, and the variable
    // is removed right after it so that later tests in the process do not use this map. The first
    // segment ends at 0x80100000 and the second begins at 0x80100100, which leaves the gap of 256
    // bytes.
    void SetUp() override {
        std::ofstream(map) << "memory ram 0x80000000 0x100000 RAM\n"
                              "memory hi 0x80100100 0x100 RAM\n"
                              "memory dbg 0x801f0000 0x400 DEBUG\n";
        ::setenv("RSIM_CFG", map.c_str(), 1);
        MemoryServedTest::SetUp();
        ::unsetenv("RSIM_CFG");
    }
    void TearDown() override {
        MemoryServedTest::TearDown();
        std::filesystem::remove(map);
    }
    // The process id in the name keeps test processes that run at the same time from writing or
    // removing each other's map.
    const std::filesystem::path map =
        std::filesystem::temp_directory_path() / ("memory-gap-" + std::to_string(::getpid()) + ".cfg");
};

// A page that runs from the simulator's RAM over the gap into the next segment shows the words of
// both segments as they are; only the gap's words read as zeros, as `display` shows them.
TEST_F(MemoryGapServedTest, APageOverAGapShowsTheSegmentBeyondIt) {
    // The first word written is the last one before the gap, and the other two are the first ones
    // after it, so a page that mixed up the two sides would show them in the wrong place.
    Run("poke 0x800ffffc 0x1234\npoke 0x80100100 0x5678\npoke 0x80100104 0x9abc\n");
    WindowOptions settings;
    settings.space = ReadContextSpaceId();
    settings.program = 0;
    settings.address = "0x800ffff0";
    // This sets the number of rows. Row 0 lies in RAM, the gap's 256 bytes fill rows 1 to 16, and
    // row 17 starts at 0x80100100, so 18 is the smallest page that reaches the second segment.
    settings.line = 18;
    MemWindow *window = TheMemManager()->OpenWindow(settings, nullptr);
    ASSERT_NE(window, nullptr);
    const std::vector<std::string> rows = Rows(window);
    ASSERT_EQ(rows.size(), 18u);
    // Words of the two segments that were not written here read 0xcccccccc, which sets them apart
    // from the zeros of the gap.
    EXPECT_EQ(rows[0], "0x800ffff0 0xcccccccc 0xcccccccc 0xcccccccc 0x00001234");
    EXPECT_EQ(rows[1], "0x80100000 0x00000000 0x00000000 0x00000000 0x00000000");
    EXPECT_EQ(rows[17], "0x80100100 0x00005678 0x00009abc 0xcccccccc 0xcccccccc");
    // The console's display of the same words, served from what the page read.
    EXPECT_EQ(frontEnd.Ok("display 0x80100100 2\n"), "0x80100100 0x00005678 \n0x80100104 0x00009abc \n");
}

} // namespace
