/*
 * Builds what the map windows show from constant tables: strings looked up by number, two image
 * strips drawn from rows of characters, and menus made from nested item data. A string may hold a
 * prompt and a tip parted by a line feed, which MapPrompt and MapTip split. Picture turns each
 * character into a colour through ColourOf, and CreateMapMenu leaves the nesting to the recursive
 * AddItems.
 */
#include "mapview/mapresources.h"

#include <cstring>
#include <map>

#include "mapview/mapframe.h"

// Both the table and the empty fallback are static, so the returned reference stays valid after
// the call, for an unknown id too.
const std::string &MapString(int id) {
    static const std::map<int, std::string> strings = {
        {kStringMapWindow, "Map window"},
        {kStringFontFace, "MS Sans Serif"},
        {kCommandSearchCombo, "Find symbol\nFind symbol"},
        {kToolBarSearch, "Show or hide the style bar.\nToggle Stylebar"},
        {kCommandLocateSymbol, "Locate symbol in code window\nLocate symbol"},
        {kCommandSetBreakpoint, "Add a breakpoint or watchpoint\nAdd breakpoint"},
        {kCommandFindNext, "Find next symbol\nFind next"},
        {40010, "Close the window"},
        {kCommandFind, "Open find window"},
        {kStringReady, "Ready"},
    };
    static const std::string none;
    auto found = strings.find(id);
    return found == strings.end() ? none : found->second;
}

// Without a line feed find gives npos and substr keeps the whole text: "Ready" stays "Ready",
// while "Find next symbol\nFind next" gives "Find next symbol".
std::string MapPrompt(int id) {
    const std::string &text = MapString(id);
    return text.substr(0, text.find('\n'));
}

// A string without a line feed has no tip and gives the empty text; "Find next symbol\nFind next"
// gives "Find next".
std::string MapTip(int id) {
    const std::string &text = MapString(id);
    std::size_t feed = text.find('\n');
    return feed == std::string::npos ? std::string() : text.substr(feed + 1);
}

