/*
 * Implements the concrete items that a host holds: labels, text fields, buttons, toggles, option
 * menus, containers and notebooks, drawn by controls of the layer or by their own Draw. What is
 * set before the child window exists waits in members such as pending_, value_ and chosen_, and
 * Realized hands it to the control; after that the getters for text, toggle value and menu choice
 * ask the control. User input comes in through KeyDown, HandleMessage, ControlCommand or Notified,
 * brings the item's state up to date and ends in ObserveDialogItem. Containers and notebooks also
 * own further items, and work out their least size from what those need.
 */
#include "platform/kitui/items.h"

#include "platform/kit/exceptions.h"
#include "platform/kitui/layout.h"
#include "platform/kitui/window.h"

#include <cerrno>
#include <cstdlib>

namespace kitui {

namespace {

// The kit's texts break lines with "\n"; the layer's text panes with CRLF.
std::string ToPane(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A "\n" that already follows "\r" gets no second one: "a\nb" and "a\r\nb" both become
        // "a\r\nb".
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

// Drops a "\r" only directly before "\n"; a lone one stays. Text that went in with CRLF therefore
// comes back with "\n".
std::string FromPane(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out += text[i];
    return out;
}

// Keeps a dumped text on one line: a line break is written as a backslash and n, and quotes and
// backslashes get a backslash in front so the closing quote stays recognisable.
std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else
            out += c;
    }
    return out + "\"";
}

} // namespace

// ---- Label, line

Point Label::NeededSize() const {
    Point need = Item::NeededSize();
    // The title is measured in the font of the child window, so before the window exists only the
    // base size counts. A title 60 wide needs 68 when sunken and 62 otherwise.
    if (handle_ && !Title().empty())
        need.x = std::max(need.x, wsys::TextWidth(wsys::GetFont(handle_), Title()) + (sunken_ ? 8 : 2));
    return need;
}

void Label::LoadInit(const kit::ResDict &entry, LoadContext &context) {
    Item::LoadInit(entry, context);
    if (const bool *sunken = entry.FindBoolean("Sunken"))
        sunken_ = *sunken;
}

void Line::Draw(Graphics &g) {
    g.SetColour(DetermineColour(kShadowEdge));
    // The longer side decides the direction, and a square gives a horizontal line. Only the size
    // of the bounds is used, since drawing starts at the item's own corner: 100 by 5 is drawn at y
    // 2, one unit thick.
    Rect b = Bounds();
    if (b.width >= b.height)
        g.FillRect({0, b.height / 2, b.width, 1});
    else
        g.FillRect({b.width / 2, 0, 1, b.height});
}

// ---- Text item

std::uint32_t TextItem::LayerStyle() const {
    // The two kinds of control state editing the opposite way round: the multi-line pane has to be
    // given kStyleEditable, while the single-line field can be edited unless it is given
    // kStyleReadOnly.
    std::uint32_t style = wsys::kStyleTabStop;
    if (multiLine_)
        style |= wsys::kStyleVScroll | wsys::kStyleBorder | (modifiable_ ? wsys::kStyleEditable : 0);
    else
        style |= wsys::kStyleSunken | (modifiable_ ? 0 : wsys::kStyleReadOnly);
    return style;
}

void TextItem::Realized() {
    // handle_ is set by now, so SetText writes to the control. The text is moved out first and
    // pending_ cleared, leaving no second copy that could go stale.
    if (!pending_.empty()) {
        std::string text = std::move(pending_);
        pending_.clear();
        SetText(text);
    }
}

std::string TextItem::GetText() const {
    if (!handle_)
        return pending_;
    return multiLine_ ? FromPane(wsys::TextGet(handle_)) : wsys::GetText(handle_);
}

void TextItem::SetText(std::string_view text) {
    if (!handle_) {
        pending_ = std::string(text);
        return;
    }
    if (multiLine_)
        wsys::TextSet(handle_, ToPane(text));
    else
        wsys::SetText(handle_, text);
}

