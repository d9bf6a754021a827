/*
 * Holds the tree view's pictures as resource text and hands them out as a parsed dictionary. Each
 * picture has its size, a palette that gives letters their colours, and rows in which one letter
 * stands for one pixel. The constructor of pwbTreeView looks the pictures up by the keys used
 * here, so a key has to change in both places. The two small icons are named for the state of the
 * branch they stand beside: "Expand Icon", the box with a bar, goes with an expanded one, and
 * "Collapse Icon", the box with a cross, with a collapsed one.
 */
#include "projectmanager/widgets/treeimages.h"

namespace pwb {

namespace {

// The pictures as resource text, under the look "Windows" (the kit never takes another look).
const char kPictures[] = R"(
"Windows" = {
    "Expand Icon" = {
        "Width" = 9
        "Height" = 9
        "Palette" = strings [". none", "k #808080", "w #ffffff", "b #000000"]
        "Rows" = strings [
            "kkkkkkkkk",
            "kwwwwwwwk",
            "kwwwwwwwk",
            "kwwwwwwwk",
            "kwbbbbbwk",
            "kwwwwwwwk",
            "kwwwwwwwk",
            "kwwwwwwwk",
            "kkkkkkkkk"
        ]
    }
    "Collapse Icon" = {
        "Width" = 9
        "Height" = 9
        "Palette" = strings [". none", "k #808080", "w #ffffff", "b #000000"]
        "Rows" = strings [
            "kkkkkkkkk",
            "kwwwwwwwk",
            "kwwwbwwwk",
            "kwwwbwwwk",
            "kwbbbbbwk",
            "kwwwbwwwk",
            "kwwwbwwwk",
            "kwwwwwwwk",
            "kkkkkkkkk"
        ]
    }
    "Expanded Branch" = {
        "Width" = 16
        "Height" = 16
        "Palette" = strings [". none", "k #806000", "y #f0c040", "l #f8e098"]
        "Rows" = strings [
            "................",
            "................",
            "..kkkkk.........",
            ".kyyyyyk........",
            ".kyyyyyykkkkkk..",
            ".kyyyyyyyyyyyk..",
            ".kyykkkkkkkkkkkk",
            ".kyklllllllllllk",
            ".kyklllllllllllk",
            ".kklllllllllllk.",
            ".kklllllllllllk.",
            ".klllllllllllk..",
            ".kkkkkkkkkkkkk..",
            "................",
            "................",
            "................"
        ]
    }
    "Collapsed Branch" = {
        "Width" = 16
        "Height" = 16
        "Palette" = strings [". none", "k #806000", "y #f0c040"]
        "Rows" = strings [
            "................",
            "................",
            "..kkkkk.........",
            ".kyyyyyk........",
            ".kyyyyyykkkkkkk.",
            ".kyyyyyyyyyyyyk.",
            ".kyyyyyyyyyyyyk.",
            ".kyyyyyyyyyyyyk.",
            ".kyyyyyyyyyyyyk.",
            ".kyyyyyyyyyyyyk.",
            ".kyyyyyyyyyyyyk.",
            ".kyyyyyyyyyyyyk.",
            ".kkkkkkkkkkkkkk.",
            "................",
            "................",
            "................"
        ]
    }
    "Leaf" = {
        "Width" = 16
        "Height" = 16
        "Palette" = strings [". none", "k #404040", "w #ffffff", "g #8090a0"]
        "Rows" = strings [
            "................",
            "...kkkkkkkk.....",
            "...kwwwwwwkk....",
            "...kwwwwwwkwk...",
            "...kwwwwwwkkkk..",
            "...kwwwwwwwwwk..",
            "...kwggggggwwk..",
            "...kwwwwwwwwwk..",
            "...kwggggggwwk..",
            "...kwwwwwwwwwk..",
            "...kwgggggwwwk..",
            "...kwwwwwwwwwk..",
            "...kwwwwwwwwwk..",
            "...kkkkkkkkkkk..",
            "................",
            "................"
        ]
    }
}
)";

} // namespace

// The text is parsed on the first call and later calls return the same dictionary, so further tree
// views cost no parsing. The reference stays valid until static objects are destroyed at the end
// of the program.
const kit::ResDict &TreeViewImages() {
    static const kit::ResDict windows = [] {
        kit::ResDict all = kit::ParseResourceText(kPictures, "tree view pictures");
        // The lambda declares no return type and so returns by value; the inner dictionary does
        // not depend on the local it was read from, which ends here.
        return all.GetDict("Windows");
    }();
    return windows;
}

} // namespace pwb
