#include "mapview/mapresources.h"

#include <cstring>
#include <map>

#include "mapview/mapframe.h"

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

std::string MapPrompt(int id) {
    const std::string &text = MapString(id);
    return text.substr(0, text.find('\n'));
}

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

// Bitmap 109: binoculars ("Find next") and a page with an arrow ("Locate symbol").
constexpr const char *kSearchBarImages[] = {
    "................................",
    "..KKK....KKK....................",
    ".KsssK..KsssK.....KKKKKKKKK.....",
    ".KsssK..KsssK.....KWWWWWWWKK....",
    ".KsssKKKKsssK.....KWWWWWWWKWK...",
    "KsssssKKsssssK....KWKKKKWWKKKK..",
    "KsssssKKsssssK....KWWWWWWWWWWK..",
    "KsssssKKsssssK....KWKKKKKKWWWK..",
    "KKKKKKKKKKKKKK....KWWWWWWWWWWK..",
    "KBBBBKKKKBBBBK...RKWKKKKKWWWWK..",
    "KBBBBK..KBBBBK...RRWWWWWWWWWWK..",
    "KBBBBK..KBBBBK.RRRRRWKKKKKKWWK..",
    "KBBBBK..KBBBBK...RRWWWWWWWWWWK..",
    ".KKKK....KKKK....RKWWWWWWWWWWK..",
    "..................KKKKKKKKKKKK..",
    "................................",
};

wsys::Image Picture(const char *name, const char *const (&rows)[16]) {
    wsys::Image image;
    image.name = name;
    image.width = 32;
    image.height = 16;
    image.pixels.assign(32 * 16, kMapTransparent);
    for (int y = 0; y < 16; ++y) {
        // Each row is read up to its end; what a row leaves out stays transparent.
        int length = static_cast<int>(std::strlen(rows[y]));
        for (int x = 0; x < 32 && x < length; ++x)
            image.pixels[static_cast<std::size_t>(y) * 32 + x] = ColourOf(rows[y][x]);
    }
    return image;
}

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
        return Picture("bitmap 101", kTreeImages);
    if (id == kBitmapSearchBar)
        return Picture("bitmap 109", kSearchBarImages);
    return {};
}

wsys::Handle CreateMapMenu(const MapMenu &menu, bool popup) {
    wsys::Handle handle = popup ? wsys::CreatePopupMenu() : wsys::CreateMenuBar();
    AddItems(handle, menu.items);
    return handle;
}
