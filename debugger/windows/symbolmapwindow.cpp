/*
 * Connects the map display to the engine's text listings. SymbolMapInterface turns the display's
 * callbacks into calls on its SymbolMapWindow: BuildMap pulls listings through the Read methods,
 * which parse them into names and ranges, and OnMapCommand passes the user's commands on. Listings
 * and symbol queries run through InWindowContext, so they answer for this window's space and
 * program. Open marks the window visible before it calls Update, because Update ignores a window
 * that isn't visible. A raise while the map is refilled leads to one more try and then to hiding
 * the window.
 */
#include "debugger/windows/symbolmapwindow.h"

#include <algorithm>

#include "debugger/engine/textformat.h"
#include "debugger/gui/cmdmanager.h"
#include "debugger/gui/guitext.h"
#include "debugger/windows/codewindow.h"
#include "debugger/windows/symbolwindow.h"
#include "mapview/dbgview/dbgview.h"
#include "support/base/exceptions.h"

namespace {

// The manager's constructor sets this and its destructor clears it; TheMapManager hands it to
// RegisteredManager.
MapManager *mapManager = nullptr;

// The map display's host side: the tree from the window's readers, and the display's commands.
class SymbolMapInterface : public MapInterface {
  public:
    // Stores just a reference and reads nothing through it, so it can be made while the window's
    // own constructor is still running.
    explicit SymbolMapInterface(SymbolMapWindow &window) : window_(window) {}
    mapEntry *BuildMap(const char *text) override;
    void OnMapCommand(MapCommandId id) override;
    // The factory the window's display is made with (the argument is the window).
    static MapInterface *Create(void *window) { return new SymbolMapInterface(*static_cast<SymbolMapWindow *>(window)); }

  private:
    SymbolMapWindow &window_;
};

// The words of a line split at blanks.
std::vector<std::string> Words(const std::string &line) {
    std::vector<std::string> words;
    std::string_view rest = line;
    while (true) {
        std::string_view word = guitext::NextWord(rest);
        if (word.empty())
            break;
        words.emplace_back(word);
    }
    return words;
}

// The record of words n1, n2 and n3 (from 1) of each line; lines with fewer words give none.
std::vector<MapRangeRecord> Records(std::vector<std::string>::const_iterator first,
                                    std::vector<std::string>::const_iterator last, std::size_t name,
                                    std::size_t start, std::size_t end) {
    std::vector<MapRangeRecord> records;
    for (auto line = first; line < last; ++line) {
        // The positions count from 1, so the largest is also the least number of words a line
        // needs: positions 1, 4 and 6 need six words, and word 4 is words[3].
        std::vector<std::string> words = Words(*line);
        if (words.size() < std::max({name, start, end}))
            continue;
        records.push_back({words[name - 1], words[start - 1], words[end - 1]});
    }
    return records;
}

} // namespace

// With exactly two lines, begin() + 1 meets end() - 1 and nothing is read; with fewer, the
// iterators would cross or leave the vector, hence the size test. Of five lines the middle three
// are read.
std::vector<MapRangeRecord> ParseSegmentLines(const std::vector<std::string> &lines) {
    if (lines.size() < 2)
        return {};
    return Records(lines.begin() + 1, lines.end() - 1, 1, 4, 6);
}

// Just the first line is dropped, so a single line gives no records. A line "a b c d e" gives name
// b, start c and end e.
std::vector<MapRangeRecord> ParseSectionLines(const std::vector<std::string> &lines) {
    if (lines.empty())
        return {};
    return Records(lines.begin() + 1, lines.end(), 2, 3, 5);
}

// ---- SymbolMapWindow

SymbolMapWindow::SymbolMapWindow() : m_Display(std::make_unique<MapDisplay>(SymbolMapInterface::Create, this)) {
    Reset();
}

// Defined here because the header only forward-declares MapDisplay, and unique_ptr needs the
// complete type to delete it.
SymbolMapWindow::~SymbolMapWindow() = default;

// Clearing m_Filled makes the next Update with settings build the map even when the program is the
// same, unless that program is -1. The parent and the number are left alone.
void SymbolMapWindow::Reset() {
    visible = 0;
    m_Filled = 0;
    m_Symbol.Reset();
}

int SymbolMapWindow::Create(const WindowOptions &) {
    id = gwWindowManager.NextId();
    m_Display->CreateMapWindow(id);
    return 1;
}

// Asks the display to close without touching visible: Closed clears it when the display sends its
// close command, and Update clears it itself after a failure.
void SymbolMapWindow::Hide() { m_Display->Close(); }

