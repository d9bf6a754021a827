/*
 * Shows a page of target memory as rows of addresses and values, and lets the user move through
 * it, change it and save it. Entry fields and saved settings end up in the format, size, row,
 * column and address members. Display turns these into a debugger command, sends it in the
 * window's context and lays out the answer. The answer's first address replaces a typed
 * expression, and later pages start from there. ComposeRows records where each value stands in the
 * text, so that a selection can be traced back to its address for edits and breakpoints.
 */
#include "debugger/windows/memorywindow.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "debugger/engine/textformat.h"
#include "debugger/gui/cmdmanager.h"
#include "debugger/gui/guitext.h"
#include "debugger/windows/codewindow.h"
#include "debugger/windows/routines.h"
#include "support/base/exceptions.h"
#include "support/base/stringops.h"
#include "support/base/trace.h"

namespace {

// Set by the manager's constructor and cleared by its destructor; TheMemManager passes it to the
// registry lookup. It does not own the manager.
MemManager *memManager = nullptr;

struct FormatRow {
    int format;
    char letter;
};
// Lookups compare the format number and do not index the array, so the order of the rows carries
// no meaning.
constexpr FormatRow kFormats[] = {{0, 'a'}, {1, 'b'}, {2, 'x'}, {3, 'o'}, {4, 'd'}, {5, 'u'}};

struct SizeRow {
    int size;
    const char *word;
};
// The long long size has no menu item; its word reaches the engine, which refuses it.
constexpr SizeRow kSizes[] = {{0, "char"},  {1, "short"},       {2, "long"},
                              {3, "longlong"}, {4, "float"}, {5, "double"},
                              {6, "instruction"}, {7, "nullterminatedstring"}, {8, "statement"}};

// The first word of a `display` line (its address), at most 127 characters.
std::string FirstWord(std::string_view line) {
    std::string_view rest = line;
    return guitext::Cut(guitext::NextWord(rest), 127);
}

// The value part of a `display` line: what follows the blank that ends the address, without the
// line end; the blank every element is followed by goes too, except in the character format,
// where a blank is a character shown.
std::string ValueOf(std::string_view line, bool characters) {
    // "0x1000 0041 \n" gives "0041", or "0041 " when characters is set. A line without a blank has
    // no value part and gives an empty string.
    std::size_t blank = line.find(' ');
    std::string_view rest = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
    while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r'))
        rest.remove_suffix(1);
    if (!characters)
        rest = guitext::TrimEnd(rest);
    return std::string(rest);
}

bool HasWhiteSpace(std::string_view text) {
    return text.find_first_of(" \t\n\r") != std::string_view::npos;
}

} // namespace

// A format outside the table gives '?', which then reaches the engine as the option letter.
char MemFormatLetter(int format) {
    for (const FormatRow &row : kFormats)
        if (row.format == format)
            return row.letter;
    return '?';
}

// A size outside the table gives an empty word, never null, so the result can go straight into a
// command format.
const char *MemSizeWord(int size) {
    for (const SizeRow &row : kSizes)
        if (row.size == size)
            return row.word;
    return "";
}

// ---- MemWindow

MemWindow::MemWindow() { Reset(); }

MemWindow::~MemWindow() = default;

// Puts back the defaults: a page of 4 columns by 8 rows of hexadecimal longs, with no address, no
// expression and no owner. The constructor, Create and Open all use it, so a window that is opened
// again carries nothing over from its last use.
void MemWindow::Reset() {
    m_Format = kMemFormatHex;
    m_Size = kMemSizeLong;
    visible = 0;
    m_CodeWindow = nullptr;
    m_Columns = 4;
    m_Rows = 8;
    m_RowWidth = 0;
    location.addressText.clear();
    space.id = -1;
    m_FollowDimension = 1;
    m_Expression.clear();
    m_NextPage.clear();
    m_LastGood.clear();
}

// Returns 0 when the layout cannot be built, and the members are then left as they were.
int MemWindow::Create(const WindowOptions &settings) {
    if (!BuildWindowLayout(*this, m_UI, settings))
        return 0;
    Reset();
    return 1;
}

