// The option descriptions reading and writing the items of an option window, over a window of plain
// items: what a text's value is made of, and how a text option finds its toggle by tag.
#include "projectmanager/model/option.h"

#include "testdesc.h"

#include <gtest/gtest.h>

#include <unordered_map>

using namespace pwb;
using pwbtest::Entry;

namespace {

class plainWindow;

class plainItem : public optionControlItem {
  public:
    enum Kind { kText, kToggle, kTextToggle };
    plainItem(plainWindow &window, const char *tag, Kind kind) : window_(window), tag_(tag), kind_(kind) {}
    kit::Name ItemTag() const override { return tag_; }
    bool IsControl() const override { return kind_ != kText; }
    int GetControlValue() const override { return value; }
    void SetControlValue(int v) override { value = v; }
    bool IsToggle() const override { return kind_ != kText; }
    bool IsTextToggle() const override { return kind_ == kTextToggle; }
    void SetState(int on) override { value = on, states.push_back(on); }
    bool IsTextItem() const override { return kind_ == kText; }
    std::string GetText() const override { return text; }
    void SetText(std::string_view t) override { text = std::string(t); }
    optionControlItem *FindWindowItem(kit::Name tag) const override;

    int value = 0;
    std::string text;
    std::vector<int> states;

  private:
    plainWindow &window_;
    kit::Name tag_;
    Kind kind_;
};

class plainWindow {
  public:
    plainItem &Add(const char *tag, plainItem::Kind kind) {
        return *items.emplace(kit::Name(tag), std::make_unique<plainItem>(*this, tag, kind)).first->second;
    }
    std::unordered_map<kit::Name, std::unique_ptr<plainItem>> items;
};

optionControlItem *plainItem::FindWindowItem(kit::Name tag) const {
    auto it = window_.items.find(tag);
    return it == window_.items.end() ? nullptr : it->second.get();
}

// A text's value: the leading blanks skipped and every line feed a blank; a text option's value
// through its toggle: off gives the empty text, on with an empty text the switch.
TEST(OptionControls, TextValuesAndTheToggleOfATextOption) {
    std::unique_ptr<option> text = option::Create(Entry("inc", kTypeText | kTypeWordList, "-I"));
    std::unique_ptr<option> toggled = option::Create(Entry("opt", kTypeText | kTypeToggleText, "-opt"));
    plainWindow w;
    plainItem &inc = w.Add("inc", plainItem::kText);
    plainItem &opt = w.Add("opt", plainItem::kText);
    plainItem &optToggle = w.Add("optToggle", plainItem::kTextToggle);

    struct textCase {
        const char *shown;
        Value value;
    };
    const textCase texts[] = {{"  a b", Value("a b")}, {"a\nb\n", Value("a b ")}, {"   ", Value("")}, {"", Value("")}};
    for (const textCase &c : texts) {
        inc.text = c.shown;
        EXPECT_EQ(text->GetControlValue(inc), c.value) << c.shown;
    }

    struct toggleCase {
        int on;
        const char *shown;
        Value value;
    };
    const toggleCase toggles[] = {{0, "level", Value("")}, {1, "level", Value("level")}, {1, "", Value("-opt")}};
    for (const toggleCase &c : toggles) {
        optToggle.value = c.on;
        opt.text = c.shown;
        EXPECT_EQ(toggled->GetControlValue(opt), c.value) << c.on << " " << c.shown;
    }

    // Put: a value switches the toggle on and shows its text; none switches it off.
    toggled->SetControlValue(opt, Value("fast"));
    EXPECT_EQ(opt.text, "fast");
    toggled->SetControlValue(opt, std::nullopt);
    EXPECT_EQ(optToggle.states, (std::vector<int>{1, 0}));
    EXPECT_EQ(toggleTextOption::FindToggle(opt), &optToggle);
    EXPECT_EQ(toggleTextOption::FindToggle(inc), nullptr);

    // A toggle that is a plain check box (no text option's toggle) is read but never written.
    plainWindow other;
    plainItem &lone = other.Add("opt", plainItem::kText);
    plainItem &plainToggle = other.Add("optToggle", plainItem::kToggle);
    plainToggle.value = 1;
    lone.text = "x";
    EXPECT_EQ(toggled->GetControlValue(lone), Value("x"));
    toggled->SetControlValue(lone, Value("y"));
    EXPECT_EQ(lone.text, "x");
    EXPECT_TRUE(plainToggle.states.empty());
}

} // namespace
