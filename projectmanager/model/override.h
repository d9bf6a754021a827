// Option value overrides: what part of an element's option value is its own and what part follows
// its project, one record per option of an element's value table.
#pragma once

#include "platform/kit/name.h"
#include "projectmanager/model/values.h"

#include <memory>
#include <string>
#include <vector>

namespace pwb {

class option;

class optionOverride {
  public:
    virtual ~optionOverride();
    // The element's effective value.
    virtual Value Combine(const option &opt, const Value &own, const Value &inherited) const = 0;
    // Records what own changes against inherited.
    virtual void Update(const option &opt, const Value &own, const Value &inherited) = 0;
    virtual int IsSet() const = 0;
    // Whether the option is to be written as an addition.
    virtual int Refresh(const option &opt, const Value &own, const Value &inherited) = 0;
    virtual void Reset() = 0;
    // 1 when the element's change cannot be written as an addition to the project's options.
    virtual int NeedsFullString(const option &opt, const Value &own, const Value &inherited) const = 0;
    virtual void AppendAddition(const option &opt, const Value &own, std::string &optionString) const = 0;
    virtual std::unique_ptr<optionOverride> Clone() const = 0;
};

class valueOverride : public optionOverride {
  public:
    Value Combine(const option &opt, const Value &own, const Value &inherited) const override;
    void Update(const option &opt, const Value &own, const Value &inherited) override;
    int IsSet() const override { return overridden_; }
    int Refresh(const option &opt, const Value &own, const Value &inherited) override;
    void Reset() override { overridden_ = 0; }
    int NeedsFullString(const option &opt, const Value &own, const Value &inherited) const override;
    void AppendAddition(const option &opt, const Value &own, std::string &optionString) const override;
    std::unique_ptr<optionOverride> Clone() const override { return std::make_unique<valueOverride>(*this); }

  private:
    int overridden_ = 0;
};

class selectionOverride : public optionOverride {
  public:
    explicit selectionOverride(int count) : flags_(static_cast<size_t>(count), 0) {}
    Value Combine(const option &opt, const Value &own, const Value &inherited) const override;
    void Update(const option &opt, const Value &own, const Value &inherited) override;
    int IsSet() const override;
    int Refresh(const option &opt, const Value &own, const Value &inherited) override;
    void Reset() override;
    int NeedsFullString(const option &opt, const Value &own, const Value &inherited) const override;
    void AppendAddition(const option &opt, const Value &own, std::string &optionString) const override;
    std::unique_ptr<optionOverride> Clone() const override {
        return std::make_unique<selectionOverride>(*this);
    }
    const Selection &Flags() const { return flags_; }

  private:
    Selection flags_;
};

using WordList = std::vector<kit::Name>;

class wordListOverride : public optionOverride {
  public:
    Value Combine(const option &opt, const Value &own, const Value &inherited) const override;
    void Update(const option &opt, const Value &own, const Value &inherited) override;
    int IsSet() const override { return !added_.empty() || !removed_.empty() || reordered_; }
    int Refresh(const option &opt, const Value &own, const Value &inherited) override;
    void Reset() override {
        added_.clear();
        removed_.clear();
        reordered_ = false;
    }
    int NeedsFullString(const option &opt, const Value &own, const Value &inherited) const override;
    void AppendAddition(const option &opt, const Value &own, std::string &optionString) const override;
    std::unique_ptr<optionOverride> Clone() const override {
        return std::make_unique<wordListOverride>(*this);
    }
    const WordList &Added() const { return added_; }
    const WordList &Removed() const { return removed_; }

  private:
    WordList added_, removed_;
    bool reordered_ = false; // the element's words are not the project's followed by its additions
};

// 0 when both are none or empty, or equal texts; 1 otherwise.
int ValuesDiffer(const Value &a, const Value &b);
// The words of a value (quote-aware, at blanks), interned; none for none or the empty text.
std::optional<WordList> SplitWords(const Value &value);
// 1 and the position of the first entry identical to word, or 0.
int FindWord(const WordList &list, kit::Name word, size_t &position);

} // namespace pwb
