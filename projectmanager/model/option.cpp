/*
 * Converts option values between three forms: an entry in a dictionary, text on a command line,
 * and one flag per choice. option::Create picks the subclass from the entry, and the virtual
 * methods then work on values passed in, so an option keeps only its description. LoadValue and
 * SaveValue are the two directions of the dictionary, AppendToOptionString and Match those of the
 * command line. None and the empty text are different values, and the kinds treat them
 * differently. The matchers at the end tie a foreign spelling to an option and produce the value
 * in that option's own form.
 */
#include "projectmanager/model/option.h"

#include "platform/kit/exceptions.h"
#include "projectmanager/model/optset.h"
#include "projectmanager/model/strutil.h"

namespace pwb {

// ---- option ----

option::option(const kit::ResDict &entry) {
    tag_ = entry.GetName("Tag");
    const char *sw = entry.FindCharacter("Switch");
    // A missing or empty "Switch" becomes a blank, so switch_ always holds a usable character.
    switch_ = sw && *sw ? *sw : ' ';
    type_ = static_cast<uint32_t>(entry.GetInteger("Type"));
    const int32_t *opts = entry.FindInteger("Options");
    options_ = opts ? static_cast<uint32_t>(*opts) : 0;
}

option::~option() = default;

// Type can carry several bits, so the order of the tests decides the kind. 0x101 has both the
// toggle and the text bit and must reach the toggle test first, or it would become a plain text
// option. A Type with none of the tested bits, such as 0 or kTypeEndsRecognition alone, is a
// switch.
std::unique_ptr<option> option::Create(const kit::ResDict &entry) {
    uint32_t type = static_cast<uint32_t>(entry.GetInteger("Type"));
    if (type & kTypeToggleText)
        return std::make_unique<toggleTextOption>(entry);
    if (type & kTypeText)
        return std::make_unique<textOption>(entry);
    if (type & kTypeMenu)
        return std::make_unique<menuOption>(entry);
    if (type & kTypeList)
        return std::make_unique<listOption>(entry);
    if (type & kTypeLetters)
        return std::make_unique<stringListOption>(entry);
    return std::make_unique<switchOption>(entry);
}

// Kinds without separate choices have no selection; the list and letter kinds override both
// conversions.
std::optional<Selection> option::ValueToSelection(const Value &) const { return std::nullopt; }
Value option::SelectionToValue(const std::optional<Selection> &) const { return std::nullopt; }

// ---- switchOption ----

switchOption::switchOption(const kit::ResDict &entry)
    : option(entry), switchText_(entry.GetString("String")) {}

Value switchOption::LoadValue(const kit::ResDict &dict) const {
    const bool *on = dict.FindBoolean(tag_.Text());
    // A missing entry and a stored false both load as none; a switch that is on has its own switch
    // text as value.
    return on && *on ? Value(switchText_) : std::nullopt;
}

void switchOption::SaveValue(const Value &value, kit::ResDict &dict) const {
    // Only the presence of a value is stored. Its text is dropped, since LoadValue supplies
    // switchText_ again.
    dict.Set(tag_, kit::ResValue(value.has_value()));
}

int switchOption::Match(std::string_view word, Value &) const {
    // The result is the Type, which can be 0 for a plain switch, so callers must compare with
    // kNoMatch and not test for zero.
    return word == switchText_ ? static_cast<int>(type_) : kNoMatch;
}

void switchOption::AppendToOptionString(const Value &value, std::string &s) const {
    if (value && !(options_ & kOptValueOnly)) {
        s += *value;
        s += ' ';
    }
}

std::unique_ptr<optionOverride> switchOption::CreateOverride() const {
    return std::make_unique<valueOverride>();
}

// ---- textOption ----

textOption::textOption(const kit::ResDict &entry) : option(entry), switchText_(entry.GetString("String")) {
    const int32_t *b = entry.FindInteger("Browser options");
    browserOptions_ = b ? *b : 0;
}

Value textOption::LoadValue(const kit::ResDict &dict) const {
    const std::string *s = dict.FindString(tag_.Text());
    // A missing entry loads as the empty text, not as none, and SaveValue writes none as the empty
    // text, so the difference between the two does not survive the dictionary here.
    return s ? *s : std::string();
}

void textOption::SaveValue(const Value &value, kit::ResDict &dict) const {
    dict.Set(tag_, kit::ResValue(value ? *value : std::string()));
}

// Splits a word into switch text and value: with "-I", the word "-Ifoo" gives "foo". A word that
// is just the switch matches too but leaves valueOut as it was, so the caller can tell that no
// value came with it only by what it had put there before.
int textOption::MatchText(std::string_view w, const std::string &t, uint32_t type, uint32_t options,
                          Value &valueOut) {
    int result = static_cast<int>(type);
    if (w.substr(0, t.size()) == t) {
        if (w.size() == t.size())
            return result;
        std::string_view r = w.substr(t.size());
        size_t n = r.size();
        if (options & kOptParenthesised) {
            // The quoted form is tried first. For switch text "-W" and the word -W"(a,b)", r has 7
            // characters and the middle 3, a,b, are the value. The length test keeps the two
            // delimiters from overlapping and n - 4 from wrapping below zero.
            if (n >= 4 && r.substr(0, 2) == "\"(" && r.substr(n - 2) == ")\"") {
                valueOut = std::string(r.substr(2, n - 4));
                return result;
            }
            if (n >= 2 && r.front() == '(' && r.back() == ')') {
                valueOut = std::string(r.substr(1, n - 2));
                return result;
            }
        }
        // A parenthesised option without complete delimiters also ends here and takes the rest of
        // the word unchanged.
        valueOut = std::string(r);
        return result;
    }
    // A switch text ending in a blank has its value in a separate word. "-o " can never be a
    // prefix of the word "-o", so the word is compared with the text less its last character;
    // valueOut stays untouched.
    if (t.size() == w.size() + 1 && t.back() == ' ' && t.compare(0, w.size(), w) == 0)
        return result;
    return kNoMatch;
}

int textOption::Match(std::string_view word, Value &valueOut) const {
    // The switch text of a catch-all (the words no option claims, or the plain words) stands for
    // no switch: it is never written, and a word that happens to begin with it is another word.
    if (options_ & (kOptValueOnly | kOptNoSwitch))
        return kNoMatch;
    return MatchText(word, switchText_, type_, options_, valueOut);
}

// Each text passes through the callback before it is written, which lets toggleTextOption change
// or drop it while the layout stays shared. For a word list "a b" with switch "-I" the result is
// "-Ia -Ib ", with kOptSwitchOnce "-Ia b ", and with kOptParenthesised -I"(a b)" and a blank.
void textOption::AppendText(const Value &value, std::string &s,
                            Value (*written)(const textOption &, std::string_view)) const {
    if ((options_ & kOptNeverWritten) || !value)
        return;
    bool writeSwitch = !(options_ & (kOptValueOnly | kOptNoSwitch));
    if (type_ & kTypeWordList) {
        const std::vector<std::string> words = ShellWordTexts(*value);
        bool first = true, open = false;
        for (size_t i = 0; i < words.size(); ++i) {
            Value text = written(*this, words[i]);
            if (!text)
                continue;
            // While first stays true the switch is repeated before each word. It is cleared only
            // after a switch was really written, so words dropped by the callback do not use it
            // up.
            if (writeSwitch && first) {
                s += switchText_;
                if (options_ & kOptParenthesised) {
                    s += "\"(";
                    open = true;
                }
                // kOptParenthesised has to clear first as well, otherwise every word would open
                // another parenthesis.
                if ((options_ & (kOptSwitchOnce | kOptParenthesised)) || (type_ & kTypeFirstSwitchOnly))
                    first = false;
            }
            s += *text;
            if (i + 1 < words.size())
                s += ' ';
        }
        // In a word list the parenthesis is opened together with the switch, so open keeps a
        // closing one from being written when no switch was.
        if ((options_ & kOptParenthesised) && open)
            s += ")\"";
    } else if (!value->empty()) {
        Value text = written(*this, *value);
        if (text) {
            if (writeSwitch)
                s += switchText_;
            if (options_ & kOptParenthesised)
                s += "\"(";
            s += *text;
            if (options_ & kOptParenthesised)
                s += ")\"";
        }
    }
    // The closing blank separates this option from the next one appended to s; a present but empty
    // value adds just this blank.
    s += ' ';
}

void textOption::AppendToOptionString(const Value &value, std::string &s) const {
    AppendText(value, s, [](const textOption &, std::string_view w) { return Value(std::string(w)); });
}

std::unique_ptr<optionOverride> textOption::CreateOverride() const {
    // A word list gets an override of its own kind, every other text is overridden as one value.
    if (type_ & kTypeWordList)
        return std::make_unique<wordListOverride>();
    return std::make_unique<valueOverride>();
}

// ---- toggleTextOption ----

Value toggleTextOption::TextOf(const Value &value) const {
    if (IsEmptyValue(value))
        return std::nullopt;
    if (value->compare(0, switchText_.size(), switchText_) == 0)
        return std::string();
    return value;
}

Value toggleTextOption::LoadValue(const kit::ResDict &dict) const {
    const std::string *s = dict.FindString(tag_.Text());
    // Unlike textOption, a missing entry is none here, and TextOf turns a stored empty text into
    // none too.
    if (!s)
        return std::nullopt;
    return TextOf(*s);
}

int toggleTextOption::Match(std::string_view word, Value &valueOut) const {
    // Must come before the base match, which would accept the bare switch without setting
    // valueOut. The switch text recorded here is the value that TextOf recognises.
    if (word == switchText_) {
        valueOut = switchText_;
        return static_cast<int>(type_);
    }
    return textOption::Match(word, valueOut);
}

void toggleTextOption::AppendToOptionString(const Value &value, std::string &s) const {
    // AppendText takes a plain function pointer, so the lambda cannot capture this. The cast holds
    // because AppendText passes the very object it was called on.
    AppendText(value, s, [](const textOption &self, std::string_view w) {
        return static_cast<const toggleTextOption &>(self).TextOf(std::string(w));
    });
}

// ---- menuOption ----

menuOption::menuOption(const kit::ResDict &entry) : option(entry), entries_(entry.GetStrings("String")) {}

// Finds the first entry equal to the value; with duplicates the later ones are never returned.
int menuOption::IndexOf(const Value &value) const {
    if (!value)
        return kNoEntry;
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i] == *value)
            return static_cast<int>(i);
    return kNoEntry;
}