// Instructions, strings and statements take a whole row each, so a page of them has as many
// elements as rows. Other sizes fill the columns: 4 columns by 8 rows make 32 elements.
// BuildDisplayCommand uses this number as its count, so a change to m_Rows or m_Columns changes
// the next request.
int MemWindow::PageElements() const {
    return m_Size >= kMemSizeInstruction ? m_Rows : m_Columns * m_Rows;
}

int MemWindow::RowElements() const { return m_Size >= kMemSizeInstruction ? 1 : m_Columns; }

// Reset must run before Show and before the code window is stored, since it zeroes both visible
// and m_CodeWindow. The owner in turn must be stored before ApplySettings, which takes the space
// from it. The location is parsed first and its address text set afterwards, so the address given
// in the settings is the one that stays.
void MemWindow::Open(WindowOptions &settings, CodeWindow *codeWindow) {
    Element(kMemElemContents).Clear();
    for (int index : {kMemElemAddress, kMemElemFind}) {
        Element(index).SetText("", 0);
        Element(index).ClearItems();
    }
    Reset();
    Show();
    settings.id = id;
    m_CodeWindow = codeWindow;
    location.Parse(settings.scope, 0);
    location.addressText = guitext::Cut(settings.address, 255);
    frameId = settings.frame;
    if (settings.address.empty()) {
        // A single word selected anywhere in the toolkit's windows becomes the expression.
        if (std::optional<std::string> selected = gwWindowManager.QueryWindows()) {
            std::string_view text = *selected;
            while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
                text.remove_prefix(1);
            while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
                text.remove_suffix(1);
            // A selection with white space inside it is ignored. An accepted one goes into
            // m_Expression and not into the location, whose address text is empty here, and so the
            // first display resolves it.
            if (!text.empty() && !HasWhiteSpace(text)) {
                m_Expression = guitext::Cut(text, 255);
                GuiElement &address = Element(kMemElemAddress);
                address.AddItem(m_Expression.c_str());
                address.SetText(m_Expression.c_str(), 0);
            }
        }
    }
    ApplySettings(settings);
}

// A nonzero notify makes the owning code window forget this one; with zero its record stays. The
// chooser is hidden and the pointer dropped, but it is not deleted here.
void MemWindow::Close(int notify) {
    if (visible)
        DebuggerWindow::Hide();
    visible = 0;
    if (contextChooser) {
        contextChooser->Hide();
        contextChooser = nullptr;
    }
    if (notify && m_CodeWindow)
        m_CodeWindow->ForgetWindow(this);
}

void MemWindow::Update() {
    if (!visible)
        return;
    // The chooser is opened again without raising it, so it is filled with the present context.
    // Display handles failures of its own; one that gets as far as this region closes the window.
    int failed = GuardedRegion([&] {
        if (contextChooser)
            OpenContextChooser(0);
        Display(0);
    });
    if (failed)
        Close(1);
}

void MemWindow::GetSettings(WindowOptions &settings) {
    DebuggerWindow::GetSettings(settings);
    settings.kind = kKindMemory;
    settings.kindName = "memory";
    settings.owner = m_CodeWindow ? m_CodeWindow->id : 0;
    // ASCII is format 0, which ApplySettings would read as unset and turn into hexadecimal, so it
    // is stored as 6. The size is stored one higher for the same reason: a long, size 2, is saved
    // as 3. Both functions must keep to the same mapping.
    settings.format = m_Format == kMemFormatAscii ? 6 : m_Format;
    settings.intType = m_Size + 1;
    settings.column = m_Columns;
    settings.line = m_Rows;
    settings.address = location.addressText;
}

