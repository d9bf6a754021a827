// The entry classes of a map file's tree, the windows' contents and the plug-in's exports.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "mapview/qp44mem/qp44mem.h"

namespace {

// Builds the segment, section and symbol entries of a map file's tree and fills the windows that
// describe them. Segments and sections share one properties window, symbols have another, and
// symbol sizes a third; each is a static that is made on demand, refilled in place and then passed
// to its show function. A symbol's size is not taken from its texts but worked out from the
// addresses of its neighbours at the first request and then kept. The exported functions hand out
// the reader, the columns and the menu, and fill the size window from a list they take over.
std::string OrEmpty(const char *text) { return text ? text : ""; }

// Finds or makes the window; none when it does not exist and is not to be made.
MapPropertiesWindow *PropertiesWindowFor(std::optional<MapPropertiesWindow> &window, int resource, bool create) {
    // The resource is set only when the window is made; an existing window is returned with its
    // old contents, so callers must overwrite or clear them.
    if (!window) {
        if (!create)
            return nullptr;
        window.emplace();
        window->resource = resource;
    }
    return &*window;
}

// Both kinds of entry fill the same window, so all six fields are written on each call; a field
// left out would still show the entry displayed before.
void ShowSegmentOrSection(bool create, const char *title, const mapEntry &entry, const std::string &size,
                          const std::string &type, const std::string &segment, const std::string &sb) {
    MapPropertiesWindow *window = PropertiesWindowFor(SegmentPropertiesWindow(), 111, create);
    if (!window)
        return;
    window->title = title;
    window->fields[kFieldName] = OrEmpty(entry.GetName());
    window->fields[kFieldAddress] = OrEmpty(entry.GetAddress());
    window->fields[kFieldSize] = size;
    window->fields[kFieldType] = type;
    window->fields[kFieldSegment] = segment;
    window->fields[kFieldSB] = sb;
    // An existing window is shown again even when create is false; create only decides whether a
    // missing one is made.
    window->shown = true;
    ShowPropertiesWindow(*window);
}

} // namespace

// ---- Entries ----

mapEntrySegment::mapEntrySegment(const char *name, const char *address, const char *endAddress, const char *size,
                                 const char *type, int level)
    : mapEntry({Piece(name), address ? Piece(address) : Piece("unknown symbol"),
                endAddress ? Piece(endAddress) : Piece("unknown symbol"), Piece(size), Piece(type)},
               false, level) {}

// These views have no null form, so no "unknown symbol" is put in here as in the constructor
// above; the caller must pass the address texts it wants shown.
mapEntrySegment::mapEntrySegment(mapEntryStore *store, std::string_view name, std::string_view address,
                                 std::string_view endAddress, std::string_view size, std::string_view type, int level)
    : mapEntry(store, {name, address, endAddress, size, type}, false, level) {}

void mapEntrySegment::DisplayProperties(bool create) {
    // A segment has no segment or SB of its own: those fields are emptied.
    ShowSegmentOrSection(create, "Segment Properties", *this, Size(), Type(), "", "");
}

// The first five texts stand in the same order as a segment's, with the segment and SB added
// behind them.
mapEntrySection::mapEntrySection(const char *name, const char *address, const char *endAddress, const char *size,
                                 const char *type, const char *segment, const char *sb, int level)
    : mapEntry({Piece(name), address ? Piece(address) : Piece("unknown symbol"),
                endAddress ? Piece(endAddress) : Piece("unknown symbol"), Piece(size), Piece(type), Piece(segment),
                Piece(sb)},
               false, level) {}

mapEntrySection::mapEntrySection(mapEntryStore *store, std::string_view name, std::string_view address,
                                 std::string_view endAddress, std::string_view size, std::string_view type,
                                 std::string_view segment, std::optional<std::string_view> sb, int level)
    : mapEntry(store, {name, address, endAddress, size, type, segment, sb}, false, level) {}

void mapEntrySection::DisplayProperties(bool create) {
    // SB is optional and may come back as null, from which a std::string must not be built;
    // OrEmpty turns that into an empty field.
    ShowSegmentOrSection(create, "Section/Region Properties", *this, Size(), Type(), Segment(), OrEmpty(SB()));
}

namespace {

// A null column stays an empty optional, so a missing column remains distinct from an empty one.
// The string_views point into the caller's characters and copy nothing.
SymbolColumnViews Pieces(const std::array<const char *, 6> &columns) {
    std::array<std::optional<std::string_view>, 6> pieces;
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i])
            pieces[i] = columns[i];
    return SymbolColumnViews(pieces);
}

} // namespace