// The pointer refers into entries_ and is valid only as long as this option lives. An index out of
// range, negative ones included, gives null.
const std::string *menuOption::ValueAt(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= entries_.size())
        return nullptr;
    return &entries_[static_cast<size_t>(index)];
}

Value menuOption::CopyValueAt(int index) const {
    const std::string *v = ValueAt(index);
    return v ? Value(*v) : std::nullopt;
}

Value menuOption::LoadValue(const kit::ResDict &dict) const {
    const int32_t *i = dict.FindInteger(tag_.Text());
    // A missing entry selects index 0, so the first menu entry acts as the default.
    return CopyValueAt(i ? *i : 0);
}

void menuOption::SaveValue(const Value &value, kit::ResDict &dict) const {
    // None, or a text that is not in the menu, is stored as kNoEntry (512). In a menu of up to 512
    // entries that index is out of range, so it loads back as none and not as the default.
    dict.Set(tag_, kit::ResValue(static_cast<int32_t>(IndexOf(value))));
}

int menuOption::Match(std::string_view word, Value &) const {
    // The whole word must equal an entry; valueOut is left alone.
    return IndexOf(std::string(word)) != kNoEntry ? static_cast<int>(type_) : kNoMatch;
}

void menuOption::AppendToOptionString(const Value &value, std::string &s) const {
    if (value) {
        s += *value;
        s += ' ';
    }
}