int MemWindow::ApplySettings(WindowOptions &settings) {
    // An owning code window decides the space, whatever the settings say.
    if (m_CodeWindow)
        settings.space = m_CodeWindow->space.id;
    DebuggerWindow::ApplySettings(settings);
    // 1 to 5 are taken as they are, 6 means ASCII, and anything else, 0 included, gives
    // hexadecimal. SetSize must follow SetFormat, because the ASCII format sets a size too. Both
    // are told not to redisplay, so the memory is read once, at the end, when the dimensions and
    // address are also in place.
    int format = settings.format >= 1 && settings.format <= 5 ? settings.format
                 : settings.format == 6                       ? kMemFormatAscii
                                                              : kMemFormatHex;
    SetFormat(format, 0);
    SetSize(settings.intType >= 1 && settings.intType <= 9 ? settings.intType - 1 : kMemSizeLong, 0);
    if (settings.column > 0)
        m_Columns = settings.column;
    if (settings.line > 0)
        m_Rows = settings.line;
    if (!settings.address.empty())
        location.addressText = guitext::Cut(settings.address, 255);
    Display(0);
    return 1;
}

void MemWindow::SetDataContext(const WindowOptions &chosen) {
    // Takes over the chosen scope and frame but keeps the window's own space and address. The
    // address is saved first and put back after the scope has been parsed into the same location
    // object. The base class version of ApplySettings is called on purpose here, as this class's
    // own would also reset the format, the size and the dimensions.
    WindowOptions settings = chosen;
    settings.space = space.id;
    std::string address = location.addressText;
    DebuggerWindow::ApplySettings(settings);
    location.Parse(settings.scope, 0);
    frameId = settings.frame;
    location.addressText = address;
    Display(0);
}

void MemWindow::OpenContextChooser(int raise) {
    WindowOptions settings;
    // Program, task, location and frame may be chosen; following and the address are switched off,
    // in keeping with SetDataContext, which ignores a chosen address.
    settings.ctxFollow = 0;
    settings.ctxFollowAllowed = 0;
    settings.ctxProgram = settings.ctxTask = settings.ctxLocation = settings.ctxFrame = 1;
    settings.ctxAddress = 0;
    settings.space = space.id;
    settings.task = task.id;
    settings.program = program.id;
    settings.frame = frameId;
    settings.scope = location.GetLabel();
    settings.address = location.addressText;
    ShowContextChooser(*this, settings, "Context of: Memory window", raise);
}

void MemWindow::CheckOwner() { KeepCodeWindow(*this, m_CodeWindow); }

// ---- The page

bool MemWindow::BuildDisplayCommand(int kind, std::string &command, std::string &address, std::string &tail) {
    // Builds the request for one kind of move: 0 shows the page at the current address or
    // expression, 1 the page before, 2 the page after, 3 one row back and 4 one row on. Kinds 3
    // and 4 first send a query of their own to learn where the new page starts. False means that a
    // query failed or the kind is unknown, and Display then treats the move as a failed request.
    const int n = PageElements();
    const char *word = MemSizeWord(m_Size);
    // The format letter goes with the integer sizes alone; reals, instructions, strings and
    // statements are sent without one.
    std::string letter = m_Size <= kMemSizeLongLong ? FormatText(" -%c", MemFormatLetter(m_Format)) : "";
    const std::string &here = location.addressText;
    address.clear();
    tail.clear();
    // The address of the first line (index 0) or second line (index 1) of a query.
    auto queried = [&](const std::string &query, std::size_t index, std::string &found) {
        CommandOutput output;
        if (!cmdManager.Request(id, query + letter, output, 1) || output.lines.size() <= index)
            return false;
        found = FirstWord(output.lines[index]);
        return true;
    };
    std::string start;
    switch (kind) {
    // The command comes in three pieces, because Display hands the address to RequestSymbol
    // separately. For 0x1000 they are "display (addressof -q ", "0x1000" and ") 32 -long -x". A
    // start that begins with a digit or '<' goes in as it is, and anything else is quoted. The
    // tail already has the letter, so this case returns at once and does not reach the common
    // append below.
    case 0: {
        start = here.empty() ? m_Expression : here;
        command = FormatText("%s (%s -q ", "display", "addressof");
        bool plain = !start.empty() && (guitext::IsDigit(start[0]) || start[0] == '<');
        address = plain ? start : QuoteCommandString(start);
        tail = FormatText(") %d -%s", n, word) + letter;
        return true;
    }
    case 1:
        // The two counts add up to one page: with 4 columns by 8 rows they are 4 and 28, so the
        // new page overlaps the present one by a row.
        command = FormatText("%s (%s) %d %d -%s", "display", here.c_str(), m_Columns, n - m_Columns, word);
        break;
    case 2:
        command = FormatText("%s (%s) %d -%s", "display", m_NextPage.c_str(), n, word);
        break;
    case 3:
        if (!queried(FormatText("%s (%s) %d %d -%s", "display", here.c_str(), m_Columns, m_Columns, word), 0, start))
            return false;
        command = FormatText("%s (%s) %d -%s", "display", start.c_str(), n, word);
        break;
    case 4: {
        // Two rows are asked for, and the address of the second line is the new start. With -col
        // each line holds a full row; without it each instruction or string has a line to itself,
        // so the second line is simply the next one.
        std::string query =
            m_Size >= kMemSizeInstruction
                ? FormatText("%s (%s) %d -%s", "display", here.c_str(), 2 * m_Columns, word)
                : FormatText("%s (%s) %d -col %d -%s", "display", here.c_str(), 2 * m_Columns, m_Columns, word);
        if (!queried(query, 1, start))
            return false;
        command = FormatText("%s (%s) %d -%s", "display", start.c_str(), n, word);
        break;
    }
    default:
        return false;
    }
    command += letter;
    return true;
}