mapEntrySymbol::mapEntrySymbol(const std::array<const char *, 6> &columns, int level)
    : mapEntrySymbol(nullptr, Pieces(columns), level) {}

// Columns 2 to 5 land at text positions 4 to 7, behind the name, address, end address and address
// mark. A symbol has no end address text. The mark is present only when the map gave an address,
// which tells a real address from the "unknown symbol" put in its place.
mapEntrySymbol::mapEntrySymbol(mapEntryStore *store, const SymbolColumnViews &views, int level)
    : mapEntry(store,
               {views.texts[0], views.texts[1] ? views.texts[1] : TextPiece("unknown symbol"), std::nullopt,
                views.texts[1] ? TextPiece("") : std::nullopt, views.texts[2], views.texts[3], views.texts[4],
                views.texts[5]},
               true, level, store ? 4 : 0) {}

const char *mapEntrySymbol::GetInfoAt(int column) {
    switch (column) {
    case 0:
        return GetName();
    case 1:
        // Without the mark the address is only the placeholder, so the column reports null instead
        // of "unknown symbol".
        return Text(kAddressColumnMark) ? GetAddress() : nullptr;
    case 2:
    case 3:
    case 4:
    case 5:
        // Column 4, for example, reads the text at kFirstColumnText + 2, the source.
        return Text(kFirstColumnText + static_cast<std::size_t>(column - 2));
    default:
        return nullptr;
    }
}

// The first call sizes the whole group of siblings, so it should come after they are all attached:
// a symbol already sized returns its kept value.
std::uint32_t mapEntrySymbol::GetDimension() {
    if (!sized_)
        SizeSymbolsBeside();
    return size_;
}

// Each symbol reaches to the next one's address. With symbols at 0x1000, 0x1010 and 0x1010 and a
// parent ending at 0x1040, the sizes are 0x10, 0 and 0x30: of two at one address, the later takes
// the space.
void mapEntrySymbol::SizeSymbolsBeside() {
    // The parent's children (this symbol and those after it where it has no parent) by address; a
    // stable sort keeps symbols of one address in the map's order.
    std::vector<std::pair<std::uint32_t, mapEntrySymbol *>> symbols;
    for (mapEntry *e = GetParent() ? GetParent()->GetChild() : this; e; e = e->GetSibling())
        if (auto *symbol = dynamic_cast<mapEntrySymbol *>(e))
            symbols.emplace_back(ReadHexAddress(symbol->GetAddress()), symbol);
    std::stable_sort(symbols.begin(), symbols.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    // The last one reaches to the parent's end (which may be 0x100000000, the top of the space); a
    // last symbol whose parent has no range (one attached to the root) has no size to tell.
    const char *end = GetParent() ? GetParent()->GetEndAddress() : nullptr;
    std::optional<std::uint64_t> endValue = end ? AddressValue(end) : std::nullopt;
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        std::uint64_t start = symbols[i].first;
        std::uint64_t next = i + 1 < symbols.size() ? symbols[i + 1].first : endValue.value_or(start);
        // The test keeps an end below the start from wrapping round to a huge unsigned size. A
        // lone symbol at 0 in a parent ending at 0x100000000 would need 2^32, which does not fit,
        // so it is capped at UINT32_MAX.
        symbols[i].second->size_ =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(next > start ? next - start : 0, UINT32_MAX));
        symbols[i].second->sized_ = true;
    }
    sized_ = true;
}

void mapEntrySymbol::AddReference(const char *source, const char *module) {
    AddReference(std::string_view(source ? source : ""), Piece(module));
}

// Both texts are appended even when there is no module, because References tells source from
// module by position alone.
void mapEntrySymbol::AddReference(std::string_view source, std::optional<std::string_view> module) {
    // A reference mostly names the symbol's own source or module again: those are not copied.
    AppendTexts({source, module}, {kFirstColumnText + 2, kFirstColumnText + 3});
}

// Reads the texts back in alternation: a, null, b, m gives a without a module, then b with module
// m. A null source becomes an empty string but still starts a reference, so the pairing holds.
std::vector<mapFileReference> mapEntrySymbol::References() const {
    std::vector<mapFileReference> references;
    bool source = true;
    VisitTexts(kFirstReferenceText, [&](const char *text) {
        if (source)
            references.push_back({text ? text : "", std::nullopt});
        else if (text)
            references.back().module = text;
        source = !source;
    });
    return references;
}

