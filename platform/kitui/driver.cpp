/*
 * Drives the program's windows through the layer's input and writes their contents out as text.
 * Input methods convert a kit point to layer coordinates with the target's own height, hand it to
 * the layer and then pump, so the program has handled it on return. Answers to notices and dialogs
 * are given ahead instead, because a modal run does not return until it has one. Finding and
 * dumping read the live window, item and menu trees.
 */
#include "platform/kitui/driver.h"

#include "platform/kitui/events.h"
#include "platform/kitui/items.h"

#include <algorithm>

namespace kitui {

// Tags win over titles: all windows are tested by tag before the first title is compared, so a
// window titled "main" is found only if no window has that tag.
Window *TestDriver::FindWindow(std::string_view tagOrTitle) const {
    for (Window *w : Window::All())
        if (w->Tag().Text() == tagOrTitle)
            return w;
    for (Window *w : Window::All())
        if (w->Title() == tagOrTitle)
            return w;
    return nullptr;
}

namespace {
Item *FindInHost(const ItemHost &host, std::string_view tag) {
    if (Item *item = host.FindItem(tag))
        return item;
    return nullptr;
}
} // namespace

// Walks the path one step per host, except that a notebook uses up two, its own tag and the
// page's. For "book/second/ok" the first pass finds the notebook, takes "second" as the page and
// leaves "ok" for the next pass, which searches that page. An empty path, a missing step or a
// window that is no Dialog gives null.
Item *TestDriver::FindItem(Window &window, std::string_view path) const {
    auto *dialog = dynamic_cast<Dialog *>(&window);
    if (!dialog)
        return nullptr;
    const ItemHost *host = dialog;
    Item *item = nullptr;
    while (!path.empty()) {
        std::size_t slash = path.find('/');
        std::string_view step = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (!host)
            return nullptr;
        item = FindInHost(*host, step);
        if (!item)
            return nullptr;
        // When the path ends at the notebook, the notebook itself is the result and no page is
        // looked up.
        if (auto *notebook = dynamic_cast<Notebook *>(item); notebook && !path.empty()) {
            std::size_t next = path.find('/');
            item = notebook->FindPage(kit::Name(path.substr(0, next)));
            path = next == std::string_view::npos ? std::string_view() : path.substr(next + 1);
            if (!item)
                return nullptr;
        }
        // Null for an item that holds no others; a further step in the path then fails.
        host = dynamic_cast<ItemHost *>(item);
    }
    return item;
}

void TestDriver::Pump() {
    // Handling one event can post more, so passes repeat until ProcessPending returns false.
    if (EventLoop *loop = EventLoop::Main())
        while (loop->ProcessPending()) {
        }
    else
        layer_.Pump();
}

void TestDriver::Click(Item &item, int button) {
    Rect b = item.Bounds();
    Point centre{b.width / 2, b.height / 2};
    // Press and Release each pump, so the program handles the press before the release is sent;
    // ClickAt hands over the whole click and pumps once.
    Press(item, centre, button);
    Release(item, centre, button);
}

void TestDriver::DoubleClick(Item &item) {
    Rect b = item.Bounds();
    DoubleClickAt(item, {b.width / 2, b.height / 2});
}

void TestDriver::ClickAt(Item &item, Point at, int button) {
    layer_.ClickAt(item.Handle(), ToLayer(at, item.AreaHeight()), button);
    Pump();
}

void TestDriver::DoubleClickAt(Item &item, Point at) {
    layer_.DoubleClickAt(item.Handle(), ToLayer(at, item.AreaHeight()));
    Pump();
}

void TestDriver::ClickAt(Window &window, Point at, int button) {
    layer_.ClickAt(window.Handle(), ToLayer(at, window.ClientHeight()), button);
    Pump();
}

void TestDriver::Press(Item &item, Point at, int button) {
    layer_.PressAt(item.Handle(), ToLayer(at, item.AreaHeight()), button);
    Pump();
}

void TestDriver::MoveTo(Item &item, Point at) {
    layer_.MoveTo(item.Handle(), ToLayer(at, item.AreaHeight()));
    Pump();
}

void TestDriver::Release(Item &item, Point at, int button) {
    layer_.ReleaseAt(item.Handle(), ToLayer(at, item.AreaHeight()), button);
    Pump();
}

bool TestDriver::ChooseMenu(Window &window, std::string_view path, bool keyboard) {
    MenuBar *bar = window.GetMenuBar();
    MenuEntry *entry = bar ? bar->FindPath(path) : nullptr;
    // The layer chooses by id, so an entry without one counts as not chosen.
    if (!entry || !entry->Id())
        return false;
    bool chose = layer_.ChooseMenu(window.Handle(), entry->Id(), keyboard);
    Pump();
    return chose;
}

void TestDriver::AnswerNotice(Answer answer) {
    // Answers other than OK, Yes and No, kNone among them, become Cancel.
    int id = answer == Answer::kOk    ? wsys::kIdOk
             : answer == Answer::kYes ? wsys::kIdYes
             : answer == Answer::kNo  ? wsys::kIdNo
                                      : wsys::kIdCancel;
    layer_.AnswerNext(id);
}

void TestDriver::AnswerDialog(std::string_view buttonTag) {
    struct Row {
        const char *tag;
        int id;
    };
    static const Row rows[] = {{"OK", ConfirmDialog::kOkId},           {"Cancel", ConfirmDialog::kCancelId},
                               {"Apply", ConfirmDialog::kApplyId},     {"Reset", ConfirmDialog::kResetId},
                               {"Defaults", ConfirmDialog::kDefaultsId}, {"Help", ConfirmDialog::kHelpId}};
    // An unknown tag gives the layer no answer.
    for (const Row &r : rows)
        if (buttonTag == r.tag)
            layer_.AnswerNext(r.id);
}

void TestDriver::AdvanceClock(std::uint64_t milliseconds) {
    // The layer takes an int, so longer spans are cut: 3,000,000,000 becomes 2,147,483,647.
    layer_.AdvanceClock(static_cast<int>(std::min<std::uint64_t>(milliseconds, 0x7FFFFFFF)));
    Pump();
}

void TestDriver::SelectTab(Notebook &notebook, int index) {
    // Clicks the tab instead of setting the page, so the notebook changes through its input
    // handling.
    layer_.ClickAt(notebook.Handle(), layer_.TabPoint(notebook.Handle(), index));
    Pump();
}

namespace {

std::string RectText(const Rect &r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

// Writes one line per entry, indented two spaces per depth, with a submenu's entries right after
// it one level deeper. A disabled toggle that is on reads: entry 'wrap' "Wrap" command wrap on
// disabled.
void DumpMenu(std::string &out, const Menu &menu, int depth) {
    std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    for (int i = 0; i < menu.EntryCount(); ++i) {
        const MenuEntry &e = *menu.EntryAt(i);
        if (e.IsSeparator()) {
            out += indent + "separator\n";
            continue;
        }
        out += indent + (e.Submenu() ? "submenu" : "entry") + " '" + e.Tag().Text() + "' \"" + e.Title() + "\"";
        if (e.Command())
            out += " command " + e.Command().Text();
        if (e.IsToggle())
            out += e.IsOn() ? " on" : " off";
        if (!e.IsEnabled())
            out += " disabled";
        out += "\n";
        if (e.Submenu())
            DumpMenu(out, *e.Submenu(), depth + 1);
    }
}

void DumpItems(std::string &out, const ItemHost &host, int depth) {
    std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    for (int i = 0; i < host.ItemCount(); ++i) {
        const Item &item = *host.ItemAt(i);
        out += indent + item.Describe();
        if (!item.IsEnabled())
            out += " disabled";
        if (!item.IsShown())
            out += " hidden";
        out += " rect " + RectText(item.Bounds()) + "\n";
        if (auto *inner = dynamic_cast<const ItemHost *>(&item))
            DumpItems(out, *inner, depth + 1);
        // At depth 1 the notebook is indented 2 spaces, its pages 4 and their items 6. Hidden
        // pages are listed too, marked as such, and so are their items.
        if (auto *notebook = dynamic_cast<const Notebook *>(&item))
            for (int p = 0; p < notebook->PageCount(); ++p) {
                const NotebookPage &page = *notebook->PageAt(p);
                out += indent + "  " + page.Describe() + (page.IsShown() ? "" : " hidden") + " rect " +
                       RectText(page.Bounds()) + "\n";
                DumpItems(out, page, depth + 2);
            }
    }
}

} // namespace

std::string TestDriver::Dump(Window &window) const {
    std::string out = std::string(window.ClassName()) + " '" + window.Tag().Text() + "' \"" + window.Title() +
                      "\" rect " + RectText(window.GetRect()) + " inside " + std::to_string(window.ClientWidth()) +
                      "x" + std::to_string(window.ClientHeight()) + (window.IsOpen() ? " open" : " closed") + "\n";
    if (MenuBar *bar = window.GetMenuBar()) {
        out += "menubar '" + bar->Tag().Text() + "'\n";
        for (int i = 0; i < bar->MenuCount(); ++i) {
            const Menu &m = *bar->MenuAt(i);
            out += "  menu '" + m.Tag().Text() + "' \"" + m.Title() + "\"\n";
            // Depth 2 indents the entries by four spaces, one level below the menu's own two.
            DumpMenu(out, m, 2);
        }
    }
    if (auto *dialog = dynamic_cast<Dialog *>(&window)) {
        out += "items\n";
        DumpItems(out, *dialog, 1);
    }
    return out;
}

} // namespace kitui