void MemWindow::Display(int kind) {
    // Shared by all memory windows. A first failure calls Update, which comes back here with kind
    // 0 while this is set; if that fails too, the window is closed. This keeps the recursion to
    // one level.
    static int retrying = 0;
    bool pushed = false;
    int failed = GuardedRegion([&] {
        space.Refresh();
        if (space.state == GuiSpace::kNotConnected)
            return;
        if (PushContext(1) != 0)
            return;
        // Remembers that a context was pushed, so that the pop below happens exactly when it is
        // due, even if the region fails halfway or returns early.
        pushed = true;
        GuiElement &pane = Element(kMemElemContents);
        // Steps 2 to 9 answer false when the display ends without the closing step.
        auto page = [&]() -> bool {
            // With nothing to show the pane is emptied, and true is returned so that the title and
            // the fields are still brought up to date.
            if (location.addressText.empty() && m_Expression.empty()) {
                pane.Clear();
                Element(kMemElemAddress).SetText("", 0);
                Element(kMemElemFind).SetText("", 0);
                m_NextPage.clear();
                return true;
            }
            std::string command, address, tail;
            CommandOutput output;
            auto request = [&](int which) {
                output.lines.clear();
                if (!BuildDisplayCommand(which, command, address, tail))
                    return 0;
                if (which == 0)
                    return cmdManager.RequestSymbol(id, command.c_str(), address.c_str(), tail.c_str(), output, 1,
                                                    nullptr);
                return cmdManager.Request(id, command, output, 1);
            };
            // Goes back to the address of the last page that was shown and drops the expression
            // that failed, so the next display does not try it again. The pane keeps its old text.
            if (!request(kind)) {
                location.addressText = m_LastGood;
                Element(kMemElemAddress).SetText(m_LastGood.c_str(), 0);
                m_Expression.clear();
                return false;
            }
            std::vector<std::string> lines = output.lines;
            // A zero width tells DimensionChange that no row has been measured yet.
            if (lines.empty()) {
                m_RowWidth = 0;
            } else {
                // From here on the window stands at a resolved address. The further kind 0
                // requests below rely on this, because they start from location.addressText.
                location.addressText = FirstWord(lines[0]);
                std::string value = ValueOf(lines[0], m_Format == kMemFormatAscii);
                // The width of a row in characters: the address and a blank, then each value with
                // a blank. A 10-character address with four 8-character values gives 10 + 1 + 9 *
                // 4 = 47.
                m_RowWidth = static_cast<int>(location.addressText.size()) + 1 +
                             (static_cast<int>(value.size()) + 1) * RowElements();
                // Instructions and strings are asked for by bytes: ask for twice as many while
                // the answer is short of a page and still growing.
                if (m_Size == kMemSizeInstruction || m_Size == kMemSizeString) {
                    // PageElements reads m_Rows, so raising it for a while is what makes the
                    // request larger; it must be restored before leaving. With 8 rows and 3 lines
                    // received, 16 are asked for; if that brings 6 lines, 32 are asked for, and an
                    // answer of 12 ends the loop.
                    const int rows = m_Rows;
                    std::size_t before = 0;
                    bool ok = true;
                    while (lines.size() < static_cast<std::size_t>(rows) && lines.size() > before &&
                           m_Rows <= 1 << 20) {
                        before = lines.size();
                        m_Rows *= 2;
                        if (!request(0)) {
                            ok = false;
                            break;
                        }
                        lines = output.lines;
                    }
                    m_Rows = rows;
                    if (!ok)
                        return false;
                }
                // A previous page cut short at the lowest addresses: a full page from its start.
                if (kind == 1 && static_cast<int>(lines.size()) != PageElements() && m_Size != kMemSizeInstruction &&
                    m_Size != kMemSizeString) {
                    if (!request(0))
                        return false;
                    lines = output.lines;
                }
                int count = static_cast<int>(lines.size());
                if (m_Size == kMemSizeInstruction || m_Size == kMemSizeString)
                    count = std::min(count, m_Rows);
                // The next page starts with the last row of this one. With 32 elements in 4
                // columns, last is 28, the first element of the eighth row. An answer enlarged
                // above is first cut to the rows shown: 12 instructions in 8 rows give index 7.
                int last = std::max(count - RowElements(), 0);
                if (last < static_cast<int>(lines.size()))
                    m_NextPage = FirstWord(lines[static_cast<std::size_t>(last)]);
            }
            std::vector<std::string> rows = ComposeRows(lines);
            pane.Clear();
            // These pointers lead into the strings of rows, which must stay unchanged until
            // AppendLines has returned.
            std::vector<const char *> shown;
            for (std::size_t i = 0; i < rows.size() && i < static_cast<std::size_t>(m_Rows); ++i)
                shown.push_back(rows[i].c_str());
            if (!shown.empty())
                pane.AppendLines(shown.data(), static_cast<int>(shown.size()), 0);
            if (m_UI->contents)
                m_UI->contents->ScrollToTop();
            return true;
        };
        if (!page())
            return;
        // Reached after a successful page, so m_LastGood never takes an address whose request
        // failed.
        m_LastGood = location.addressText;
        Element(kMemElemTitle).SetText(FormatText("Memory[%d]: %s", m_Number, location.addressText.c_str()).c_str(), 0);
        Element(kMemElemAddress).SetText(location.addressText.c_str(), 0);
        Element(kMemElemMessage).SetText(FormatText("Space %d", space.id).c_str(), 0);
        Element(kMemElemLines).SetText(FormatText("%d", m_Rows).c_str(), 0);
        Element(kMemElemCols).SetText(FormatText("%d", m_Columns).c_str(), 0);
    });
    if (pushed)
        PopContext();
    // The context has been popped by now, so the retry pushes its own.
    if (!failed)
        return;
    if (retrying) {
        Close(1);
        return;
    }
    retrying = 1;
    Update();
    retrying = 0;
}