void SymbolMapWindow::GetSettings(WindowOptions &settings) {
    DebuggerWindow::GetSettings(settings);
    m_Display->GetPosition(&settings.x, &settings.y, &settings.width, &settings.height);
    // Raises a position at or past the screen's edge to 1, so -3 becomes 1 and 40 stays 40. Saved
    // settings therefore never match SetGeometry's test for four values of -1.
    settings.x = std::max(settings.x, 1);
    settings.y = std::max(settings.y, 1);
    settings.space = space.id;
    settings.task = task.id;
    settings.program = program.id;
    settings.kind = kKindMap;
    settings.kindName = "map";
    if (m_Parent)
        settings.owner = m_Parent->id;
}

// Show must come before Update, which returns at once while visible is 0. The parent is set before
// the map is filled, and the display opens last, when it has something to show.
void SymbolMapWindow::Open(WindowOptions &settings, CodeWindow *parent) {
    settings.id = id;
    SetGeometry(settings);
    Show();
    int failed = GuardedRegion([&] {
        m_Symbol.Reset();
        m_Parent = parent;
        Update(&settings);
        m_Display->Open();
    });
    if (failed)
        Hide();
}

void SymbolMapWindow::Redraw() { m_Display->Repaint(); }

// Update(nullptr) skips the test for an unchanged program, so a visible window is always rebuilt
// here.
int SymbolMapWindow::ApplySettings(WindowOptions &settings) {
    ApplyContext(settings);
    Update(nullptr);
    return 1;
}

void SymbolMapWindow::SetGeometry(const WindowOptions &settings) {
    // Only four values of -1 together mean that no geometry was given; -1, -1, 500, 375 is still
    // passed on.
    if (settings.x == -1 && settings.y == -1 && settings.width == -1 && settings.height == -1)
        return;
    m_Display->SetPosition(settings.x, settings.y, settings.width, settings.height);
}

void SymbolMapWindow::Raise() { m_Display->Raise(); }

// With settings, a filled map of the same program is kept and just its title and status text
// change. Null settings always rebuild.
void SymbolMapWindow::Update(const WindowOptions *settings) {
    if (!visible)
        return;
    if (settings) {
        space.id = settings->space;
        if (settings->program == program.id && (m_Filled || program.id == -1)) {
            SetTitle();
            return;
        }
        program.id = settings->program;
    }
    if (GuardedRegion([&] { program.Refresh(); }) != 0) {
        Hide();
        visible = 0;
        return;
    }
    int failed = GuardedRegion([&] {
        m_Display->Update("");
        m_Filled = 1;
    });
    if (failed) {
        // One plain update after a failure; a second failure hides the window.
        if (m_Retrying) {
            Hide();
            visible = 0;
            return;
        }
        // The flag stops the recursion after one level: the nested call either succeeds and sets
        // the title, or finds the flag set and hides the window. It is cleared again here in both
        // cases.
        m_Retrying = 1;
        Update(nullptr);
        m_Retrying = 0;
        return;
    }
    SetTitle();
}

// Number 2 with the label "prog" gives "Symbol map[2]: prog"; an empty label gives "Symbol
// map[2]:".
void SymbolMapWindow::SetTitle() {
    std::string label = program.GetLabel();
    m_Display->SetTitle((label.empty() ? FormatText("Symbol map[%d]:", m_Number)
                                      : FormatText("Symbol map[%d]: %s", m_Number, label.c_str()))
                           .c_str());
    m_Display->SetStatusText(FormatText("Space %d", space.id).c_str());
}

// Reacts to a display that is already closing, so it doesn't call Hide. The parent drops its link
// to this window.
void SymbolMapWindow::Closed() {
    visible = 0;
    if (m_Parent)
        m_Parent->ForgetMapWindow();
}

std::optional<std::vector<std::string>> SymbolMapWindow::Lines(const std::string &command) {
    std::optional<std::vector<std::string>> lines;
    int failed = InWindowContext(*this, [&] {
        CommandOutput output;
        // A request that succeeds without output also counts as none, so the parsers get at least
        // one line.
        if (cmdManager.Request(id, command, output, 1) && output.LineCount() > 0)
            lines = std::move(output.lines);
    });
    if (failed) {
        Hide();
        return std::nullopt;
    }
    return lines;
}

std::optional<std::vector<std::string>> SymbolMapWindow::ReadSymbols() {
    if (program.id == -1)
        return std::nullopt;
    return Lines("symbols");
}

std::optional<std::vector<MapRangeRecord>> SymbolMapWindow::ReadSegments() {
    if (space.id == -1)
        return std::nullopt;
    std::optional<std::vector<std::string>> lines = Lines(FormatText("%s %d", "space", space.id));
    if (!lines)
        return std::nullopt;
    return ParseSegmentLines(*lines);
}

std::optional<std::vector<MapRangeRecord>> SymbolMapWindow::ReadSections() {
    if (program.id == -1)
        return std::nullopt;
    std::optional<std::vector<std::string>> lines = Lines(FormatText("%s %d", "program", program.id));
    if (!lines)
        return std::nullopt;
    return ParseSectionLines(*lines);
}