std::unique_ptr<optionOverride> menuOption::CreateOverride() const {
    return std::make_unique<valueOverride>();
}

// ---- the two selection kinds ----

namespace {

// The flags stored under a tag: the first n integers, the rest unchosen.
std::optional<Selection> LoadFlags(const kit::ResDict &dict, kit::Name tag, size_t count) {
    // None means that nothing is stored under the tag, which differs from flags that are all 0. A
    // stored list of another length is cut or filled up with 0, so the result always fits the
    // option's present choices.
    const std::vector<int32_t> *stored = dict.FindIntegers(tag.Text());
    if (!stored)
        return std::nullopt;
    Selection flags(count, 0);
    for (size_t i = 0; i < count && i < stored->size(); ++i)
        flags[i] = (*stored)[i];
    return flags;
}

void SaveFlags(kit::ResDict &dict, kit::Name tag, const std::optional<Selection> &flags, size_t count) {
    // Exactly count integers are written, all 0 when there are no flags.
    std::vector<int32_t> stored(count, 0);
    for (size_t i = 0; flags && i < count && i < flags->size(); ++i)
        stored[i] = (*flags)[i];
    dict.Set(tag, kit::ResValue(std::move(stored)));
}

bool AnySet(const std::optional<Selection> &flags) {
    if (flags)
        for (int f : *flags)
            if (f)
                return true;
    return false;
}

} // namespace

