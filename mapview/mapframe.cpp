/*
 * Finds symbols by name in the list of a map window, from a search field with a drop-down of texts
 * or from a find dialog. Both routes end in Find, which picks the text, has Search compute an
 * index, then selects and reveals that item. The selection doubles as the search position, so
 * repeating a find moves on from it.
 */
#include "mapview/mapframe.h"

long CMapWindow::Search(const std::string &text, bool fromStart) const {
    long count = static_cast<long>(list_.Count());
    long current = fromStart ? -1 : list_.FirstSelected();
    auto matches = [&](long index) {
        std::string name = list_.ItemText(static_cast<std::size_t>(index), 0);
        if (variant_ == MapVariant::Library)
            return SymbolNameMatches(name, text, findWholeWord, false);
        return SymbolNameMatches(name, text, findWholeWord, findMatchCase);
    };
    // The library searches down from after the current item, wrapping, case-insensitively; the
    // viewer in the direction of its flag. Both end with the current item itself.
    bool down = variant_ == MapVariant::Library || findDown;
    if (down) {
        // With 5 items and item 2 current, the order is 3, 4, 0, 1, 2. An empty list never enters
        // the loop, so the modulo cannot divide by zero.
        long start = current < 0 ? 0 : current + 1;
        for (long step = 0; step < count; ++step) {
            long index = (start + step) % count;
            if (matches(index))
                return index;
        }
    } else {
        // Adding count keeps start - step from going negative, where % would yield a negative
        // index: with 5 items and item 0 current, start is 4 and the order 4, 3, 2, 1, 0.
        long start = current < 0 ? count - 1 : current - 1 + count;
        for (long step = 0; step < count; ++step) {
            long index = (start - step) % count;
            if (matches(index))
                return index;
        }
    }
    return -1;
}

void CMapWindow::Find(bool fromStart) {
    std::string text;
    // A selected drop-down text wins over the typed one, which only the viewer uses, and only when
    // continuing a search.
    if (search.Selected() >= 0)
        text = search.Texts()[static_cast<std::size_t>(search.Selected())];
    else if (variant_ == MapVariant::Viewer && !fromStart)
        text = search.editText;
    else
        return;
    if (list_.Count() == 0) {
        if (variant_ == MapVariant::Viewer)
            return;
        report_("Symbol not found");
        return;
    }
    long found = Search(text, fromStart);
    if (found < 0) {
        report_("Symbol not found");
        return;
    }
    list_.Select(static_cast<std::size_t>(found));
    if (CSymbolView::Control *control = list_.GetControl())
        control->Reveal(static_cast<std::size_t>(found));
    activeView = MapActiveView::List;
}

void CMapWindow::OnSearchEnter() {
    if (search.Enter())
        Find(true);
}

void CMapWindow::OnSearchAccept(std::size_t index) {
    search.Accept(index);
    Find(true);
}

void CMapWindow::OpenFindDialog() {
    if (findDialog)
        return;
    MapFindDialog dialog;
    dialog.down = findDown;
    dialog.wholeWord = findWholeWord;
    dialog.matchCase = findMatchCase;
    if (variant_ == MapVariant::Viewer) {
        dialog.text = search.editText;
    } else {
        // The library's search ignores direction and case, so its dialog hides both choices and
        // OnFindDialogNext leaves their flags unchanged.
        dialog.showsDirection = false;
        dialog.showsMatchCase = false;
    }
    findDialog = dialog;
}

void CMapWindow::OnFindDialogNext(const std::string &text, bool down, bool wholeWord, bool matchCase) {
    findWholeWord = wholeWord;
    if (variant_ == MapVariant::Viewer) {
        findDown = down;
        findMatchCase = matchCase;
    }
    // An unchanged text continues from the current item; a new one restarts the search.
    if (text == search.editText) {
        Find(false);
        return;
    }
    // A new text goes through the search field, as if typed there and entered.
    if (enterThroughField) {
        enterThroughField(text);
        return;
    }
    search.editText = text;
    OnSearchEnter();
}
