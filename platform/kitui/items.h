// The kit's items: label, line, box, text item, text view, button, toggle, option menu, exclusive
// group, container, notebook and notebook page. Their layout class names are in ClassName().
#pragma once

#include "platform/kitui/commands.h"
#include "platform/kitui/item.h"

#include <optional>

namespace kitui {

// A title.
class Label : public Item {
  public:
    const char *ClassName() const override { return "label"; }
    wsys::WindowClass LayerClass() const override { return wsys::WindowClass::kStatic; }
    std::uint32_t LayerStyle() const override { return sunken_ ? wsys::kStyleSunken : 0; }
    void SetSunken(bool sunken) { sunken_ = sunken; }
    void LoadInit(const kit::ResDict &entry, LoadContext &context) override;
    // As wide as its title in its font (with the frame of a sunken label).
    Point NeededSize() const override;

  private:
    bool sunken_ = false;
};

// A separator line across the item's longer side.
class Line : public Item {
  public:
    const char *ClassName() const override { return "line"; }
    void Draw(Graphics &graphics) override;
};

// A frame with a title.
class Box : public Item {
  public:
    const char *ClassName() const override { return "box"; }
    wsys::WindowClass LayerClass() const override { return wsys::WindowClass::kGroupBox; }
};

// Text in one line or several, modifiable or not. The text is bytes, as the layer keeps it.
class TextItem : public Item {
  public:
    const char *ClassName() const override { return "text"; }
    std::string GetText() const;
    void SetText(std::string_view text);
    // The text as an integer; the kit's NumberSyntaxError when it is not one.
    long GetInteger() const;
    // Replaces the selection with the text.
    void InsertAtSelection(std::string_view text);
    void SelectAll();
    bool IsMultiLine() const { return multiLine_; }
    void SetMultiLine(bool multiLine) { multiLine_ = multiLine; }
    bool IsModifiable() const { return modifiable_; }
    void SetModifiable(bool modifiable);

    // A press that reaches the text's own handling: the middle button's paste arrives as the press
    // bound to "Drag" with the pasted text, and is inserted at the selection unless the hook takes it
    // (true).
    virtual bool Press(const PointerEvent &event);

    wsys::WindowClass LayerClass() const override {
        return multiLine_ ? wsys::WindowClass::kTextPane : wsys::WindowClass::kEdit;
    }
    std::uint32_t LayerStyle() const override;
    void Realized() override;
    bool TakesEnter() const override { return multiLine_ && modifiable_; }
    void LoadInit(const kit::ResDict &entry, LoadContext &context) override;
    std::string Describe() const override;
    wsys::Word HandleMessage(wsys::MessageType type, wsys::Word w, wsys::Word l) override;

  protected:
    bool multiLine_ = false, modifiable_ = true;
    std::string pending_; // the text set before the window exists
};

// Several lines of read-only text that can scroll its end into view (the output pane's base).
class TextView : public TextItem {
  public:
    TextView() {
        multiLine_ = true;
        modifiable_ = false;
    }
    const char *ClassName() const override { return "textview"; }
    void Append(std::string_view text);
    void ScrollToEnd();
    // Tab stops at it as a click does, so that its text is scrolled and copied by keys too. It scrolls
    // sideways to its longest line as well.
    std::uint32_t LayerStyle() const override {
        return wsys::kStyleVScroll | wsys::kStyleHScroll | wsys::kStyleBorder | wsys::kStyleTabStop;
    }
};

// A push button with a title or an image; pressing it issues its command (its tag unless set). Its
// enabled state follows the command's state. Holding the keys, it is pressed by Space and by Enter: the
// default button of its dialog is the one Enter presses only while no other button has the keys.
class Button : public Item, public CommandClient {
  public:
    const char *ClassName() const override { return "button"; }
    kit::Name Command() const { return command_ ? command_ : Tag(); }
    void SetCommand(kit::Name command) { command_ = command; }
    void SetImage(std::optional<Image> image);
    const std::optional<Image> &GetImage() const { return image_; }
    void SetDefault(bool isDefault) { default_ = isDefault; }
    // Presses the button as a click does.
    virtual void Press();
    // The item's own enabled state and the command's together.
    bool IsUsable() const { return enabled_ && commandEnabled_; }
    bool TakesFocus() const override { return Item::TakesFocus() && IsUsable(); }
    bool TakesEnter() const override { return true; }
    bool KeyDown(const KeyEvent &event) override;

    kit::Name CommandName() const override { return Command(); }
    void CommandStateChanged(bool enabled) override;
    std::function<void(Button &, bool)> onStateChange;

    wsys::WindowClass LayerClass() const override { return wsys::WindowClass::kPushButton; }
    std::uint32_t LayerStyle() const override {
        return wsys::kStyleTabStop | (default_ ? wsys::kStyleDefaultButton : 0);
    }
    void Realized() override;
    void ControlCommand(int code) override;
    void LoadInit(const kit::ResDict &entry, LoadContext &context) override;
    std::string Describe() const override;