// Reads the whole text as one number, with blanks allowed around it. Base 0 lets the prefix choose
// the base: "0x1F" gives 31 and "010" gives 8. Empty text, trailing characters as in "12a", and
// values beyond the range of long all throw NumberSyntaxError.
long TextItem::GetInteger() const {
    std::string text = GetText();
    std::size_t start = text.find_first_not_of(" \t");
    std::size_t end = text.find_last_not_of(" \t");
    if (start == std::string::npos)
        throw kit::NumberSyntaxError("'" + text + "' is not a number");
    std::string number = text.substr(start, end - start + 1);
    // strtol sets errno on overflow but does not reset it on success, so an older ERANGE would
    // make a good number fail.
    errno = 0;
    char *stop = nullptr;
    long value = std::strtol(number.c_str(), &stop, 0);
    if (*stop != '\0' || errno == ERANGE)
        throw kit::NumberSyntaxError("'" + text + "' is not a number");
    return value;
}

// Replaces the selection, or inserts at the caret when nothing is selected. Without a window there
// is no selection, and the text goes to the end of pending_.
void TextItem::InsertAtSelection(std::string_view text) {
    if (!handle_) {
        pending_ += text;
        return;
    }
    if (multiLine_) {
        int start = 0, end = 0;
        wsys::TextGetSelection(handle_, &start, &end);
        wsys::TextReplace(handle_, start, end, ToPane(text));
        return;
    }
    int start = 0, end = 0;
    wsys::EditGetSelection(handle_, &start, &end);
    std::string now = wsys::GetText(handle_);
    // The ends are put in order and held to the text's length, so that replace gets a valid range.
    // With "abcdef", selection 2 to 4 and "X" inserted, the text becomes "abXef" and the caret
    // goes to 3, just after the insertion.
    auto from = static_cast<std::size_t>(std::min(start, end));
    auto to = static_cast<std::size_t>(std::max(start, end));
    from = std::min(from, now.size());
    to = std::min(to, now.size());
    now.replace(from, to - from, text);
    wsys::SetText(handle_, now);
    int caret = static_cast<int>(from + text.size());
    wsys::EditSetSelection(handle_, caret, caret);
}

void TextItem::SelectAll() {
    if (!handle_)
        return;
    if (multiLine_)
        wsys::TextSetSelection(handle_, 0, -256);
    else
        wsys::EditSetSelection(handle_, 0, -1);
}

void TextItem::SetModifiable(bool modifiable) {
    modifiable_ = modifiable;
    if (handle_ && !multiLine_) {
        // The layer reads the style at each key; a read-only edit is made anew only by its style.
        (void)0;
    }
}

bool TextItem::Press(const PointerEvent &event) {
    // An empty selection or a read-only item changes nothing, and the observer is not called
    // either.
    if (event.binding == kit::Name("Drag") && modifiable_ && !event.text.empty()) {
        InsertAtSelection(event.text);
        ObserveDialogItem();
    }
    return false;
}

wsys::Word TextItem::HandleMessage(wsys::MessageType type, wsys::Word w, wsys::Word l) {
    // The middle button pastes the primary selection: the kit's press bound to "Drag", which the
    // layer's own insertion does not also see.
    if (type == wsys::kMsgMiddleDown) {
        PointerEvent e = MakePointer(l, 2);
        e.modifiers = static_cast<int>(w);
        e.text = wsys::GetPrimaryText();
        Press(e);
        return 0;
    }
    // The release is taken as well, because its press was not passed on to Item::HandleMessage.
    if (type == wsys::kMsgMiddleUp)
        return 0;
    return Item::HandleMessage(type, w, l);
}

