// The resources of the map windows as tables: the string table the two programs share, the two
// image strips (the tree's and the search bar's), and menus made from menu data.
#pragma once

#include <string>

#include "mapview/mapplugin.h"
#include "platform/window/window.h"

// Resource numbers of the map windows.
enum MapResource {
    kStringMapWindow = 100, // the library's window title
    kBitmapTree = 101,      // the tree's two images: an item, a selected item
    kStringFontFace = 103,  // the search combo's font face
    kBitmapSearchBar = 109, // the search bar's buttons: "Find next", "Locate symbol", "Page up"
    kToolBarSearch = 501,   // the search bar's id (its string is the bar's prompt)
    kStringReady = 57345,   // the status pane's idle text
};

// The magenta that the image strips leave transparent.
inline constexpr wsys::Colour kMapTransparent = wsys::Rgb(255, 0, 255);

// The string of that id, or the empty text when there is none.
const std::string &MapString(int id);
// The prompt (before the line feed) or the tip (after it) of a command's string.
std::string MapPrompt(int id);
std::string MapTip(int id);

// The strip of 16-pixel images of bitmap 101 or 109 (an empty image for another id).
wsys::Image MapBitmap(int id);

// The image of bitmap 109 that the search bar's button for that command shows.
int SearchBarImage(int command);

// A menu bar (or, with `popup`, a popup menu) holding the items of the menu data.
wsys::Handle CreateMapMenu(const MapMenu &menu, bool popup);
