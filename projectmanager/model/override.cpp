/*
 * Keeps, for one option, the record of how an element's value departs from its project's, in three
 * forms: one flag for a whole value, one flag per selection entry, and lists of added and removed
 * words. Update compares own with inherited and extends the record; Combine then rebuilds the
 * effective value from own, inherited and the record. NeedsFullString tells whether the change can
 * be written by appending to the project's options, and AppendAddition writes that appended part
 * without asking again.
 */
#include "projectmanager/model/override.h"

#include "projectmanager/model/option.h"
#include "projectmanager/model/strutil.h"

namespace pwb {

int ValuesDiffer(const Value &a, const Value &b) {
    if (IsEmptyValue(a) && IsEmptyValue(b))
        return 0;
    // When just one side is none, this test fails before any dereference and the values count as
    // different.
    if (a && b && *a == *b)
        return 0;
    return 1;
}

std::optional<WordList> SplitWords(const Value &value) {
    if (IsEmptyValue(value))
        return std::nullopt;
    WordList words;
    for (const std::string &w : ShellWordTexts(*value))
        words.push_back(kit::Name(w));
    return words;
}

int FindWord(const WordList &list, kit::Name word, size_t &position) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == word) {
            position = i;
            return 1;
        }
    return 0;
}

namespace {
bool Holds(const WordList &list, kit::Name word) {
    size_t p;
    return FindWord(list, word, p);
}
// Takes out the first match only, so repeated words are matched one for one: taking "a" from "a a"
// leaves "a".
bool TakeOut(WordList &list, kit::Name word) {
    size_t p;
    if (!FindWord(list, word, p))
        return false;
    list.erase(list.begin() + static_cast<long>(p));
    return true;
}
WordList Words(const Value &v) { return SplitWords(v).value_or(WordList()); }
} // namespace

optionOverride::~optionOverride() = default;

// ---- valueOverride ----

Value valueOverride::Combine(const option &, const Value &own, const Value &inherited) const {
    return overridden_ ? own : inherited;
}

// The flag is only ever raised here; when own matches inherited again, it stays up until Reset.
void valueOverride::Update(const option &, const Value &own, const Value &inherited) {
    if (!overridden_ && ValuesDiffer(own, inherited))
        overridden_ = 1;
}

int valueOverride::Refresh(const option &, const Value &own, const Value &inherited) {
    return ValuesDiffer(own, inherited);
}

int valueOverride::NeedsFullString(const option &opt, const Value &own, const Value &inherited) const {
    if (!overridden_ || !ValuesDiffer(own, inherited))
        return 0;
    if (opt.Type() == 0)
        return IsEmptyValue(own) ? 1 : 0; // the element switches off what the project switches on
    // Appending cannot replace a value the project already gives, so an addition works only where
    // the project has none.
    return IsEmptyValue(inherited) ? 0 : 1;
}

void valueOverride::AppendAddition(const option &opt, const Value &own, std::string &s) const {
    opt.AppendToOptionString(own, s);
}

// ---- selectionOverride ----

namespace {
// Padding or cutting to count keeps indexing by flags_ in bounds, also when the value yields no
// selection.
Selection FlagsOf(const option &opt, const Value &v, size_t count) {
    Selection f = opt.ValueToSelection(v).value_or(Selection());
    f.resize(count, 0);
    return f;
}
} // namespace

// With flags {1,0}, own {0,1} and inherited {1,1} the result is {0,1}: entry 0 is the element's,
// entry 1 follows the project.
Value selectionOverride::Combine(const option &opt, const Value &own, const Value &inherited) const {
    Selection o = FlagsOf(opt, own, flags_.size()), i = FlagsOf(opt, inherited, flags_.size());
    Selection r(flags_.size());
    for (size_t j = 0; j < flags_.size(); ++j)
        r[j] = flags_[j] ? o[j] : i[j];
    return opt.SelectionToValue(r);
}

void selectionOverride::Update(const option &opt, const Value &own, const Value &inherited) {
    Selection o = FlagsOf(opt, own, flags_.size()), i = FlagsOf(opt, inherited, flags_.size());
    for (size_t j = 0; j < flags_.size(); ++j)
        if (!flags_[j] && (o[j] != 0) != (i[j] != 0))
            flags_[j] = 1;
}