void TextItem::LoadInit(const kit::ResDict &entry, LoadContext &context) {
    // Read before the text is set: SetText chooses by multiLine_ between the pane's CRLF form and
    // plain text, and LayerStyle depends on both members. "Lines" of 1 gives a single-line field,
    // 2 or more a pane.
    if (const int32_t *lines = entry.FindInteger("Lines"))
        multiLine_ = *lines > 1;
    if (const bool *modifiable = entry.FindBoolean("Modifiable"))
        modifiable_ = *modifiable;
    Item::LoadInit(entry, context);
    if (const std::string *text = entry.FindString("Text"))
        SetText(*text);
}

std::string TextItem::Describe() const {
    return std::string(ClassName()) + " '" + Tag().Text() + "' text " + Quoted(GetText());
}

void TextView::Append(std::string_view text) {
    // Text added before the window exists is kept with its line breaks as they are; Realized
    // converts the whole of it through SetText.
    if (!handle_) {
        pending_ += text;
        return;
    }
    wsys::TextReplace(handle_, -256, -256, ToPane(text));
}

void TextView::ScrollToEnd() {
    if (!handle_)
        return;
    // The caret has to be moved first, since the scroll follows the caret.
    wsys::TextSetSelection(handle_, -256, -256);
    wsys::TextScrollCaretIntoView(handle_);
}

// ---- Button

void Button::SetImage(std::optional<Image> image) {
    image_ = std::move(image);
    ShowImage();
}

void Button::ShowImage() {
    if (!handle_ || !image_)
        return;
    // The picture depends on whether the button can be used and on the background colour, so it
    // has to be made again whenever the usable state changes. The result is kept in a member
    // because the control is given its address.
    const Image &source = IsUsable() ? *image_ : image_->Masked();
    shown_ = source.ToLayer(DetermineColour(kBackground));
    wsys::ButtonSetImage(handle_, &shown_);
    wsys::Invalidate(handle_);
}

void Button::Realized() {
    ShowImage();
    // A command state that changed before the window existed found no control to disable, so it is
    // applied here.
    if (!commandEnabled_)
        wsys::EnableWindow(handle_, false);
}

// The one path for a click and for Enter. A button that cannot be used does nothing; one without a
// command, or outside a window, only calls its observer.
void Button::Press() {
    if (!IsUsable())
        return;
    // The observer runs before the command is issued, so what it changes is in place for the
    // command. It must leave the button alive, as its members are read afterwards.
    ObserveDialogItem();
    Window *window = DetermineWindow();
    if (!window || !Command())
        return;
    Attributes attributes;
    attributes.object = this;
    window->IssueCommand(Command(), attributes);
}

bool Button::KeyDown(const KeyEvent &event) {
    // Enter with Shift still presses; with Alt or Control the key is left to others. Enter counts
    // as taken even when Press does nothing because the button is disabled.
    if (event.key != wsys::kKeyEnter || (event.modifiers & (wsys::kModAlt | wsys::kModControl)))
        return false;
    Press();
    return true;
}

void Button::ControlCommand(int code) {
    if (code == wsys::kNotifyClicked)
        Press();
}

void Button::CommandStateChanged(bool enabled) {
    // Both the item's own state and the command's must allow use: an enabled command does not wake
    // a button that was disabled by SetEnabled.
    if (handle_)
        wsys::EnableWindow(handle_, enabled_ && enabled);
    ShowImage();
    if (onStateChange)
        onStateChange(*this, enabled);
}

void Button::LoadInit(const kit::ResDict &entry, LoadContext &context) {
    Item::LoadInit(entry, context);
    if (const std::string *command = entry.FindString("Command"))
        command_ = kit::Name(*command);
    if (const bool *isDefault = entry.FindBoolean("Default"))
        default_ = *isDefault;
    if (const std::string *image = entry.FindString("Image"))
        SetImage(context.FindImage(*image));
}

std::string Button::Describe() const {
    std::string s = Item::Describe();
    if (image_)
        s += " image " + image_->Name();
    if (!commandEnabled_)
        s += " command-disabled";
    return s;
}

// ---- Toggle