  private:
    void ShowImage();
    kit::Name command_;
    std::optional<Image> image_;
    wsys::Image shown_; // what the layer draws (the image, or its masked form while disabled)
    bool default_ = false;
};

// A check box with the value 0 or 1.
class Toggle : public Item {
  public:
    const char *ClassName() const override { return "toggle"; }
    int GetValue() const;
    void SetValue(int value);
    // In an exclusive group the toggle is one choice of several: a radio button. Tab stops at the
    // group's chosen toggle only (the first when none is), and the arrow keys choose the next or the
    // previous one, as a click does.
    wsys::WindowClass LayerClass() const override;
    std::uint32_t LayerStyle() const override { return wsys::kStyleTabStop; }
    bool KeyDown(const KeyEvent &event) override;
    void Realized() override;
    void ControlCommand(int code) override;
    void LoadInit(const kit::ResDict &entry, LoadContext &context) override;
    std::string Describe() const override;

  private:
    int value_ = 0;
};

// A choice among entries; the chosen entry's index (-1 when none).
class OptionMenu : public Item {
  public:
    const char *ClassName() const override { return "optionmenu"; }
    void SetEntries(std::vector<std::string> entries);
    const std::vector<std::string> &Entries() const { return entries_; }
    int GetChosen() const;
    void SetChosen(int index);
    wsys::WindowClass LayerClass() const override { return wsys::WindowClass::kComboBox; }
    std::uint32_t LayerStyle() const override { return wsys::kStyleDropDownList | wsys::kStyleTabStop; }
    void Realized() override;
    void ControlCommand(int code) override;
    void LoadInit(const kit::ResDict &entry, LoadContext &context) override;
    std::string Describe() const override;

  private:
    std::vector<std::string> entries_;
    int chosen_ = -1;
};

// Items of their own, placed by their own spring solution.
class Container : public Item, public ItemHost {
  public:
    // The items go while the container is still whole (their destructors may ask for their host).
    ~Container() override;
    const char *ClassName() const override { return "container"; }
    void LoadInit(const kit::ResDict &entry, LoadContext &context) override;
    void Realized() override;
    Point NeededSize() const override;

    wsys::Handle HostHandle() const override { return handle_; }
    int HostWidth() const override { return bounds_.width; }
    int HostHeight() const override { return bounds_.height; }
    Object *HostObject() override { return this; }
    Dialog *HostDialog() override { return DetermineDialog(); }

  protected:
    void BoundsChanged() override { ApplySolution(); }
};

// A container whose toggles are on one at a time.
class ExclusiveGroup : public Container {
  public:
    const char *ClassName() const override { return "group"; }
    // The toggle on (none when none is).
    Item *GetSelection() const;
    void Select(Item *toggle);
    // A toggle of the group was used.
    void ToggleUsed(Item &toggle);
    void Draw(Graphics &graphics) override;
};

// One page of a notebook: a container with a tab title.
class NotebookPage : public Container {
  public:
    const char *ClassName() const override { return "page"; }
};

// Pages of items, one shown at a time, chosen by their tabs (the layer's tab control).
class Notebook : public Item {
  public:
    static constexpr int kTabHeight = 22;
    const char *ClassName() const override { return "notebook"; }
    Notebook();
    ~Notebook() override;

    // Appends a page (loaded from a layout when given one).
    NotebookPage *AppendPage(std::unique_ptr<NotebookPage> page);
    // Takes the page out with its tab (none for an index out of range); the page after it, else the
    // one before, becomes current when it was.
    std::unique_ptr<NotebookPage> RemovePage(int index);
    int PageCount() const { return static_cast<int>(pages_.size()); }
    NotebookPage *PageAt(int index) const;
    NotebookPage *FindPage(kit::Name tag) const;
    int PageIndex(const NotebookPage *page) const;
    NotebookPage *CurrentPage() const { return PageAt(current_); }
    int CurrentIndex() const { return current_; }
    void SelectPage(int index);
    void SelectPage(NotebookPage *page) { SelectPage(PageIndex(page)); }
    std::vector<std::string> PageTitles() const;
    // Called when the user chose another page.
    std::function<void(Notebook &, int)> onSelect;

    wsys::WindowClass LayerClass() const override { return wsys::WindowClass::kTabControl; }
    std::uint32_t LayerStyle() const override { return wsys::kStyleTabStop; }
    wsys::Word Notified(const wsys::NotifyData &data) override;
    void LoadInit(const kit::ResDict &entry, LoadContext &context) override;
    std::string Describe() const override;
    void Realized() override;
    // The least size that gives every page the least size its layout holds, with the tabs.
    Point NeededSize() const override;

  protected:
    void BoundsChanged() override;

  private:
    Rect PageArea() const;
    // The pages' host: the notebook's own window.
    class PageHost;
    std::unique_ptr<PageHost> host_;
    std::vector<NotebookPage *> pages_;
    int current_ = -1;
};

} // namespace kitui