// Joins the answer's lines, one element each, into rows of text and records each address and value
// with its character offset in the whole pane. The offsets must match the text exactly, or a
// selection would find the wrong element. Rows that hold a single element are not limited here;
// Display cuts them to m_Rows.
std::vector<std::string> MemWindow::ComposeRows(const std::vector<std::string> &lines) {
    m_UI->ClearElements();
    std::vector<std::string> rows;
    const bool characters = m_Format == kMemFormatAscii;
    const bool reals = m_Size == kMemSizeFloat || m_Size == kMemSizeDouble;
    const bool oneEach = m_Size >= kMemSizeInstruction;
    const int perRow = RowElements();
    int rowStart = 0;
    std::size_t next = 0;
    // The value's record at the position where its first character stands in the row.
    auto addValue = [&](const std::string &row, const std::string &value, const std::string &address) {
        int position = rowStart + static_cast<int>(row.size());
        // Reals may be padded on the left, so the offset moves on to the first character that is
        // not a blank. An all-blank value keeps the unpadded offset.
        if (reals)
            position += static_cast<int>(value.find_first_not_of(' ') == std::string::npos
                                             ? 0
                                             : value.find_first_not_of(' '));
        m_UI->AddElement(value, address, position);
    };
    while (next < lines.size() && (oneEach || static_cast<int>(rows.size()) < m_Rows)) {
        std::string address = FirstWord(lines[next]);
        std::string value = ValueOf(lines[next], characters);
        ++next;
        std::string row = address;
        m_UI->AddElement(address, address, rowStart);
        row += ' ';
        addValue(row, value, address);
        row += value;
        // The last row may be short: it ends when the lines run out.
        for (int column = 1; column < perRow && next < lines.size(); ++column) {
            std::string elementAddress = FirstWord(lines[next]);
            std::string elementValue = ValueOf(lines[next], characters);
            ++next;
            // Characters run together without a separator, since ValueOf has kept their blanks as
            // part of the text.
            if (!characters)
                row += ' ';
            addValue(row, elementValue, elementAddress);
            row += elementValue;
        }
        // The 2 stands for the line end between rows: a row of 46 characters that starts at 0 puts
        // the next one at 48.
        rowStart += static_cast<int>(row.size()) + 2;
        rows.push_back(std::move(row));
    }
    return rows;
}

