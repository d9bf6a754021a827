// Option descriptions: one per entry of a tool's "option" list, knowing how its value is loaded,
// saved, written onto a command line and recognised in a word of one; and the import matchers built
// from a tool's "alias" list.
#pragma once

#include "platform/kit/name.h"
#include "platform/kit/resource.h"
#include "projectmanager/model/override.h"
#include "projectmanager/model/values.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pwb {

// Type bits.
inline constexpr uint32_t kTypeText = 0x001, kTypeWordList = 0x002, kTypeBrowse = 0x004, kTypeMenu = 0x008,
                          kTypeList = 0x010, kTypeLetters = 0x020, kTypeFirstSwitchOnly = 0x040,
                          kTypeEndsRecognition = 0x080, kTypeToggleText = 0x100;
// Options bits.
inline constexpr uint32_t kOptValueOnly = 0x01, kOptNoSwitch = 0x02, kOptSwitchOnce = 0x04,
                          kOptAlwaysTag = 0x08, kOptNeverWritten = 0x10, kOptParenthesised = 0x20;
// The result of a match that fails; also the menu index of no entry.
inline constexpr int kNoMatch = 1024;
inline constexpr int kNoEntry = 512;

// An item of an option window as the option descriptions read and write it. The model sees no
// window: the shell's option controls implement this, each answering for what it is (a control with
// an integer value, a text item, a combo view with check flags, a toggle of a text option).
class optionControlItem {
  public:
    virtual ~optionControlItem();
    virtual kit::Name ItemTag() const = 0;
    // A control with an integer value (a toggle, an option menu): its value.
    virtual bool IsControl() const { return false; }
    virtual int GetControlValue() const { return 0; }
    virtual void SetControlValue(int value) { (void)value; }
    // A kit toggle (a check box); a toggle of a text option is one too.
    virtual bool IsToggle() const { return false; }
    // A toggle of a text option: SetState switches it and greys (and empties) its text and browser.
    virtual bool IsTextToggle() const { return false; }
    virtual void SetState(int on) { (void)on; }
    // A text item: its text.
    virtual bool IsTextItem() const { return false; }
    virtual std::string GetText() const { return {}; }
    virtual void SetText(std::string_view text) { (void)text; }
    // A combo view: its check flags (none until set), which it takes over.
    virtual bool IsComboView() const { return false; }
    virtual std::optional<Selection> GetCheckFlags() const { return std::nullopt; }
    virtual void SetValueTable(std::optional<Selection> flags) { (void)flags; }
    // The item with the tag in the option window holding this item (none outside one).
    virtual optionControlItem *FindWindowItem(kit::Name tag) const {
        (void)tag;
        return nullptr;
    }
};

class option {
  public:
    virtual ~option();
    // The description of a tool's option entry, of the kind its "Type" selects.
    static std::unique_ptr<option> Create(const kit::ResDict &entry);
    virtual std::unique_ptr<option> Copy() const = 0;

    virtual std::optional<Selection> ValueToSelection(const Value &value) const;
    virtual Value SelectionToValue(const std::optional<Selection> &flags) const;
    // The value the item shows (none when the item is of another kind), and the value put into it
    // (an item of another kind is left alone).
    virtual Value GetControlValue(const optionControlItem &item) const = 0;
    virtual void SetControlValue(optionControlItem &item, const Value &value) const = 0;
    virtual Value LoadValue(const kit::ResDict &dict) const = 0;
    virtual void SaveValue(const Value &value, kit::ResDict &dict) const = 0;
    // The option's Type when the word is this option, kNoMatch when it is not; valueOut is set to
    // the part of the word that is the value, where there is one.
    virtual int Match(std::string_view word, Value &valueOut) const = 0;
    virtual void AppendToOptionString(const Value &value, std::string &optionString) const = 0;
    virtual std::unique_ptr<optionOverride> CreateOverride() const = 0;
    // The switch text of the kinds that have one (switch and text kinds), else null.
    virtual const std::string *SwitchText() const { return nullptr; }

    kit::Name Tag() const { return tag_; }
    char SwitchCharacter() const { return switch_; }
    uint32_t Type() const { return type_; }
    uint32_t Options() const { return options_; }

  protected:
    explicit option(const kit::ResDict &entry);
    option(const option &) = default;

    kit::Name tag_;
    char switch_ = ' ';
    uint32_t type_ = 0;
    uint32_t options_ = 0;
};

class switchOption : public option {
  public:
    explicit switchOption(const kit::ResDict &entry);
    std::unique_ptr<option> Copy() const override { return std::make_unique<switchOption>(*this); }
    Value GetControlValue(const optionControlItem &item) const override;
    void SetControlValue(optionControlItem &item, const Value &value) const override;
    Value LoadValue(const kit::ResDict &dict) const override;
    void SaveValue(const Value &value, kit::ResDict &dict) const override;
    int Match(std::string_view word, Value &valueOut) const override;
    void AppendToOptionString(const Value &value, std::string &optionString) const override;
    std::unique_ptr<optionOverride> CreateOverride() const override;
    const std::string *SwitchText() const override { return &switchText_; }

  private:
    std::string switchText_;
};

class textOption : public option {
  public:
    explicit textOption(const kit::ResDict &entry);
    std::unique_ptr<option> Copy() const override { return std::make_unique<textOption>(*this); }
    Value GetControlValue(const optionControlItem &item) const override;
    void SetControlValue(optionControlItem &item, const Value &value) const override;
    Value LoadValue(const kit::ResDict &dict) const override;
    void SaveValue(const Value &value, kit::ResDict &dict) const override;
    int Match(std::string_view word, Value &valueOut) const override;
    void AppendToOptionString(const Value &value, std::string &optionString) const override;
    std::unique_ptr<optionOverride> CreateOverride() const override;
    const std::string *SwitchText() const override { return &switchText_; }
    int BrowserOptions() const { return browserOptions_; }