int Toggle::GetValue() const { return handle_ ? (wsys::ButtonGetCheck(handle_) ? 1 : 0) : value_; }

void Toggle::SetValue(int value) {
    // Any value other than zero counts as on, so -3 is stored as 1.
    value_ = value ? 1 : 0;
    if (handle_)
        wsys::ButtonSetCheck(handle_, value_ != 0);
}

void Toggle::Realized() { wsys::ButtonSetCheck(handle_, value_ != 0); }

// The parent decides the look: the same class is a radio button directly in an ExclusiveGroup and
// a check box elsewhere. The host must therefore be known when the window is made.
wsys::WindowClass Toggle::LayerClass() const {
    return dynamic_cast<const ExclusiveGroup *>(ParentObject()) ? wsys::WindowClass::kRadioButton
                                                                 : wsys::WindowClass::kCheckBox;
}

void Toggle::ControlCommand(int code) {
    if (code != wsys::kNotifyClicked)
        return;
    value_ = GetValue();
    // The group switches its other toggles off and calls its own observer before this toggle's
    // observer runs, so both see a single choice. Select also sets this toggle on again, so
    // clicking the chosen one cannot clear it.
    if (auto *group = dynamic_cast<ExclusiveGroup *>(ParentObject()))
        group->ToggleUsed(*this);
    ObserveDialogItem();
}

void Toggle::LoadInit(const kit::ResDict &entry, LoadContext &context) {
    Item::LoadInit(entry, context);
    if (const int32_t *value = entry.FindInteger("Value"))
        SetValue(*value);
}

// Moves the choice with the arrow keys, but only inside an ExclusiveGroup and without Alt or
// Control; other keys are left alone.
bool Toggle::KeyDown(const KeyEvent &event) {
    auto *group = dynamic_cast<ExclusiveGroup *>(ParentObject());
    const bool back = event.key == wsys::kKeyUp || event.key == wsys::kKeyLeft;
    if (!group || (event.modifiers & (wsys::kModAlt | wsys::kModControl)) ||
        !(back || event.key == wsys::kKeyDown || event.key == wsys::kKeyRight))
        return false;
    std::vector<Toggle *> choices;
    // This toggle is listed even if Tab would not stop at it, so that its position is found below.
    // Others that cannot take the focus are passed over.
    for (int i = 0; i < group->ItemCount(); ++i)
        if (auto *t = dynamic_cast<Toggle *>(group->ItemAt(i)); t && (t == this || t->TakesFocus()))
            choices.push_back(t);
    const auto at = std::find(choices.begin(), choices.end(), this) - choices.begin();
    const auto n = static_cast<std::ptrdiff_t>(choices.size());
    // With nowhere to go the arrow still counts as taken.
    if (n < 2)
        return true;
    // Wraps at both ends. Of three choices, back from 0 gives (0 + 2) % 3 = 2 and forward from 2
    // gives (2 + 1) % 3 = 0. Adding n - 1 instead of subtracting 1 keeps the sum from going
    // negative.
    Toggle *next = choices[static_cast<std::size_t>((at + (back ? n - 1 : 1)) % n)];
    next->SetFocus();
    // Chosen as Space chooses it: the layer's click, reported as a click is.
    wsys::SendMessage(next->Handle(), wsys::kMsgKeyDown, wsys::kKeySpace, 0);
    return true;
}

std::string Toggle::Describe() const { return Item::Describe() + " value " + std::to_string(GetValue()); }

// ---- Option menu

void OptionMenu::SetEntries(std::vector<std::string> entries) {
    entries_ = std::move(entries);
    // The choice is kept by index, not by text: with index 2 chosen, a new list of two entries
    // leaves nothing chosen (-1), while a longer list keeps index 2 whatever it now says.
    if (chosen_ >= static_cast<int>(entries_.size()))
        chosen_ = -1;
    if (handle_)
        Realized();
}

