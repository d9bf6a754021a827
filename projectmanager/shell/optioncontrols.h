// The items of the option windows: the kit's toggle, text, option menu, list and button, each noticing
// when the user changes it and telling its window, so that the window keeps the edit pending and marks
// the element. The combo view draws a tick box before every row; the browse buttons open the
// application's file chooser and put the chosen path into their text item. The option descriptions
// read and write the items through the model's optionControlItem; the items know no option values.
#pragma once

#include "platform/kitui/events.h"
#include "platform/kitui/items.h"
#include "platform/kitui/listview.h"
#include "projectmanager/model/option.h"

#include <optional>

namespace pwb {

class pwbfilechsr;

// Element tags in the order of their texts, so that the change events of Apply come in a fixed order.
struct tagOrder {
    bool operator()(kit::Name a, kit::Name b) const { return a.Text() < b.Text(); }
};

// A window whose option items report the user's changes (the option windows, the filename extensions
// window).
class optionEditingWindow {
  public:
    virtual ~optionEditingWindow() = default;
    virtual void MarkModified() = 0;
    // The option item with the tag (none when the window has none).
    virtual optionControlItem *FindOptionItem(kit::Name tag) const {
        (void)tag;
        return nullptr;
    }
};

// Marks the window of the item modified (nobody is told when it is no option editing window).
void MarkItemWindowModified(const kitui::Item &item);

// What every option item answers alike: its tag, and the items of its window.
template <class Base> class optionItemBase : public Base, public optionControlItem {
  public:
    kit::Name ItemTag() const override { return this->Tag(); }
    optionControlItem *FindWindowItem(kit::Name tag) const override;
};

class optionToggle : public optionItemBase<kitui::Toggle> {
  public:
    const char *ClassName() const override { return "optionToggle"; }
    static optionToggle *AttachTo(kitui::Dialog &place, kit::Name tag);

    bool IsControl() const override { return true; }
    bool IsToggle() const override { return true; }
    int GetControlValue() const override { return GetValue(); }
    void SetControlValue(int value) override;

    void ButtonDown(const kitui::PointerEvent &event) override;
    void ControlCommand(int code) override;

  private:
    int savedValue_ = 0;
};

class optionText : public optionItemBase<kitui::TextItem> {
  public:
    const char *ClassName() const override { return "optionText"; }
    static optionText *AttachTo(kitui::Dialog &place, kit::Name tag);

    bool IsTextItem() const override { return true; }
    std::string GetText() const override { return TextItem::GetText(); }
    void SetText(std::string_view text) override { TextItem::SetText(text); }

    // Every key the item handles counts as a change.
    bool KeyDown(const kitui::KeyEvent &event) override;
    // A paste by the middle button ("Drag") is checked 0.9 s later: the window is marked when the text
    // then differs from the text before the press.
    bool Press(const kitui::PointerEvent &event) override;
};

// The delayed check of a paste into an option text.
class optionTextCheckEvent : public kitui::Event {
  public:
    static constexpr double kDelay = 0.9;
    optionTextCheckEvent(optionText &item, std::string text);
    ~optionTextCheckEvent() override;
    void Handle() override;

  private:
    // The item goes with its window; the check is dropped when the item is gone by then.
    kitui::Item *item_;
    kitui::Dialog *dialog_;
    std::string text_;
};

class optionMenu : public optionItemBase<kitui::OptionMenu> {
  public:
    const char *ClassName() const override { return "optionMenu"; }
    static optionMenu *AttachTo(kitui::Dialog &place, kit::Name tag);

    bool IsControl() const override { return true; }
    int GetControlValue() const override { return GetChosen(); }
    void SetControlValue(int value) override;

    void ButtonDown(const kitui::PointerEvent &event) override;
    void ObserveDialogItem() override;