void MemWindow::ApplyEntries(int addToHistory) {
    GuiElement &address = Element(kMemElemAddress);
    std::string text(guitext::SkipBlanks(address.GetText().value_or("")));
    if (!text.empty()) {
        m_Expression = guitext::Cut(text, 255);
        // Clearing the address makes the kind 0 request fall back on the new expression. An empty
        // entry leaves both alone, so the same page is shown again with the new dimensions.
        location.addressText.clear();
        if (addToHistory) {
            address.AddItem(m_Expression.c_str());
            address.SetText(m_Expression.c_str(), 0);
        }
    }
    char buffer[80] = {};
    Element(kMemElemLines).GetEditText(buffer);
    // Text that is not a number reads as 0 and is raised to 1, so a page always has at least one
    // row and one column.
    m_Rows = std::clamp(std::atoi(buffer), 1, 10000);
    std::memset(buffer, 0, sizeof buffer);
    Element(kMemElemCols).GetEditText(buffer);
    m_Columns = std::clamp(std::atoi(buffer), 1, 100);
    Display(0);
}

// ASCII forces the character size, which stays when another format is chosen later. Its 40 columns
// last for the redisplay made here, after which the former count is put back.
void MemWindow::SetFormat(int format, int redisplay) {
    m_Format = format;
    int columns = m_Columns;
    if (format == kMemFormatAscii) {
        m_Size = kMemSizeChar;
        m_Columns = 40;
    }
    UpdateSensitivity();
    if (redisplay)
        Display(0);
    m_Columns = columns;
}

void MemWindow::SetSize(int size, int redisplay) {
    m_Size = size;
    UpdateSensitivity();
    if (redisplay)
        Display(0);
}

void MemWindow::DimensionChange(int width, int height) {
    if (!m_FollowDimension)
        return;
    if (traceFlags & kTraceWindows)
        InfoPrintf("MemWindow::DimensionChange %d, %d\n", width, height);
    const int charWidth = gwApplication.fixedCharWidth, lineHeight = gwApplication.fixedLineHeight;
    int rows = m_Rows, columns = m_Columns;
    // The rows are those the pane shows whole, inside its caption, border and scroll bar, so that
    // "Lines:" says what the window shows.
    if (m_UI && m_UI->contents && m_UI->contents->handle)
        rows = std::max(wsys::TextVisibleLines(m_UI->contents->handle), 1);
    else if (height > 0 && lineHeight > 0)
        rows = std::max(height / lineHeight - 3, 1);
    if (m_Size < kMemSizeInstruction && width > 0 && charWidth > 0) {
        if (m_RowWidth > 0) {
            // With a row width of 47 and 4 columns, an element takes (47 - 10) / 4 = 9 characters.
            // A pane 640 wide with 8-wide characters then has room for (80 - 14) / 9 = 7 columns.
            // The inner max calls prevent a division by zero.
            int elementWidth = std::max((m_RowWidth - 10) / std::max(m_Columns, 1), 1);
            columns = std::max((width / charWidth - 10 - 4) / elementWidth, 1);
        } else {
            // Without a measured row the column count is set to 4 directly, so the comparison
            // below sees a change in the rows alone.
            m_Columns = 4;
            columns = 4;
        }
    }
    // An unchanged grid returns here, which saves a request to the engine for every small change
    // of size.
    if (rows == m_Rows && columns == m_Columns)
        return;
    m_Rows = std::min(rows, 10000);
    m_Columns = std::min(columns, 100);
    Display(0);
}