namespace {

wsys::Colour ColourOf(char c) {
    switch (c) {
    case 'K':
        return wsys::Rgb(0, 0, 0);
    case 'W':
        return wsys::Rgb(255, 255, 255);
    case 'S':
        return wsys::Rgb(192, 192, 192);
    case 's':
        return wsys::Rgb(128, 128, 128);
    case 'Y':
        return wsys::Rgb(255, 255, 0);
    case 'y':
        return wsys::Rgb(128, 128, 0);
    case 'B':
        return wsys::Rgb(0, 0, 255);
    case 'b':
        return wsys::Rgb(0, 0, 128);
    case 'R':
        return wsys::Rgb(255, 0, 0);
    case 'G':
        return wsys::Rgb(0, 128, 0);
    default:
        // The dot of the picture rows ends here, as does a character without a colour of its own.
        return kMapTransparent;
    }
}

// Bitmap 101: a closed folder (an item) and an open one (the selected item).
constexpr const char *kTreeImages[] = {
    "................................",
    "................................",
    "..yyyyy.............yyyyy.......",
    ".yYYYYYy...........yYYYYYy......",
    ".yyyyyyyyyyyyy.....yWWWWWyyyyyy.",
    ".yYYYYYYYYYYYyK....yWYYYYYYYYYyK",
    ".yYYYYYYYYYYYyK....yWYyyyyyyyyyyy",
    ".yYYYYYYYYYYYyK....yWYyYYYYYYYYYyK",
    ".yYYYYYYYYYYYyK....yWyYYYYYYYYYyK.",
    ".yYYYYYYYYYYYyK....yWyYYYYYYYYYyK.",
    ".yYYYYYYYYYYYyK....yyYYYYYYYYYyK..",
    ".yYYYYYYYYYYYyK....yyYYYYYYYYYyK..",
    ".yyyyyyyyyyyyyK....yyyyyyyyyyyK...",
    "..KKKKKKKKKKKKK.....KKKKKKKKKKK...",
    "................................",
    "................................",
};

// Bitmap 109: binoculars ("Find next"), a page with an arrow to the right ("Locate symbol") and a
// page with an arrow upwards ("Page up").
constexpr const char *kSearchBarImages[] = {
    "................................................",
    "..KKK....KKK.....................KKKKKKKKK......",
    ".KsssK..KsssK.....KKKKKKKKK......KWWWWWWWKK.....",
    ".KsssK..KsssK.....KWWWWWWWKK.....KWWWBWWWKWK....",
    ".KsssKKKKsssK.....KWWWWWWWKWK....KWWBBBWWKKKK...",
    "KsssssKKsssssK....KWKKKKWWKKKK...KWBBBBBWWWWK...",
    "KsssssKKsssssK....KWWWWWWWWWWK...KBBBBBBBWWWK...",
    "KsssssKKsssssK....KWKKKKKKWWWK...KWWBBBWWWWWK...",
    "KKKKKKKKKKKKKK....KWWWWWWWWWWK...KWWBBBWWWWWK...",
    "KBBBBKKKKBBBBK...RKWKKKKKWWWWK...KWWBBBWWWWWK...",
    "KBBBBK..KBBBBK...RRWWWWWWWWWWK...KWWBBBWWWWWK...",
    "KBBBBK..KBBBBK.RRRRRWKKKKKKWWK...KWWWWWWWWWWK...",
    "KBBBBK..KBBBBK...RRWWWWWWWWWWK...KWKKKKKKKWWK...",
    ".KKKK....KKKK....RKWWWWWWWWWWK...KWWWWWWWWWWK...",
    "..................KKKKKKKKKKKK...KKKKKKKKKKKK...",
    "................................................",
};

// A strip `width` pixels wide and 16 high.
wsys::Image Picture(const char *name, int width, const char *const (&rows)[16]) {
    wsys::Image image;
    image.name = name;
    image.width = width;
    image.height = 16;
    // Pixels lie row by row, so with a width of 32 the pixel at x 3, y 2 has index 2 * 32 + 3 =
    // 67.
    image.pixels.assign(static_cast<std::size_t>(width) * 16, kMapTransparent);
    for (int y = 0; y < 16; ++y) {
        // Each row is read up to its end; what a row leaves out stays transparent.
        int length = static_cast<int>(std::strlen(rows[y]));
        // The width test cuts a longer row, which would otherwise run on into the next row's
        // pixels or past the end of the last.
        for (int x = 0; x < width && x < length; ++x)
            image.pixels[static_cast<std::size_t>(y) * width + x] = ColourOf(rows[y][x]);
    }
    return image;
}

// Walks the item tree depth first, filling a submenu before it is attached. A pop-up is known by
// its items alone, so an entry with a text but an empty item list is appended as a plain command.
void AddItems(wsys::Handle menu, const std::vector<MapMenuItem> &items) {
    for (const MapMenuItem &item : items) {
        if (item.IsPopup()) {
            wsys::Handle sub = wsys::CreatePopupMenu();
            AddItems(sub, item.items);
            wsys::AppendSubmenu(menu, sub, item.text);
        } else if (item.IsSeparator()) {
            wsys::AppendMenuSeparator(menu);
        } else {
            wsys::AppendMenuItem(menu, item.command, item.text);
        }
    }
}

} // namespace

wsys::Image MapBitmap(int id) {
    if (id == kBitmapTree)
        return Picture("bitmap 101", 32, kTreeImages);
    if (id == kBitmapSearchBar)
        return Picture("bitmap 109", 48, kSearchBarImages);
    // A default image tells the caller that the id has no strip.
    return {};
}

// The numbers count 16-pixel images from the left of the 48-pixel strip, so 2 means the pixels
// from x 32 to 47.
int SearchBarImage(int command) {
    switch (command) {
    case kCommandFindNext:
        return 0;
    case kCommandPageUp:
        return 2;
    default:
        return 1; // "Locate symbol", the library's own button
    }
}

// The caller gets the new handle and has to attach or destroy it; the menu's resource number plays
// no part.
wsys::Handle CreateMapMenu(const MapMenu &menu, bool popup) {
    wsys::Handle handle = popup ? wsys::CreatePopupMenu() : wsys::CreateMenuBar();
    AddItems(handle, menu.items);
    return handle;
}