listOption::listOption(const kit::ResDict &entry) : option(entry) {
    for (const std::string &s : entry.GetStrings("String"))
        names_.push_back(kit::Name(s));
}

kit::Name listOption::NameAt(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= names_.size())
        return kit::Name();
    return names_[static_cast<size_t>(index)];
}

// Splits the value at blanks and sets a flag for each known word; unknown words are dropped. With
// the names a, b, c the value "c a" gives 1 0 1, and SelectionToValue turns that into "a c", so a
// round trip puts the words in the order of the description.
std::optional<Selection> listOption::ValueToSelection(const Value &value) const {
    Selection flags(names_.size(), 0);
    if (!value)
        return flags;
    std::string_view v = *value;
    size_t pos = 0;
    for (;;) {
        size_t blank = v.find(' ', pos);
        kit::Name word(v.substr(pos, blank == std::string_view::npos ? std::string_view::npos : blank - pos));
        for (size_t i = 0; i < names_.size(); ++i)
            if (names_[i] == word) {
                flags[i] = 1;
                break;
            }
        // The last word has no blank after it, so the loop ends only after that word has been
        // looked up.
        if (blank == std::string_view::npos)
            break;
        pos = blank + 1;
    }
    return flags;
}

Value listOption::SelectionToValue(const std::optional<Selection> &flags) const {
    if (!flags)
        return std::nullopt;
    std::string v;
    for (size_t i = 0; i < names_.size() && i < flags->size(); ++i)
        if ((*flags)[i]) {
            if (!v.empty())
                v += ' ';
            v += names_[i].Text();
        }
    // Flags that are all 0 give the empty text; none comes only from missing flags.
    return v;
}

Value listOption::LoadValue(const kit::ResDict &dict) const {
    std::optional<Selection> flags = LoadFlags(dict, tag_, names_.size());
    return flags ? SelectionToValue(flags) : std::nullopt;
}

void listOption::SaveValue(const Value &value, kit::ResDict &dict) const {
    // None becomes flags of 0, which LoadValue later reads as the empty text.
    SaveFlags(dict, tag_, ValueToSelection(value), names_.size());
}

int listOption::Match(std::string_view word, Value &) const {
    // ValueToSelection returns flags even for an unknown word, so the test must be whether one of
    // them is set.
    return AnySet(ValueToSelection(std::string(word))) ? static_cast<int>(type_) : kNoMatch;
}

void listOption::AppendToOptionString(const Value &value, std::string &s) const {
    if (value) {
        s += *value;
        s += ' ';
    }
}

std::unique_ptr<optionOverride> listOption::CreateOverride() const {
    return std::make_unique<selectionOverride>(Count());
}

stringListOption::stringListOption(const kit::ResDict &entry) : option(entry) {
    const std::string &s = entry.GetString("String");
    // "String" holds the tag followed by the letters: tag "-O" and "-Oabc" leave "abc". Only the
    // length of the tag is used to skip it, so the two entries must agree. A string no longer than
    // the tag leaves no letters.
    size_t skip = tag_.Text().size();
    letters_ = skip < s.size() ? s.substr(skip) : std::string();
}

// Each character is a choice by itself. Repeated letters set the same flag and unknown ones are
// ignored, so with the letters "abc" the value "cca" comes back from SelectionToValue as "ac".
std::optional<Selection> stringListOption::ValueToSelection(const Value &value) const {
    Selection flags(letters_.size(), 0);
    if (value)
        for (char c : *value) {
            size_t i = letters_.find(c);
            if (i != std::string::npos)
                flags[i] = 1;
        }
    return flags;
}

Value stringListOption::SelectionToValue(const std::optional<Selection> &flags) const {
    if (!flags)
        return std::nullopt;
    std::string v;
    for (size_t i = 0; i < letters_.size() && i < flags->size(); ++i)
        if ((*flags)[i])
            v += letters_[i];
    return v;
}

