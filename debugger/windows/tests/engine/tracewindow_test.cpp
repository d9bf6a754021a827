// The trace window on core spaces whose traces are loaded with `traceload` from the trace files of
// tracefilegen: the pages of the three lists, paging and going to a record, loading, saving and
// clearing, and record browsing with the source view on the windows' program. Command texts are
// read in the request log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "debugger/engine/textformat.h"
#include "debugger/target/targetspace.h"
#include "debugger/windows/codewindow.h"
#include "debugger/windows/tracewindow.h"
#include "debugger/windows/tests/windowsfixture.h"

namespace {

using Texts = std::vector<std::string>;

// The tests start from freshly generated trace files in the work folder and one core space, number
// 0. Traces come from files, so no board is needed and the number of words is known in advance,
// which the paging checks rely on.
class TraceWindowTest : public TargetWindowsTest {
  protected:
    void SetUp() override {
        TargetWindowsTest::SetUp();
        TraceWindow::nextNumber = 0;
        // A failed assertion in SetUp keeps the test body from running, so a generator that fails
        // is reported here and not as a row of puzzling load errors.
        ASSERT_EQ(std::system((std::string(TRACEFILEGEN) + " " + work.string()).c_str()), 0);
        Run("core");
    }
    // Null comes back when the space already shows a trace window, so a test that opens a second
    // time must close or hide the first.
    TraceWindow *Open(int spaceId = 0) {
        WindowOptions settings;
        settings.space = spaceId;
        return TheTraceManager()->DisplayTrace(settings, nullptr);
    }
    // A window on space 0 with the trace file loaded.
    TraceWindow *Loaded(const std::string &name) {
        TraceWindow *window = Open();
        // The ASSERT macros return without a value and can't be used in a function that returns
        // one. The failure is therefore only recorded, and the test of the pointer keeps the load
        // from using null.
        EXPECT_NE(window, nullptr);
        if (window) {
            EXPECT_EQ(window->LoadTrace((work / name).string()), 1);
        }
        return window;
    }
    static Texts Rows(GwListSubwindow *list) {
        Texts rows;
        // A row without text is kept as an empty string, so the number of rows still matches the
        // list and sizes can be compared.
        for (int i = 0; i < list->GetItemCount(); ++i)
            rows.push_back(list->GetItemText(i).value_or(""));
        return rows;
    }
    static std::string Page(TraceWindow *window) {
        char text[80] = {};
        window->m_PageBox->GetText(text);
        return text;
    }
    // The lines the console's command prints.
    Texts Lines(const std::string &command) {
        std::string text = frontEnd.Ok(command);
        Texts lines;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            // When the last line has no line end, end is npos and substr stops at the end of the
            // text by itself. A final line end adds no empty line: "a\nb\n" gives "a" and "b".
            lines.push_back(text.substr(start, end - start));
            start = end == std::string::npos ? text.size() : end + 1;
        }
        return lines;
    }
    void Press(TraceWindow *window, int button) { driver->Click(driver->FindControl(window->window->handle, button)); }
    static void Select(TraceWindow *window, int list, int row) {
        // Two steps stand for one click: the row is marked in the control, then the window is told
        // of it, with the selection read back from the control. The second step is what makes the
        // window react.
        window->List(list)->SelectItem(row, 0, 1);
        window->SelectRecord(list, window->List(list)->GetSelection());
    }

    RequestLog log;
};

TEST_F(TraceWindowTest, BothKindsShowAThousandRecordsAPageAndDropAnOddLastWord) {
    TraceWindow *window = Loaded("pages");
    EXPECT_TRUE(log.Sent("traceload " + (work / "pages").string()));
    // A page holds 1000 records, and with both kinds stored a record takes two words. Of the 2003
    // words, 2000 fill page 1 and 3 are left for page 2.
    EXPECT_EQ(window->m_WordsPerPage, 2000);
    EXPECT_EQ(window->m_TotalWords, 2003);
    EXPECT_EQ(Page(window), "1 of 2");
    Texts index = Rows(window->m_IndexList), from = Rows(window->m_FromList), to = Rows(window->m_ToList);
    ASSERT_EQ(index.size(), 1000u);
    // Records are numbered from 1 and set to the right in nine columns, so "1" has eight blanks
    // before it and "1000" has five.
    EXPECT_EQ(index.front(), "        1");
    EXPECT_EQ(index.back(), "     1000");
    // The dump is in buffer order, jump-from and jump-to by turns, so four words are the first two
    // rows of both lists. The window must not swap or shift the two kinds.
    Texts words = Lines("tracedump -start 0 -c 4");
    ASSERT_EQ(from.size(), 1000u);
    ASSERT_EQ(to.size(), 1000u);
    EXPECT_EQ((Texts{from[0], to[0], from[1], to[1]}), words);

    Press(window, kTraceNextPage);
    EXPECT_EQ(Page(window), "2 of 2");
    // Three words: one record, the odd last word dropped.
    EXPECT_EQ(Rows(window->m_IndexList), Texts{"     1001"});
    // Word 2000 is the first of page 2. The third word dumped here, last[2], is the jump-from that
    // has no jump-to and must appear in neither list.
    Texts last = Lines("tracedump -start 2000 -c 3");
    EXPECT_EQ(Rows(window->m_FromList), Texts{last[0]});
    EXPECT_EQ(Rows(window->m_ToList), Texts{last[1]});
    EXPECT_EQ(window->m_TraceFile, (work / "pages").string());
    EXPECT_EQ(wsys::GetText(window->window->handle).rfind("Trace[0]: 0 ", 0), 0u);
    EXPECT_EQ(wsys::StatusGetText(window->window->statusBar, 1), "Space 0");
}