int OptionMenu::GetChosen() const { return handle_ ? wsys::ComboCurrent(handle_) : chosen_; }

void OptionMenu::SetChosen(int index) {
    // An index outside the entries clears the choice instead of failing.
    chosen_ = index >= 0 && index < static_cast<int>(entries_.size()) ? index : -1;
    if (handle_)
        wsys::ComboSetCurrent(handle_, chosen_);
}

// Also called by SetEntries to refill a live control, hence the clearing first. The choice is set
// last, when the entry it points to is in the list.
void OptionMenu::Realized() {
    wsys::ListClear(handle_);
    for (auto &e : entries_)
        wsys::ListAddItem(handle_, e);
    wsys::ComboSetCurrent(handle_, chosen_);
}

void OptionMenu::ControlCommand(int code) {
    if (code != wsys::kNotifySelectionChanged)
        return;
    chosen_ = GetChosen();
    ObserveDialogItem();
}

void OptionMenu::LoadInit(const kit::ResDict &entry, LoadContext &context) {
    Item::LoadInit(entry, context);
    // The entries must come before "Chosen": SetChosen checks the index against them, and with an
    // empty list any index would turn into -1.
    if (const auto *entries = entry.FindStrings("Entries"))
        SetEntries(*entries);
    if (const int32_t *chosen = entry.FindInteger("Chosen"))
        SetChosen(*chosen);
}

std::string OptionMenu::Describe() const {
    int chosen = GetChosen();
    std::string s = Item::Describe() + " chosen " + std::to_string(chosen);
    if (chosen >= 0 && chosen < static_cast<int>(entries_.size()))
        s += " " + Quoted(entries_[static_cast<std::size_t>(chosen)]);
    return s;
}

// ---- Containers

Container::~Container() {
    // The items go while the container is still whole; left to the ItemHost destructor, they would
    // go when the container's overrides of the host functions can no longer be reached. focus_
    // points into items_, so it is cleared first.
    focus_ = nullptr;
    items_.clear();
}

void Container::LoadInit(const kit::ResDict &entry, LoadContext &context) {
    Item::LoadInit(entry, context);
    context.Enter(Tag().Text());
    LoadItemList(entry, context);
    context.Leave();
}

void Container::Realized() {}

// Takes the larger need on each axis separately: an own need of 8 by 8 and a layout of 120 by 5
// give 120 by 8.
Point Container::NeededSize() const {
    const Point own = Item::NeededSize(), layout = LeastSize();
    return {std::max(own.x, layout.x), std::max(own.y, layout.y)};
}

// Looks at direct items only and answers the first toggle that is on, or none.
Item *ExclusiveGroup::GetSelection() const {
    for (int i = 0; i < ItemCount(); ++i)
        if (auto *t = dynamic_cast<Toggle *>(ItemAt(i)); t && t->GetValue())
            return t;
    return nullptr;
}

// Passing null, or an item that is not a toggle of this group, switches every toggle off. SetValue
// calls no observer, so a choice made in code stays silent.
void ExclusiveGroup::Select(Item *toggle) {
    for (int i = 0; i < ItemCount(); ++i)
        if (auto *t = dynamic_cast<Toggle *>(ItemAt(i)))
            t->SetValue(t == toggle ? 1 : 0);
}

void ExclusiveGroup::ToggleUsed(Item &toggle) {
    Select(&toggle);
    ObserveDialogItem();
}

void ExclusiveGroup::Draw(Graphics &g) {
    Rect b = Bounds();
    g.SetColour(DetermineColour(kShadowEdge));
    g.StrokeRect({0, 0, b.width, b.height});
}

// ---- Notebook