// ---- The selected element

bool MemWindow::SelectedAddress(std::string &address) {
    // "0x1000" is taken as it is and "#1000" becomes "0x1000". Any other form is refused, and the
    // callers then show a message in place of acting on it.
    std::optional<std::string> found = m_UI->ElementAddress();
    if (!found)
        return false;
    if (found->rfind("0x", 0) == 0) {
        address = *found;
        return true;
    }
    if (!found->empty() && (*found)[0] == '#') {
        address = FormatText("0x%s", found->c_str() + 1);
        return true;
    }
    return false;
}

std::optional<std::string> MemWindow::SelectedValue() { return m_UI->ElementValue(); }

void MemWindow::EditSelection() {
    std::string address;
    if (!SelectedAddress(address)) {
        Message("No valid address selected");
        return;
    }
    std::optional<std::string> value = SelectedValue();
    if (!value) {
        Message("Cannot change memory address");
        return;
    }
    // Modify writes to the address kept here and not to whatever is selected by the time the new
    // value arrives.
    m_EditAddress = address;
    GuiElement &prompt = Element(kMemElemEditPrompt);
    prompt.SetPrompt(value->c_str(), "Modify memory value:");
    prompt.ShowDialog(value->c_str());
}

// Returns what the request returned, or 0 when the region itself failed; in that case the window
// is also refreshed. Callers use the result to decide whether other windows need an update.
int MemWindow::RequestInContext(const std::string &text, CommandOutput &output) {
    int ran = 0;
    int failed = InWindowContext(*this, [&] { ran = cmdManager.Request(id, text, output, 1); });
    if (failed) {
        Update();
        return 0;
    }
    return ran;
}

void MemWindow::Modify(const char *value) {
    // Characters and shorts add a size option, as in "modify 0x1000 41 -c"; other sizes add none.
    // A null value is sent as empty text.
    std::string command = FormatText("%s %s %s", "modify", m_EditAddress.c_str(), value ? value : "");
    if (m_Size == kMemSizeChar)
        command += " -c";
    else if (m_Size == kMemSizeShort)
        command += " -s";
    CommandOutput output;
    if (RequestInContext(command, output))
        RefreshAfterTargetWrite();
}

void MemWindow::SetBreakpoint(int data) {
    std::string address;
    if (!SelectedAddress(address)) {
        Message("No valid address selected");
        return;
    }
    std::string text = std::string("break") + (data ? " -write" : " -breakpoint");
    CommandOutput output;
    if (!RequestInContext(FormatText("%s %s", text.c_str(), address.c_str()), output))
        return;
    // The new breakpoint has to appear in the code windows and in the event list, so both managers
    // are updated once the command has succeeded.
    if (ManagerRegistry *managers = Managers()) {
        managers->Code().Update4(-1, 0, -1, 0);
        managers->Event().Update(-1);
    }
}

void MemWindow::LocateToSource() {
    std::string address;
    if (!SelectedAddress(address)) {
        Message("No valid address selected");
        return;
    }
    if (!m_CodeWindow)
        return;
    m_CodeWindow->Raise();
    m_CodeWindow->GotoLocation(address.c_str());
}