TEST_F(TraceWindowTest, ABufferOfJumpTosLeavesTheFromListEmpty) {
    TraceWindow *window = Loaded("tos.trc");
    // The ending is cut before the command is made, so naming the .trc file or its base loads the
    // same pair of files.
    EXPECT_TRUE(log.Sent("traceload " + (work / "tos").string()));
    EXPECT_EQ(window->m_StoreFrom, 0);
    EXPECT_EQ(window->m_StoreTo, 1);
    EXPECT_TRUE(Rows(window->m_FromList).empty());
    // With one kind stored, each word is a record of its own, so the whole dump goes line by line
    // into one list and the index has as many rows.
    EXPECT_EQ(Rows(window->m_ToList), Lines("tracedump"));
    EXPECT_EQ(Rows(window->m_IndexList).size(), Rows(window->m_ToList).size());
}

TEST_F(TraceWindowTest, ExactPagesEndAtTheLastAndTheEndButtonShowsTheLastWords) {
    TraceWindow *window = Loaded("froms");
    // Only one kind is stored, so 1000 records are 1000 words. The 2000 words fill two pages
    // exactly, and no empty third page may be offered.
    EXPECT_EQ(window->m_WordsPerPage, 1000);
    EXPECT_EQ(Page(window), "1 of 2");
    Press(window, kTraceNextPage);
    EXPECT_EQ(Page(window), "2 of 2");
    int dumps = log.Count("tracedump");
    Press(window, kTraceNextPage);
    EXPECT_EQ(Page(window), "2 of 2");
    EXPECT_EQ(log.Count("tracedump"), dumps) << "nothing happens on the last page";
    Press(window, kTraceFirstPage);
    EXPECT_EQ(Page(window), "1 of 2");
    Press(window, kTracePreviousPage);
    // m_Page counts from 0 while the page box counts from 1, so "1 of 2" is page 0.
    EXPECT_EQ(window->m_Page, 0);
    Press(window, kTraceLastPage);
    EXPECT_EQ(Page(window), "2 of 2");
    // The number of visible rows depends on the size of the window and the font, so it is asked
    // for and not written into the test.
    int visible = window->m_IndexList->GetVisibleItemCount();
    EXPECT_EQ(window->m_Position, 2000 - visible);
    // The position counts words through the whole trace, the scroll position counts rows on the
    // page. With 20 visible rows the position would be 1980 and the list would be scrolled to row
    // 980 of page 2.
    EXPECT_EQ(window->m_IndexList->GetScrollPosition(), (2000 - visible) % 1000);
}

TEST_F(TraceWindowTest, GoToRecordKeepsThePositionInsideTheTrace) {
    // A record number n becomes the word (n - 1) * 2 when both kinds are stored: 2 gives word 2,
    // and 1001 gives 2000, which at 2000 words a page is page 1. Numbers below 1 go to word 0, and
    // one too large stops at the total less one record, 2003 - 2 = 2001.
    struct Case {
        const char *file, *typed;
        int position, page;
    } cases[] = {
        {"pages", "0", 0, 0},     {"pages", "-7", 0, 0},  {"pages", "2", 2, 0},
        {"pages", "1001", 2000, 1}, {"pages", "90000", 2001, 1}, {"one", "5", 0, 0},
        {"one", "1", 0, 0},
    };
    for (const Case &c : cases) {
        TraceWindow *window = Loaded(c.file);
        // The answer has to be set up before the button is pressed, because the dialog it opens is
        // modal and is answered while Press is still running. That also keeps the captured case
        // alive for as long as the answer needs it.
        driver->AnswerNextWith([&] {
            driver->TypeInto(15000, c.typed);
            driver->Press(wsys::kIdOk);
        });
        Press(window, kTraceGoTo);
        EXPECT_EQ(window->m_Position, c.position) << c.file << " " << c.typed;
        EXPECT_EQ(window->m_Page, c.page) << c.file << " " << c.typed;
        // The window has to be hidden before the next round, or Loaded would get null for a space
        // that already shows one.
        TheTraceManager()->CloseWindow(-1);
    }
}