void mapEntrySymbol::DisplayProperties(bool create) {
    auto &slot = SymbolPropertiesWindow();
    bool existed = slot.has_value();
    MapPropertiesWindow *window = PropertiesWindowFor(slot, 112, create);
    if (!window)
        return;
    // The lists below are appended to, so a reused window must first drop the references of the
    // symbol shown before.
    if (existed) {
        window->sources.clear();
        window->modules.clear();
    }
    window->title = "Symbol File Reference Properties";
    window->fields[kFieldSymbol] = OrEmpty(GetName());
    for (const mapFileReference &reference : References()) {
        if (!reference.source.empty())
            window->sources.push_back(reference.source);
        // A reference without a module lists its source here instead. Empty sources are skipped
        // above but not here, so the two lists can differ in length and must not be matched by
        // index.
        window->modules.push_back(reference.module ? *reference.module : reference.source);
    }
    window->shown = true;
    ShowPropertiesWindow(*window);
}

// ---- The plug-in's windows ----

std::optional<MapPropertiesWindow> &SegmentPropertiesWindow() {
    static std::optional<MapPropertiesWindow> window;
    return window;
}

std::optional<MapPropertiesWindow> &SymbolPropertiesWindow() {
    static std::optional<MapPropertiesWindow> window;
    return window;
}

std::optional<MapSizeWindow> &SymbolSizeWindow() {
    static std::optional<MapSizeWindow> window;
    return window;
}

// The window object stays, marked as not shown, so that DisplaySymbolSize can tell a closed window
// from an open one. Nothing is made if it does not exist.
void CloseSymbolSizeWindow() {
    if (auto &window = SymbolSizeWindow()) {
        window->names.clear();
        window->shown = false;
        ShowSymbolSizeWindow(*window);
    }
}

// The order must match the column numbers in mapEntrySymbol::GetInfoAt, since PrepareColumnDisplay
// numbers the columns by their position here.
const std::vector<SymbolColumn> &MapFileColumns() {
    static const std::vector<SymbolColumn> columns = {
        {"Symbol", false, 192}, {"Address", true, 96}, {"Type", true, 40},
        {"Section", false, 96}, {"Source", false, 192}, {"Module", false, 192},
    };
    return columns;
}

MapMenu MapFileMenu() {
    auto command = [](const char *text, int id) { return MapMenuItem{text, id, {}}; };
    MapMenuItem separator;
    MapMenu menu;
    menu.resource = 100;
    menu.items = {
        {"&File", 0, {command("&Open...", 40011), command("&Close", 40010), separator, command("&Exit", 40006),
                      command("Recent File", kCommandFirstRecentFile)}},
        {"&View",
         0,
         {{"&Display",
           0,
           {command("Only &tree", 40017), command("Only &diagram", 40018), command("Tree &and diagram", 40016)}},
          {"&Format", 0, {command("&Fixed", 32772), command("&Linear", 32773), command("Loga&rithmic", 32774)}},
          {"&Zoom", 0, {command("Zoom &out", 32775), command("Zoom &in", 32776)}},
          separator,
          command("&Size...", 50001),
          separator,
          command("&Properties...", 40012)}},
        {"F&ind", 0, {command("&Find...", 40019), command("Find &next", 33003)}},
    };
    return menu;
}

// ---- Exports ----

extern "C" ReadMapFile *CreateReadMapFile() { return new ReadQP44MapFile; }

extern "C" void PrepareColumnDisplay(MapColumnSink *list) {
    if (!list)
        return;
    int index = 0;
    for (const SymbolColumn &column : MapFileColumns())
        list->InsertColumn(index++, column.heading.c_str(), column.rightAligned, column.width);
}

// With create zero this only refreshes a window that is open; a missing or closed one is left
// alone. A null list is allowed and gives no names and a total of 0.
extern "C" void DisplaySymbolSize(MapSizeList *list, int create) {
    std::unique_ptr<MapSizeList> records(list); // taken over in every case
    auto &window = SymbolSizeWindow();
    if (!window) {
        if (!create)
            return;
        window.emplace();
    } else {
        if (!window->shown && !create)
            return;
        window->names.clear();
    }
    // The total is kept in 64 bits: the sizes of a few large symbols pass 2^31.
    std::int64_t total = 0;
    if (records)
        for (const MapSizeRecord &record : *records) {
            window->names.push_back(record.name);
            total += record.size;
        }
    window->total = std::to_string(total);
    window->shown = true;
    ShowSymbolSizeWindow(*window);
}

// The menu is a new copy on each call, and the caller owns it.
extern "C" MapMenu *LoadFitMenu() { return new MapMenu(MapFileMenu()); }