void MemWindow::Find() {
    GuiElement &find = Element(kMemElemFind);
    std::string text(guitext::SkipBlanks(find.GetText().value_or("")));
    if (!text.empty()) {
        find.AddItem(text.c_str());
        find.SetText(text.c_str(), 0);
    }
    if (m_UI->contents && !text.empty())
        m_UI->contents->FindText(text.c_str());
}

// ---- Files and ranges

void MemWindow::SaveContents(const char *fileName) {
    // Line ends are normalized: "a\r\nb" is saved as "a\nb\n", so the last line gets its line end
    // too. Without a pane an empty text is passed on.
    std::string name = fileName ? fileName : "";
    // Every line of the pane whole, up to the first empty one.
    std::string text = m_UI->contents ? m_UI->contents->GetText().value_or("") : "";
    std::string lines;
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            break;
        lines.append(line);
        lines += '\n';
    }
    SaveContentsFile(id, name, lines);
}

namespace {
bool Missing(const char *text) { return !text || !*text; }
constexpr const char *kInvalidData = "Invalid data.\nPlease enter valid data in all fields.";
} // namespace

void MemWindow::Dump(int type, const char *file, const char *address, const char *length) {
    // Type is the option letter itself, and zero means that none was given. The file name is
    // quoted for the command, while the address and length go in as typed. Dumping leaves the
    // target unchanged, so nothing is refreshed.
    if (Missing(file) || Missing(address) || Missing(length) || !type) {
        Message(kInvalidData);
        return;
    }
    CommandOutput output;
    RequestInContext(FormatText("%s %s %s %s -%c", "dump", QuoteCommandWord(file).c_str(), address, length, type),
                     output);
}

void MemWindow::Fill(int type, const char *file, const char *address) {
    if (Missing(file) || !type) {
        Message(kInvalidData);
        return;
    }
    // Type 'b' cannot do without an address. For other types it is optional, and the -a option is
    // left out when it is missing.
    if (type == 'b' && Missing(address)) {
        Message("Invalid data for binary option.\nPlease specify an address.");
        return;
    }
    std::string name = QuoteCommandWord(file);
    std::string command = Missing(address) ? FormatText("%s %s -%c", "fill", name.c_str(), type)
                                           : FormatText("%s %s -a %s -%c", "fill", name.c_str(), address, type);
    CommandOutput output;
    RequestInContext(command, output);
    // Runs whether or not the command succeeded, unlike in Modify and MemSet.
    RefreshAfterTargetWrite();
}

void MemWindow::MemSet(const char *address, const char *byte, const char *length) {
    if (Missing(address) || Missing(byte) || Missing(length)) {
        Message(kInvalidData);
        return;
    }
    CommandOutput output;
    if (RequestInContext(FormatText("%s %s %s %s", "memset", address, byte, length), output))
        RefreshAfterTargetWrite();
}

// ---- MemManager

MemManager::MemManager() : WindowManagerOf<MemWindow>(kKindMemory, "MemManager", "Mem", 520, 290) {
    memManager = this;
}

MemManager::~MemManager() {
    // Cleared only if it still points to this manager, so that destroying an older one does not
    // disconnect a newer one.
    if (memManager == this)
        memManager = nullptr;
}

MemManager *TheMemManager() { return RegisteredManager(kKindMemory, memManager); }

// Finds the owning code window from the settings and leaves the rest to the overload below.
void MemManager::OpenWindow(WindowOptions &settings) { OpenWindow(settings, OwningCodeWindow(settings)); }

MemWindow *MemManager::OpenWindow(WindowOptions &settings, CodeWindow *codeWindow) {
    return OpenUnder(settings, "Memory Window", 520, 290, codeWindow);
}

int MemManager::CloseWindow(int id) { return CloseShown(id); }

int MemManager::Update(int id) { return UpdateShown(id); }

void InstallMemoryWindows() {
    RegisterMemoryDialogs();
    // Without a registry no manager is made, though the dialogs are registered all the same. The
    // registry takes ownership of the manager.
    if (ManagerRegistry *managers = Managers())
        managers->Register(kKindMemory, std::make_unique<MemManager>());
}