TEST_F(TraceWindowTest, LoadingNeedsBothFilesAndSavingCutsTheTrcEnding) {
    TraceWindow *window = Open();
    // The unnamed stream is destroyed at the end of this statement, which writes and closes the
    // file before LoadTrace looks for it. No lone.in is made, so one of the two files is missing.
    std::ofstream(work / "lone.trc") << "0x80000000\n";
    EXPECT_EQ(window->LoadTrace((work / "lone.trc").string()), 0);
    EXPECT_EQ(ErrorBoxes(), Texts{"Either " + (work / "lone.trc").string() + ", " +
                                  (work / "lone.in").string() + " or both couldn't be opened\n" +
                                  (work / "lone.in").string() + ": there is no such file"});
    // The files are looked for before the engine is asked, so a failed load sends nothing and
    // can't disturb the trace the engine holds.
    EXPECT_EQ(log.Count("traceload"), 0);
    EXPECT_EQ(window->LoadTrace((work / "pages").string()), 1);

    // The ending is cut only where it closes the name, and only if something stands before it:
    // "run.trc.old" and ".trc" stay whole.
    EXPECT_EQ(TraceSaveName("run.trc"), "run");
    EXPECT_EQ(TraceSaveName("run.trc.old"), "run.trc.old");
    EXPECT_EQ(TraceFileBase("a.trc"), "a");
    EXPECT_EQ(TraceFileBase(".trc"), ".trc");
    // The line end typed after the name takes the place of pressing OK in the file dialog.
    driver->AnswerNextWith([&] { driver->TypeInto(1105, (work / "saved.trc").string() + "\n"); });
    ASSERT_TRUE(driver->ChooseMenu(window->window->handle, kTraceSave));
    EXPECT_TRUE(log.Sent("tracedump " + (work / "saved").string()));
    EXPECT_TRUE(std::filesystem::exists(work / "saved.trc"));
    EXPECT_TRUE(std::filesystem::exists(work / "saved.in"));
    EXPECT_EQ(window->m_TraceFile, (work / "saved").string());
    driver->Click(window->m_StatementsBox->handle);
    EXPECT_EQ(window->m_Statements, 1);
    EXPECT_NE(log.Count("tracedump -s -start 0 -c 2000"), 0) << "the page is dumped with statements";
    // With the statements box checked, saving adds -s as well, and "marked.trc.kept" keeps its
    // full name because .trc is not at its end.
    window->SaveTrace((work / "marked.trc.kept").string());
    EXPECT_TRUE(log.Sent("tracedump " + (work / "marked.trc.kept").string() + " -s"));
    // A name with a blank reaches the engine as one word.
    window->SaveTrace((work / "with blank.trc").string());
    EXPECT_TRUE(std::filesystem::exists(work / "with blank.trc"));
}

TEST_F(TraceWindowTest, NoWordsShowNoPagesAndNewTraceClearsTheTrace) {
    TraceWindow *window = Open();
    EXPECT_EQ(Page(window), "No Pages");
    EXPECT_TRUE(Rows(window->m_IndexList).empty());
    window->LoadTrace((work / "pages").string());
    ASSERT_EQ(Page(window), "1 of 2");
    // New asks before it clears, so the Yes is queued ahead of the menu choice.
    driver->AnswerNext(wsys::kIdYes);
    ASSERT_TRUE(driver->ChooseMenu(window->window->handle, kTraceNew));
    EXPECT_TRUE(log.Sent("trace -clear"));
    EXPECT_EQ(Page(window), "No Pages");
    EXPECT_EQ(window->m_TotalWords, 0);
    // The file name goes together with the words; otherwise the empty trace would still carry the
    // name of the old one.
    EXPECT_EQ(window->m_TraceFile, "");
    EXPECT_TRUE(Rows(window->m_FromList).empty());
}