class Notebook::PageHost : public ItemHost {
  public:
    // Stands between the notebook and its pages and passes each question on to the notebook, so
    // the pages are placed in the notebook's window. The size it gives is that of the whole
    // notebook, tabs included; the pages are placed by PageArea instead. It holds a reference, so
    // it must not outlive the notebook.
    explicit PageHost(Notebook &notebook) : notebook_(notebook) {}
    wsys::Handle HostHandle() const override { return notebook_.Handle(); }
    int HostWidth() const override { return notebook_.Bounds().width; }
    int HostHeight() const override { return notebook_.Bounds().height; }
    Object *HostObject() override { return &notebook_; }
    Dialog *HostDialog() override { return notebook_.DetermineDialog(); }

  private:
    Notebook &notebook_;
};

Notebook::Notebook() = default;

Notebook::~Notebook() {
    // pages_ holds plain pointers to pages the host owns, so it is emptied first. The host goes
    // while the notebook it calls back into is still whole.
    pages_.clear();
    host_.reset();
}

void Notebook::Realized() {
    // AppendPage may have made the host already; replacing it would destroy the pages in it.
    if (!host_)
        host_ = std::make_unique<PageHost>(*this);
}

// Takes the page over into the host and answers a plain pointer, valid until the page is removed.
// The first page becomes current without calling onSelect or the observer.
NotebookPage *Notebook::AppendPage(std::unique_ptr<NotebookPage> page) {
    if (!host_)
        host_ = std::make_unique<PageHost>(*this);
    // The tab takes the title the page has at this moment, so the title must be set before the
    // page is appended.
    if (handle_)
        wsys::TabInsert(handle_, -1, page->Title());
    page->SetBounds(PageArea());
    // Hidden before it enters the host, so a later page does not show over the current one.
    if (current_ >= 0)
        page->Hide();
    auto *raw = static_cast<NotebookPage *>(host_->AppendItem(std::move(page)));
    pages_.push_back(raw);
    if (current_ < 0) {
        current_ = 0;
        if (handle_)
            wsys::TabSetCurrent(handle_, 0);
    }
    return raw;
}

NotebookPage *Notebook::PageAt(int index) const {
    if (index < 0 || index >= PageCount())
        return nullptr;
    return pages_[static_cast<std::size_t>(index)];
}

NotebookPage *Notebook::FindPage(kit::Name tag) const {
    for (auto *p : pages_)
        if (p->Tag() == tag)
            return p;
    return nullptr;
}

int Notebook::PageIndex(const NotebookPage *page) const {
    for (std::size_t i = 0; i < pages_.size(); ++i)
        if (pages_[i] == page)
            return static_cast<int>(i);
    return -1;
}

// Keeps pages_, the tabs and current_ in step and hands the page to the caller; an index out of
// range gives null. With page 2 current, removing page 0 makes current_ 1. Removing page 2 itself,
// the last of three, selects min(2, 1) = 1.
std::unique_ptr<NotebookPage> Notebook::RemovePage(int index) {
    if (index < 0 || index >= PageCount())
        return nullptr;
    NotebookPage *page = pages_[index];
    pages_.erase(pages_.begin() + index);
    if (handle_)
        wsys::TabDelete(handle_, index);
    std::unique_ptr<Item> taken = host_->RemoveItem(page);
    if (pages_.empty()) {
        current_ = -1;
    } else if (index < current_) {
        --current_;
    } else if (index == current_) {
        // The next page can have the index just removed, and SelectPage returns at once when the
        // index equals current_. With -1 it goes through, and does not take the page that moved up
        // for the one to hide.
        current_ = -1;
        SelectPage(std::min(index, PageCount() - 1));
    }
    return std::unique_ptr<NotebookPage>(static_cast<NotebookPage *>(taken.release()));
}