    // How a text option with this switch text, Type and Options recognises a word.
    static int MatchText(std::string_view word, const std::string &switchText, uint32_t type,
                         uint32_t options, Value &valueOut);

  protected:
    // Writes the value; `written` turns each value or word into what is written (none: nothing).
    void AppendText(const Value &value, std::string &optionString,
                    Value (*written)(const textOption &, std::string_view)) const;

    std::string switchText_;
    int browserOptions_ = 0;
};

class toggleTextOption : public textOption {
  public:
    explicit toggleTextOption(const kit::ResDict &entry) : textOption(entry) {}
    std::unique_ptr<option> Copy() const override { return std::make_unique<toggleTextOption>(*this); }
    Value GetControlValue(const optionControlItem &item) const override;
    void SetControlValue(optionControlItem &item, const Value &value) const override;
    Value LoadValue(const kit::ResDict &dict) const override;
    int Match(std::string_view word, Value &valueOut) const override;
    void AppendToOptionString(const Value &value, std::string &optionString) const override;
    // None for none or the empty text; the empty text for a text that begins with the switch text;
    // else a copy.
    Value TextOf(const Value &value) const;
    // The toggle of a text item: the item tagged with the text's tag and "Toggle" in its window.
    static optionControlItem *FindToggle(const optionControlItem &textItem);
};

class menuOption : public option {
  public:
    explicit menuOption(const kit::ResDict &entry);
    std::unique_ptr<option> Copy() const override { return std::make_unique<menuOption>(*this); }
    Value GetControlValue(const optionControlItem &item) const override;
    void SetControlValue(optionControlItem &item, const Value &value) const override;
    Value LoadValue(const kit::ResDict &dict) const override;
    void SaveValue(const Value &value, kit::ResDict &dict) const override;
    int Match(std::string_view word, Value &valueOut) const override;
    void AppendToOptionString(const Value &value, std::string &optionString) const override;
    std::unique_ptr<optionOverride> CreateOverride() const override;

    int IndexOf(const Value &value) const;
    const std::string *ValueAt(int index) const;
    Value CopyValueAt(int index) const;
    const std::vector<std::string> &Entries() const { return entries_; }

  private:
    std::vector<std::string> entries_;
};

class listOption : public option {
  public:
    explicit listOption(const kit::ResDict &entry);
    std::unique_ptr<option> Copy() const override { return std::make_unique<listOption>(*this); }
    Value GetControlValue(const optionControlItem &item) const override;
    void SetControlValue(optionControlItem &item, const Value &value) const override;
    std::optional<Selection> ValueToSelection(const Value &value) const override;
    Value SelectionToValue(const std::optional<Selection> &flags) const override;
    Value LoadValue(const kit::ResDict &dict) const override;
    void SaveValue(const Value &value, kit::ResDict &dict) const override;
    int Match(std::string_view word, Value &valueOut) const override;
    void AppendToOptionString(const Value &value, std::string &optionString) const override;
    std::unique_ptr<optionOverride> CreateOverride() const override;

    kit::Name NameAt(int index) const;
    int Count() const { return static_cast<int>(names_.size()); }

  private:
    std::vector<kit::Name> names_;
};

class stringListOption : public option {
  public:
    explicit stringListOption(const kit::ResDict &entry);
    std::unique_ptr<option> Copy() const override { return std::make_unique<stringListOption>(*this); }
    Value GetControlValue(const optionControlItem &item) const override;
    void SetControlValue(optionControlItem &item, const Value &value) const override;
    std::optional<Selection> ValueToSelection(const Value &value) const override;
    Value SelectionToValue(const std::optional<Selection> &flags) const override;
    Value LoadValue(const kit::ResDict &dict) const override;
    void SaveValue(const Value &value, kit::ResDict &dict) const override;
    int Match(std::string_view word, Value &valueOut) const override;
    void AppendToOptionString(const Value &value, std::string &optionString) const override;
    std::unique_ptr<optionOverride> CreateOverride() const override;

    const std::string &Letters() const { return letters_; }

  private:
    std::string letters_;
};

class optionSet;

// Recognises another spelling of a tool's switch in an imported option string.
class optionMatcher {
  public:
    virtual ~optionMatcher();
    // Type or kNoMatch; tagOut becomes the tag of the option matched where the kind says so.
    virtual int Match(std::string_view word, Value &valueOut, kit::Name &tagOut) const = 0;
    // The Type of the described option (looked up on first use); 0 when there is none.
    uint32_t GetOptionType() const;
    const option *DescribedOption() const;
    kit::Name Tag() const { return tag_; }

  protected:
    optionMatcher(const kit::ResDict &entry, const optionSet *set);
    explicit optionMatcher(const option &described);

    kit::Name tag_;
    std::string text_;
    int index_ = -1;
    mutable const option *described_ = nullptr;
    const optionSet *set_ = nullptr;
};

class aliasMatcher : public optionMatcher {
  public:
    aliasMatcher(const kit::ResDict &entry, const optionSet *set) : optionMatcher(entry, set) {}
    int Match(std::string_view word, Value &valueOut, kit::Name &tagOut) const override;
};

class textAliasMatcher : public optionMatcher {
  public:
    textAliasMatcher(const kit::ResDict &entry, const optionSet *set) : optionMatcher(entry, set) {}
    int Match(std::string_view word, Value &valueOut, kit::Name &tagOut) const override;
};

class descriptionMatcher : public optionMatcher {
  public:
    explicit descriptionMatcher(const option &described) : optionMatcher(described) {}
    int Match(std::string_view word, Value &valueOut, kit::Name &tagOut) const override;
};

} // namespace pwb