TEST_F(TraceWindowTest, OneShownWindowPerSpaceAndUnsavedTracesAreOfferedBeforeASession) {
    TraceWindow *window = Loaded("pages");
    // The refused Open must leave the shown window alone: it dumps no page again and keeps its
    // file name.
    int dumps = log.Count("tracedump");
    EXPECT_EQ(Open(), nullptr) << "the space has a shown window";
    EXPECT_EQ(log.Count("tracedump"), dumps);
    EXPECT_EQ(window->m_TraceFile, (work / "pages").string());

    // Words loaded from the console have no file: the session save asks, and No saves nothing.
    window->Close(1);
    // The second core is space 1, and the context is moved to it first so that the console's
    // `traceload` fills that space and not space 0.
    Run("core\ncontext -new -s 1\ntraceload " + (work / "tos").string());
    TraceWindow *other = Open(1);
    ASSERT_EQ(other, window) << "the hidden window is reused";
    // The reused window last showed a trace with a file. If the old name stayed, the words in
    // space 1 would count as saved and the question below would not come.
    EXPECT_EQ(other->m_TraceFile, "");
    ASSERT_GT(other->m_TotalWords, 0);
    // Earlier boxes are dropped so that the list of titles holds only what the session save shows.
    backend->ClearModals();
    driver->AnswerNext(wsys::kIdNo);
    EXPECT_EQ(Window("window -savesession s"), "0");
    std::vector<std::string> titles;
    for (const auto &modal : backend->Modals())
        titles.push_back(modal.info.title);
    EXPECT_EQ(titles, Texts{"Unsaved Trace Exists"});
    // Page dumps have -start after the command, with two blanks when -s is left out. If those two
    // forms account for all the dumps, none was written to a file, so No really saved nothing.
    EXPECT_EQ(log.Count("tracedump "), log.Count("tracedump  -start") + log.Count("tracedump -s -start"));
}

TEST_F(TraceWindowTest, RecordsAreSteppedFromJumpToJumpAcrossPages) {
    TraceWindow *window = Loaded("pages");
    // Stepping goes through the words in the order they were recorded: jump-from 0, jump-to 0,
    // jump-from 1. Only one of the two lists has a selection at a time, so each step must also
    // clear the other, shown by -1.
    Select(window, kTraceFromList, 0);
    Press(window, kTraceNextRecord);
    EXPECT_EQ(window->SelectedRow(kTraceFromList), -1);
    EXPECT_EQ(window->SelectedRow(kTraceToList), 0) << "the same record's jump-to";
    Press(window, kTraceNextRecord);
    EXPECT_EQ(window->SelectedRow(kTraceFromList), 1) << "the next record's jump-from";
    EXPECT_EQ(window->SelectedRow(kTraceToList), -1);
    Press(window, kTracePreviousRecord);
    EXPECT_EQ(window->SelectedRow(kTraceToList), 0);
    Press(window, kTracePreviousRecord);
    EXPECT_EQ(window->SelectedRow(kTraceFromList), 0);
    Press(window, kTracePreviousRecord);
    EXPECT_EQ(window->SelectedRow(kTraceFromList), 0) << "the first record of page 1";
    EXPECT_EQ(window->m_Page, 0);

    // The last row of a page steps onto the next page's first row, and back.
    Select(window, kTraceToList, 999);
    Press(window, kTraceNextRecord);
    EXPECT_EQ(window->m_Page, 1);
    EXPECT_EQ(Page(window), "2 of 2");
    EXPECT_EQ(window->SelectedRow(kTraceFromList), 0);
    Press(window, kTracePreviousRecord);
    EXPECT_EQ(window->m_Page, 0);
    EXPECT_EQ(window->SelectedRow(kTraceToList), 999);
    // Turning the page fills the lists again, so they have to be scrolled back into line with one
    // another once the row is selected.
    EXPECT_EQ(window->m_IndexList->GetScrollPosition(), window->m_ToList->GetScrollPosition());

    // The last record of the trace goes no further.
    Press(window, kTraceNextPage);
    Select(window, kTraceToList, 0);
    Press(window, kTraceNextRecord);
    EXPECT_EQ(window->SelectedRow(kTraceToList), 0);
    EXPECT_EQ(window->m_Page, 1);

    // A click in the Index column only clears it.
    Select(window, kTraceFromList, 0);
    Select(window, kTraceIndexList, 0);
    EXPECT_EQ(window->SelectedRow(kTraceIndexList), -1);
    EXPECT_EQ(window->SelectedRow(kTraceFromList), 0);

    // Scrolling one list keeps the three together.
    Press(window, kTracePreviousPage);
    window->SyncScroll(window->m_FromList->id, 40);
    for (int list : {kTraceIndexList, kTraceFromList, kTraceToList})
        EXPECT_EQ(window->List(list)->GetScrollPosition(), 40) << list;
    // The position is in words: row 40 of page 0, at two words a record, is word 80.
    EXPECT_EQ(window->m_Position, 80);
    // The wheel over the Index list moves the address lists by the same rows.
    driver->Wheel(window->m_IndexList->handle, {20, 20}, -120);
    // How many rows a turn of the wheel moves is left to the control, so the new top is read from
    // one list and the other two must match it.
    int top = window->m_IndexList->GetScrollPosition();
    EXPECT_NE(top, 40);
    EXPECT_EQ(window->m_FromList->GetScrollPosition(), top);
    EXPECT_EQ(window->m_ToList->GetScrollPosition(), top);
}