// The result of the guarded call isn't looked at: what counts is whether the query filled in an
// address.
std::optional<std::string> SymbolMapWindow::SymbolAddress(const std::string &name) {
    SymbolInfo symbol;
    symbol.Set(program.id, name.c_str());
    InWindowContext(*this, [&] { symbol.Query(nullptr, id, 0); });
    if (symbol.addressText.empty())
        return std::nullopt;
    return symbol.addressText;
}

// Returns 0 only when nothing is selected. If the query raises, the map is rebuilt and the result
// is still 1.
int SymbolMapWindow::SelectSymbol() {
    std::optional<std::string> name = m_Display->GetSelectedSymbol();
    if (!name)
        return 0;
    m_Symbol.Set(program.id, name->c_str());
    int failed = InWindowContext(*this, [&] { m_Symbol.Query(nullptr, id, 1); });
    if (failed)
        Update(nullptr);
    return 1;
}

void SymbolMapWindow::LocateSymbol() {
    if (!m_Parent || !SelectSymbol() || m_Symbol.entryText.starts_with("("))
        return;
    // A copy, so that the text handed to the parent doesn't depend on m_Symbol while the parent's
    // calls run.
    std::string entry = m_Symbol.entryText;
    m_Parent->Raise();
    m_Parent->GotoLocation(entry.c_str());
}

void SymbolMapWindow::SetBreakpoint() {
    if (!SelectSymbol())
        return;
    int failed = InWindowContext(*this, [&] { SetSymbolBreakpoint(*this, m_Symbol); });
    if (failed)
        Update(nullptr);
}

// ---- SymbolMapInterface

mapEntry *SymbolMapInterface::BuildMap(const char *) {
    // Without symbols there is no map, and this is settled before the root is allocated. Missing
    // segments or sections merely leave their level out.
    std::optional<std::vector<std::string>> symbols = window_.ReadSymbols();
    if (!symbols)
        return nullptr;
    auto *root = new mapEntry("all", "0", false, 0);
    // An entry that no range holds stays out of the tree (the root holds none beyond itself).
    auto add = [&](std::unique_ptr<mapEntry> entry) {
        // AddInRange accepting the entry passes ownership to the tree; otherwise the unique_ptr
        // deletes it. Segments go in before sections and sections before symbols, so that the
        // outer ranges are there to hold the inner entries.
        if (root->AddInRange(entry.get()))
            entry.release();
    };
    if (std::optional<std::vector<MapRangeRecord>> segments = window_.ReadSegments())
        for (const MapRangeRecord &segment : *segments)
            add(std::make_unique<mapEntry>(segment.name.c_str(), segment.start.c_str(), segment.end.c_str(), false, 1));
    if (std::optional<std::vector<MapRangeRecord>> sections = window_.ReadSections())
        for (const MapRangeRecord &section : *sections)
            add(std::make_unique<mapEntry>(section.name.c_str(), section.start.c_str(), section.end.c_str(), false, 2));
    for (const std::string &line : *symbols) {
        std::string name(guitext::TrimEnd(line));
        // Turns "  main  " into "main". On an empty line the search returns npos, and erase(0,
        // npos) simply leaves the name empty.
        name.erase(0, name.find_first_not_of(' '));
        // Each symbol costs a query of its own, so the time to build the map grows with the number
        // of symbols.
        std::optional<std::string> address = window_.SymbolAddress(name);
        add(std::make_unique<mapEntry>(name.c_str(), address ? address->c_str() : nullptr, true, 3));
    }
    return root;
}

void SymbolMapInterface::OnMapCommand(MapCommandId id) {
    switch (id) {
    case MapCommandClose:
        window_.Closed();
        break;
    case MapCommandSaveAsDefault:
        window_.SaveAsDefault();
        break;
    case MapCommandLocateSymbol:
        window_.LocateSymbol();
        break;
    case MapCommandSetBreakpoint:
        window_.SetBreakpoint();
        break;
    default:
        break;
    }
}

// ---- MapManager

MapManager::MapManager() : WindowManagerOf<SymbolMapWindow>(kKindMap, "MapManager", "Map", 500, 375) {
    mapManager = this;
}

MapManager::~MapManager() {
    // A newer manager may already have put itself here, since InstallSymbolMapWindows constructs
    // one before Register receives it. The old one must not clear that pointer.
    if (mapManager == this)
        mapManager = nullptr;
}

MapManager *TheMapManager() { return RegisteredManager(kKindMap, mapManager); }

void MapManager::OpenWindow(WindowOptions &settings) { OpenWindow(settings, OwningCodeWindow(settings)); }

SymbolMapWindow *MapManager::OpenWindow(WindowOptions &settings, CodeWindow *parent) {
    return OpenUnder(settings, "Map Window", 500, 375, parent);
}

void InstallSymbolMapWindows() {
    if (ManagerRegistry *managers = Managers())
        managers->Register(kKindMap, std::make_unique<MapManager>());
}