void Notebook::SelectPage(int index) {
    if (index < 0 || index >= PageCount() || index == current_)
        return;
    // Keys left in a control of the page that goes would type into what no one sees: they go to the
    // tabs, from where Tab enters the page shown.
    bool keysOnPage = false;
    if (NotebookPage *old = CurrentPage()) {
        // Climbs from the focused window through its parents, so a control nested deep in the page
        // counts too. This is done before the page is hidden.
        for (wsys::Handle h = wsys::GetFocus(); h && old->Handle() && !keysOnPage; h = wsys::GetParent(h))
            keysOnPage = h == old->Handle();
        old->Hide();
    }
    // Set before the tab control is told: should the control report this change, Notified finds
    // the index already current and calls no observer.
    current_ = index;
    CurrentPage()->Show();
    if (handle_ && wsys::TabCurrent(handle_) != index)
        wsys::TabSetCurrent(handle_, index);
    if (keysOnPage)
        SetFocus();
}

wsys::Word Notebook::Notified(const wsys::NotifyData &data) {
    if (data.code == wsys::kNotifyTabChanged) {
        int index = static_cast<int>(data.item);
        // Only a tab that differs from the current page counts as use; SelectPage alone calls
        // neither onSelect nor the observer.
        if (index != current_) {
            SelectPage(index);
            if (onSelect)
                onSelect(*this, index);
            ObserveDialogItem();
        }
    }
    return 0;
}

std::vector<std::string> Notebook::PageTitles() const {
    std::vector<std::string> titles;
    for (auto *p : pages_)
        titles.push_back(p->Title());
    return titles;
}

Rect Notebook::PageArea() const {
    // Without a window the tab strip is taken off the height. The origin is at the lower left, so
    // the area starts at 0 and the strip lies above it; a notebook lower than the strip gets a
    // height of 0.
    if (!handle_)
        return {0, 0, Bounds().width, std::max(0, Bounds().height - kTabHeight)};
    return FromLayer(wsys::TabPageRect(handle_), Bounds().height);
}

Point Notebook::NeededSize() const {
    Point need = Item::NeededSize();
    const Rect area = PageArea();
    // The tabs and the frame round the page take what the notebook has beyond its page area.
    const int aroundX = Bounds().width - area.width, aroundY = Bounds().height - area.height;
    for (auto *p : pages_) {
        const Point page = p->LeastSize();
        need.x = std::max(need.x, page.x + aroundX);
        need.y = std::max(need.y, page.y + aroundY);
    }
    return need;
}

void Notebook::BoundsChanged() {
    // Hidden pages are moved along with the current one, which is why SelectPage only has to show
    // a page and not place it.
    for (auto *p : pages_)
        p->SetBounds(PageArea());
}

void Notebook::LoadInit(const kit::ResDict &entry, LoadContext &context) {
    Item::LoadInit(entry, context);
    context.Enter(Tag().Text());
    const kit::ResDict *list = entry.FindDict("ItemList");
    const auto *objects = list ? list->FindDicts("Objects") : nullptr;
    if (objects)
        for (const kit::ResDict &pageEntry : *objects) {
            const std::string *tag = pageEntry.FindString("Tag");
            // Fail is relied on not to return: tag and page are used below without another check.
            if (!tag)
                context.Fail(Tag().Text(), "a page has no \"Tag\"");
            std::unique_ptr<Item> made = context.MakeItem(pageEntry, "page");
            auto *page = dynamic_cast<NotebookPage *>(made.get());
            if (!page)
                context.Fail(*tag, "a notebook's page must be of the class \"page\"");
            // The item is let go only after the class check, so that until then made still owns
            // and frees it. From here to AppendPage the plain pointer is the only hold on it.
            made.release();
            // The tab shows the page's title from the start.
            if (const std::string *title = pageEntry.FindString("Title"))
                page->SetTitle(*title);
            NotebookPage *added = AppendPage(std::unique_ptr<NotebookPage>(page));
            added->LoadInit(pageEntry, context);
            // The page's own entries may include a "Rect", which would move it off the page area,
            // so it is placed once more after loading.
            added->SetBounds(PageArea());
        }
    context.Leave();
}

std::string Notebook::Describe() const {
    std::string s = Item::Describe() + " page " + std::to_string(current_);
    return s;
}

} // namespace kitui