TEST_F(TraceWindowTest, ASelectedAddressIsShownInTheSourceOrInTheListing) {
    Run("processor qp44c2\nmemory ram 0x80000000 0x10000 RAM\nload windows.lku");
    TraceWindow *window = Open();
    // The rows are put into the list directly, which gives chosen addresses without a trace that
    // happens to hold them. The first is sent in the commands as the signed number -2147467204.
    const char *rows[] = {"0x8000403c", "no address", "0x80004008", "0x8000400a"};
    window->m_FromList->SetItems(rows, 4);

    Select(window, kTraceFromList, 1);
    EXPECT_EQ(log.Count("statement"), 0) << "a text without 0x locates nothing";

    Select(window, kTraceFromList, 0);
    EXPECT_TRUE(log.Sent("statement -2147467204"));
    EXPECT_TRUE(log.Sent("program -all"));
    EXPECT_EQ(window->m_SourceFile, "util.c");
    EXPECT_EQ(window->m_MarkerLine, 9);
    EXPECT_EQ(wsys::GetText(window->m_Source->frame), "util.c");

    // Changing the mode shows the selected address again at once, this time as a listing. The
    // source file name is cleared because no source is on view any more.
    driver->Click(window->m_InstructionsBox->handle);
    EXPECT_EQ(window->m_InstructionMode, 1);
    EXPECT_EQ(window->m_SourceFile, "");
    EXPECT_TRUE(log.Sent("display -2147467204 512 512 -instruction "));
    Select(window, kTraceFromList, 2);
    // Counted after row 2 was selected, which may fetch a listing itself. Address 0x8000400a lies
    // inside the instruction at 0x80004008, so the listing at hand is enough and the current line
    // stays on that instruction.
    int listings = log.Count("display");
    Select(window, kTraceFromList, 3);
    EXPECT_EQ(log.Count("display"), listings) << "2 bytes past a listed instruction";
    int start = 0;
    std::optional<std::string> line = window->m_Source->GetCurrentLineText(&start, 1);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->rfind("0x80004008 ldc", 0), 0u) << *line;

    // Load files and debug files are not shown as source: the window turns them down with 0 and no
    // message.
    EXPECT_EQ(window->LoadSource(WINDOWS_FIXTURES "/windows.lku", -1), 0);
    EXPECT_EQ(window->LoadSource(WINDOWS_FIXTURES "/windows.dbg", -1), 0);
    EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(TraceWindowTest, LoadTraceInANewSpaceOpensACodeWindowAndATraceWindowOnIt) {
    WindowOptions settings;
    settings.space = 0;
    CodeWindow *code = TheCodeManager()->OpenWindow(settings, 0);
    ASSERT_NE(code, nullptr);
    // Queued before the menu choice, which opens the file dialog and does not return until it is
    // answered.
    driver->AnswerNextWith([&] { driver->TypeInto(1105, (work / "pages.trc").string() + "\n"); });
    ASSERT_TRUE(driver->ChooseMenu(code->window->handle, kCodeLoadTrace));
    EXPECT_TRUE(log.Sent("core"));
    std::vector<TraceWindow *> traces = TheTraceManager()->All();
    ASSERT_EQ(traces.size(), 1u);
    TraceWindow *trace = traces[0];
    // SetUp made space 0, so the space created for the trace is number 1.
    EXPECT_EQ(trace->space.id, 1);
    EXPECT_EQ(trace->visible, 1);
    EXPECT_EQ(trace->m_TotalWords, 2003);
    EXPECT_EQ(Page(trace), "1 of 2");
    // The trace window belongs to the code window opened on the new space, not to the one whose
    // menu was used, so the two windows that belong together share a space.
    ASSERT_NE(trace->m_Owner, nullptr);
    EXPECT_EQ(trace->m_Owner->space.id, 1);
    EXPECT_NE(trace->m_Owner, code);
}

} // namespace