Value stringListOption::LoadValue(const kit::ResDict &dict) const {
    std::optional<Selection> flags = LoadFlags(dict, tag_, letters_.size());
    return flags ? SelectionToValue(flags) : std::nullopt;
}

void stringListOption::SaveValue(const Value &value, kit::ResDict &dict) const {
    SaveFlags(dict, tag_, ValueToSelection(value), letters_.size());
}

int stringListOption::Match(std::string_view word, Value &valueOut) const {
    const std::string &t = tag_.Text();
    if (word.substr(0, t.size()) != t)
        return kNoMatch;
    // The rest of the word is taken without checking it against letters_; unknown letters
    // disappear only when the value is turned into flags, as in SaveValue. The tag alone gives the
    // empty text.
    valueOut = std::string(word.substr(t.size()));
    return static_cast<int>(type_);
}

void stringListOption::AppendToOptionString(const Value &value, std::string &s) const {
    // No letter chosen (the empty text) is no value: the tag alone is written only with kOptAlwaysTag.
    if (options_ & kOptAlwaysTag) {
        s += tag_.Text();
        if (value)
            s += *value;
        s += ' ';
    } else if (!IsEmptyValue(value)) {
        s += tag_.Text();
        s += *value;
        s += ' ';
    }
}

std::unique_ptr<optionOverride> stringListOption::CreateOverride() const {
    return std::make_unique<selectionOverride>(static_cast<int>(letters_.size()));
}

// ---- import matchers ----

optionMatcher::optionMatcher(const kit::ResDict &entry, const optionSet *set) : set_(set) {
    tag_ = entry.GetName("Tag");
    text_ = entry.GetString("String");
    const int32_t *index = entry.FindInteger("Index");
    // -1 marks a missing "Index", which aliasMatcher reads as the switch text being the value.
    index_ = index ? *index : -1;
}

optionMatcher::optionMatcher(const option &described) : tag_(described.Tag()), described_(&described) {}

optionMatcher::~optionMatcher() = default;

// The option is looked up on first use and then kept, so the set must outlive the matcher and keep
// that option in place. A failed lookup is not remembered and is tried again at the next call.
const option *optionMatcher::DescribedOption() const {
    if (!described_ && set_)
        described_ = set_->FindOption(tag_);
    return described_;
}

uint32_t optionMatcher::GetOptionType() const {
    const option *o = DescribedOption();
    // A plain switch can have Type 0 as well, so DescribedOption is the way to tell whether there
    // is an option at all.
    return o ? o->Type() : 0;
}

// The alias must equal the whole word, and the value comes from the described option, not from the
// word. On a menu with the entries x, y, z, an alias with index 2 gives "z". An index out of range
// still matches but leaves valueOut unchanged.
int aliasMatcher::Match(std::string_view word, Value &valueOut, kit::Name &tagOut) const {
    const option *o = DescribedOption();
    if (!o || word != text_)
        return kNoMatch;
    if (index_ == -1) {
        const std::string *sw = o->SwitchText();
        if (!sw)
            return kNoMatch; // a menu or list alias needs an "Index"
        valueOut = *sw;
    } else if (auto *menu = dynamic_cast<const menuOption *>(o)) {
        if (const std::string *v = menu->ValueAt(index_))
            valueOut = *v;
    } else if (auto *list = dynamic_cast<const listOption *>(o)) {
        if (kit::Name n = list->NameAt(index_))
            valueOut = n.Text();
    }
    tagOut = o->Tag();
    return static_cast<int>(o->Type());
}

int textAliasMatcher::Match(std::string_view word, Value &valueOut, kit::Name &tagOut) const {
    const option *o = DescribedOption();
    if (!o)
        return kNoMatch;
    // Applies the text rules with the alias text in place of the option's own switch text. Calling
    // MatchText directly also passes by the refusal of catch-all options in textOption::Match, so
    // an alias can lead to one of those.
    int r = textOption::MatchText(word, text_, o->Type(), o->Options(), valueOut);
    if (r != kNoMatch)
        tagOut = o->Tag();
    return r;
}

int descriptionMatcher::Match(std::string_view word, Value &valueOut, kit::Name &) const {
    // described_ was set from a reference at construction, so no lookup or null test is needed.
    // tagOut is not set; the option's tag is available from Tag().
    return described_->Match(word, valueOut);
}

} // namespace pwb