int selectionOverride::IsSet() const {
    for (int f : flags_)
        if (f)
            return 1;
    return 0;
}

// Unlike Update, this drops flags: an entry that agrees with the project again goes back to
// following it.
int selectionOverride::Refresh(const option &opt, const Value &own, const Value &inherited) {
    Selection o = FlagsOf(opt, own, flags_.size()), i = FlagsOf(opt, inherited, flags_.size());
    for (size_t j = 0; j < flags_.size(); ++j)
        if (flags_[j] && (o[j] != 0) == (i[j] != 0))
            flags_[j] = 0;
    return 1;
}

void selectionOverride::Reset() {
    for (int &f : flags_)
        f = 0;
}

int selectionOverride::NeedsFullString(const option &opt, const Value &own, const Value &inherited) const {
    if (opt.Type() == kTypeLetters)
        return 1;
    Selection o = FlagsOf(opt, own, flags_.size()), i = FlagsOf(opt, inherited, flags_.size());
    for (size_t j = 0; j < flags_.size(); ++j)
        if (flags_[j] == 1 && o[j] == 0 && i[j] != 0)
            return 1; // the element leaves out an entry the project chooses
    return 0;
}

// Writes the entries that are both flagged and chosen; a flagged entry switched off cannot be
// expressed here and is what NeedsFullString looks for.
void selectionOverride::AppendAddition(const option &opt, const Value &own, std::string &s) const {
    Selection o = FlagsOf(opt, own, flags_.size());
    Selection r(flags_.size());
    for (size_t j = 0; j < flags_.size(); ++j)
        r[j] = o[j] && flags_[j] ? 1 : 0;
    opt.AppendToOptionString(opt.SelectionToValue(r), s);
}

// ---- wordListOverride ----
//
// The words reach the tool as written: a word the element repeats, or one it adds that the project
// holds too, is an addition like any other (an include folder or a macro given again is still given
// at that place). An element whose words are not the project's kept words followed by its additions,
// in that order, cannot be written as additions: its value is its own.

namespace {
// The inherited words that removed does not hold, then every added word.
WordList CombinedWords(const WordList &inherited, const WordList &removed, const WordList &added) {
    WordList out;
    for (kit::Name w : inherited)
        if (!Holds(removed, w))
            out.push_back(w);
    out.insert(out.end(), added.begin(), added.end());
    return out;
}
} // namespace

Value wordListOverride::Combine(const option &, const Value &own, const Value &inherited) const {
    if (reordered_)
        return IsEmptyValue(own) ? std::nullopt : own;
    std::string text;
    for (kit::Name w : CombinedWords(Words(inherited), removed_, added_))
        text += w.Text() + " ";
    return text.empty() ? std::nullopt : Value(std::move(text));
}

// Inherited "a b c" and own "a c d" give added "d" and removed "b", which combine to "a c d", so
// nothing is reordered. Own "d a c" gives the same lists but not the same order, so reordered_ is
// set. Inherited "a a" with own "a" is reordered too, because a removed word drops every copy.
void wordListOverride::Update(const option &, const Value &own, const Value &inherited) {
    added_.clear();
    WordList pending, inh = Words(inherited);
    const WordList ownWords = Words(own);
    for (kit::Name w : ownWords) {
        if (!TakeOut(inh, w))
            added_.push_back(w);
        // A word the element holds can no longer count as removed. Other removals from earlier
        // calls stay, even if the project has since lost the word.
        TakeOut(removed_, w);
    }
    for (kit::Name r : inh) {
        TakeOut(added_, r);
        if (!Holds(removed_, r))
            pending.push_back(r);
    }
    removed_.insert(removed_.end(), pending.begin(), pending.end());
    reordered_ = CombinedWords(Words(inherited), removed_, added_) != ownWords;
}

int wordListOverride::Refresh(const option &, const Value &, const Value &) { return 1; }

// An addition can only append, so a dropped or moved word forces the full string.
int wordListOverride::NeedsFullString(const option &, const Value &, const Value &) const {
    return removed_.empty() && !reordered_ ? 0 : 1;
}

void wordListOverride::AppendAddition(const option &opt, const Value &, std::string &s) const {
    std::string text;
    for (kit::Name w : added_)
        text += w.Text() + " ";
    opt.AppendToOptionString(text, s);
}

} // namespace pwb