  private:
    int savedValue_ = -1;
};

// A list whose rows carry tick boxes: the check flags (one per row, none until an option description
// sets them). A press in a row's box flips its tick; elsewhere in the row it only selects.
class optionComboView : public optionItemBase<kitui::ListView> {
  public:
    const char *ClassName() const override { return "optionComboView"; }
    static optionComboView *AttachTo(kitui::Dialog &place, kit::Name tag);
    static optionComboView *CastDown(kitui::Object *object) { return dynamic_cast<optionComboView *>(object); }

    void SetCheckImage(const kitui::Image *image);
    bool HasCheckImage() const { return checkImage_.has_value(); }
    const std::optional<Selection> &CheckFlags() const { return flags_; }

    bool IsComboView() const override { return true; }
    std::optional<Selection> GetCheckFlags() const override { return flags_; }
    void SetValueTable(std::optional<Selection> flags) override;

    // The rows: "Entries" of the layout, one column.
    void LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) override;
    void DrawCellContents(kitui::Graphics &graphics, kitui::Cell cell, bool selected, const kitui::Rect &r) override;
    // A press in a row's box flips its tick; so does Space on the row the keys are on.
    void ButtonDown(const kitui::PointerEvent &event) override;
    bool KeyDown(const kitui::KeyEvent &event) override;
    std::string Describe() const override;
    // The box of a row: the cell inset by 2, as wide as high.
    kitui::Rect TickArea(int row) const;

  private:
    void FlipTick(int row);
    std::optional<kitui::Image> checkImage_;
    std::optional<Selection> flags_;
};

// A button that fills a text item from the application's file chooser.
class optionBrowser : public kitui::Button {
  public:
    const char *ClassName() const override { return "optionBrowser"; }
    void SetTarget(kitui::TextItem *text, const option *description) { textItem_ = text, description_ = description; }
    kitui::TextItem *TextItem() const { return textItem_; }
    void Press() override;
    virtual void OpenChooser(pwbfilechsr &chooser) { (void)chooser; }

  protected:
    // Opens the chooser titled "Browse"; the hook puts the path into the text.
    void OpenWithHook(pwbfilechsr &chooser, bool append);
    kitui::TextItem *textItem_ = nullptr;
    const option *description_ = nullptr;
};

class optionAppendBrowser : public optionBrowser {
  public:
    const char *ClassName() const override { return "optionAppendBrowser"; }
    static optionAppendBrowser *AttachTo(kitui::Dialog &place, kit::Name tag);
    void OpenChooser(pwbfilechsr &chooser) override { OpenWithHook(chooser, true); }
};

class optionSubstituteBrowser : public optionBrowser {
  public:
    const char *ClassName() const override { return "optionSubstituteBrowser"; }
    static optionSubstituteBrowser *AttachTo(kitui::Dialog &place, kit::Name tag);
    void OpenChooser(pwbfilechsr &chooser) override { OpenWithHook(chooser, false); }
};

// The path a browse button writes: in double quotes when it holds a blank.
std::string BrowsedPathText(const std::string &path);
// The text after a browse: the path alone, or the old text, a blank and the path.
std::string BrowsedText(const std::string &oldText, const std::string &path, bool append);

// The toggle of a text option: off empties and greys the text and its browse button.
class optionTextToggle : public optionItemBase<kitui::Toggle> {
  public:
    const char *ClassName() const override { return "optionTextToggle"; }
    static optionTextToggle *AttachTo(kitui::Dialog &place, kit::Name tag);
    static optionTextToggle *CastDown(kitui::Object *object) { return dynamic_cast<optionTextToggle *>(object); }

    void SetItems(kitui::Item *text, kitui::Item *button);
    void SetState(int on) override;

    bool IsControl() const override { return true; }
    bool IsToggle() const override { return true; }
    bool IsTextToggle() const override { return true; }
    int GetControlValue() const override { return GetValue(); }
    void SetControlValue(int value) override { SetState(value); }

    void ButtonDown(const kitui::PointerEvent &event) override;
    void ControlCommand(int code) override;

  private:
    int savedValue_ = 0;
    kitui::TextItem *textItem_ = nullptr;
    kitui::Button *button_ = nullptr;
};

// Registers the option items' classes under their layout names.
void RegisterOptionControlKinds();

} // namespace pwb
