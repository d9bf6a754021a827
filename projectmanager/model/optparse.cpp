#include "projectmanager/model/optparse.h"

#include "projectmanager/model/strutil.h"

namespace pwb {

std::optional<std::string> parenthesisGroup::Join(std::string_view word, char open, char close) {
    if (!inGroup_) {
        gathered_.assign(word);
    } else {
        gathered_ += ' ';
        gathered_ += word;
    }
    for (char c : word) {
        if (c == open) {
            inGroup_ = 1;
            ++depth_;
        } else if (c == close) {
            if (!inGroup_)
                return gathered_;
            if (--depth_ == 0)
                break;
        }
    }
    if (depth_ != 0)
        return std::nullopt;
    inGroup_ = 0;
    return gathered_;
}

std::optional<std::string> parenthesisGroup::Flush() {
    if (!inGroup_)
        return std::nullopt;
    inGroup_ = 0;
    depth_ = 0;
    return std::move(gathered_);
}

std::optional<std::string> JoinParenthesisedTokens(parenthesisGroup &state, std::string_view word, char open,
                                                   char close) {
    return state.Join(word, open, close);
}

optionStringParser::optionStringParser(const optionSet &set, int importFlag)
    : set_(set), count_(set.Count()), importFlag_(importFlag) {
    for (int i = 0; i < count_; ++i) {
        const option &d = set.Description(i);
        if (prefixes_.find(d.SwitchCharacter()) == std::string::npos)
            prefixes_ += d.SwitchCharacter();
        uint32_t flags = d.Options();
        if (flags & kOptValueOnly)
            plainIndex_ = i;
        if (flags & (kOptNoSwitch | kOptSwitchOnce))
            otherIndex_ = i;
        if (flags & kOptParenthesised)
            groupIndex_ = i;
    }
    if (importFlag_)
        for (int i = 0; i < count_; ++i)
            ownMatchers_.push_back(std::make_unique<descriptionMatcher>(set.Description(i)));
    otherWrittenLast_ = otherIndex_ != -1;
    for (int i = 0; i < count_; ++i)
        if (IsNamingSlot(i) && i > otherIndex_)
            otherWrittenLast_ = false;
}

bool optionStringParser::IsNamingSlot(int index) const {
    if (index == otherIndex_)
        return false;
    const option &d = set_.Description(index);
    const uint32_t type = d.Type(), flags = d.Options();
    return (type & kTypeText) && (type & kTypeWordList) &&
           !(type & (kTypeToggleText | kTypeFirstSwitchOnly)) &&
           !(flags & (kOptValueOnly | kOptNoSwitch | kOptSwitchOnce | kOptNeverWritten | kOptParenthesised));
}

std::string optionStringParser::NameOfValue(const std::string &value) const {
    const std::vector<shellWord> words = SplitShellWords(value);
    if (words.empty())
        return std::string();
    return words[0].value.substr(0, words[0].value.find('='));
}

std::string optionStringParser::NameOfOtherWord(const std::string &word) const {
    const std::vector<shellWord> words = SplitShellWords(word);
    if (words.size() != 1)
        return std::string();
    for (int i = 0; i < count_; ++i) {
        Value value;
        if (IsNamingSlot(i) && set_.Description(i).Match(words[0].value, value) != kNoMatch &&
            !IsEmptyValue(value))
            return NameOfValue(QuoteShellWord(*value));
    }
    return std::string();
}

// Notes the slot of every name that a value of slot index names.
void optionStringParser::NoteNames(int index, const Value &value,
                                   std::unordered_map<std::string, int> &last) const {
    if (IsEmptyValue(value) || !otherWrittenLast_)
        return;
    const bool naming = IsNamingSlot(index);
    if (!naming && index != otherIndex_)
        return;
    for (const std::string &w : ShellWordTexts(*value)) {
        const std::string name = naming ? NameOfValue(w) : NameOfOtherWord(w);
        if (name.empty())
            continue;
        int &slot = last.try_emplace(name, index).first->second;
        slot = std::max(slot, index);
    }
}

int optionStringParser::IndexOfTag(kit::Name tag) const {
    int i = set_.GetSingleOptionPosition(tag);
    return i < 0 ? 0 : i;
}

int optionStringParser::MatchCandidate(size_t c, const std::string &word, Value &valueOut,
                                       kit::Name &tagOut) const {
    if (!importFlag_)
        return set_.Description(static_cast<int>(c)).Match(word, valueOut);
    if (c < ownMatchers_.size())
        return ownMatchers_[c]->Match(word, valueOut, tagOut);
    return set_.Matchers()[c - ownMatchers_.size()]->Match(word, valueOut, tagOut);
}

int optionStringParser::ClassifyToken(const std::string &word) {
    size_t candidates =
        importFlag_ ? ownMatchers_.size() + set_.Matchers().size() : static_cast<size_t>(count_);
    bool blankPrefix = prefixes_.find(' ') != std::string::npos;
    bool tried = false;
    for (char prefix : prefixes_) {
        bool begins = !word.empty() && word[0] == prefix;
        if (!begins && !blankPrefix)
            continue;
        // Every candidate answers the same word the same way, so one round of asking is enough.
        if (!tried) {
            tried = true;
            for (size_t c = 0; c < candidates; ++c) {
                Value value;
                kit::Name tag;
                int r = MatchCandidate(c, word, value, tag);
                if (r == kMatchNone)
                    continue;
                if (tag)
                    currentIndex_ = IndexOfTag(tag);
                else if (importFlag_ && c >= ownMatchers_.size())
                    currentIndex_ = 0;
                else
                    currentIndex_ = static_cast<int>(c);
                if (value) {
                    currentText_ = *value;
                    if (r & kMatchOption)
                        r |= kMatchWithValue;
                } else {
                    currentText_ = word;
                }
                return r;
            }
        }
        if (begins) {
            if (otherIndex_ != -1)
                currentText_ = word;
            if (!blankPrefix)
                return kMatchNone;
        }
    }
    if (!expectingValue_ && otherIndex_ == -1 && plainIndex_ == -1)
        return kMatchPlain;
    currentText_ = word;
    return kMatchPlain;
}

ValueArray optionStringParser::Parse(std::string_view optionString, kit::Name tag, int version) {
    ValueArray values(static_cast<size_t>(count_));
    std::vector<std::string> words;
    {
        // Words as the shell makes them of the text: a quoted stretch (single or double quotes, or
        // a backslash before a blank) stays in its word, as it is written.
        parenthesisGroup group;
        for (const std::string &w : ShellWordTexts(optionString)) {
            if (groupIndex_ == -1) {
                words.push_back(w);
            } else if (auto joined = JoinParenthesisedTokens(group, w, '(', ')')) {
                words.push_back(std::move(*joined));
            }
        }
        if (auto rest = group.Flush())
            words.push_back(std::move(*rest));
    }
    size_t first = 0;
    if (!importFlag_ && !words.empty()) {
        kit::Name element;
        kit::Name tool = optionSet::DecodeOptionMacroName(words[0], &element, version, 0);
        if (tool == set_.ToolTag() && !element) {
            if (kit::Name project = optionSet::GetProjectTagFromElementTag(tag)) {
                if (OptValueArray inherited = set_.FindValueTable(project)) {
                    values = std::move(*inherited);
                    values.resize(static_cast<size_t>(count_));
                }
            }
            first = 1;
        }
    }
    // The slot written last that holds a word naming each name: a word naming it again is not
    // written before that (for one macro, the last of its defining and undefining words wins).
    std::unordered_map<std::string, int> lastSlotOfName;
    for (int i = 0; i < count_; ++i)
        NoteNames(i, values[static_cast<size_t>(i)], lastSlotOfName);
    bool recognising = true;
    std::optional<std::string> pending;
    int pendingCount = -1;
    auto dropPending = [&] {
        pending.reset();
        pendingCount = -1;
    };
    // A switch the set does not know may take the plain word after it as its value, as the tool
    // reads it (the librarian's "-r name"): the two stay together, in their order, among the plain
    // words, where the set has a place for those apart from the other options. The switch waits
    // for the next word to tell.
    const bool holdUnknown = plainIndex_ != -1 && otherIndex_ != -1 && plainIndex_ != otherIndex_;
    std::optional<std::string> heldSwitch;
    // Adds a word to a slot in place: a slot of many words grows by the word, not by a copy of
    // everything it held.
    auto appendWord = [&](int index, const std::string &text) {
        Value &slot = values[static_cast<size_t>(index)];
        if (slot && !slot->empty()) {
            *slot += ' ';
            *slot += text;
        } else {
            slot = text;
        }
    };
    auto append = [&](int index, const std::string &text) {
        NoteNames(index, text, lastSlotOfName);
        appendWord(index, text);
    };
    auto releaseSwitch = [&] {
        if (heldSwitch)
            append(otherIndex_, *heldSwitch);
        heldSwitch.reset();
    };
    for (size_t k = first; k < words.size(); ++k) {
        const std::string &w = words[k];
        bool complete = true;
        if (!recognising) {
            releaseSwitch();
            appendMode_ = 1;
            currentText_ = w;
        } else {
            int r = ClassifyToken(w);
            if (heldSwitch && !((r & kMatchPlain) && !expectingValue_))
                releaseSwitch();
            if (r & kMatchNone) {
                if (otherIndex_ != -1 && holdUnknown && !expectingValue_) {
                    heldSwitch = currentText_;
                    complete = false;
                } else if (otherIndex_ != -1) {
                    appendMode_ = 1;
                    currentIndex_ = otherIndex_;
                } else {
                    complete = false;
                    dropPending();
                }
            } else if (r & kMatchPlain) {
                if (!expectingValue_) {
                    if (heldSwitch) {
                        currentText_ = *heldSwitch + " " + currentText_;
                        heldSwitch.reset();
                    }
                    if (otherIndex_ != -1 || plainIndex_ != -1) {
                        // a plain word is the value of the option that takes plain words (a
                        // tool's libraries) where there is one, else one of the other options
                        currentIndex_ = plainIndex_ != -1 ? plainIndex_ : otherIndex_;
                        appendMode_ = 1;
                    } else {
                        complete = false;
                        dropPending();
                    }
                } else if (pendingCount < 0) {
                    // The value of the switch before it: written joined to the switch, where the
                    // shell expands no tilde, so the tilde the shell expanded here is expanded now.
                    currentText_ = ExpandLeadingTilde(currentText_);
                } else {
                    *pending += currentText_;
                    if (++pendingCount < 2) {
                        *pending += ' ';
                        complete = false;
                    } else {
                        currentText_ = *pending;
                    }
                }
            } else {
                if (r & kMatchAppend)
                    appendMode_ = 1;
                if (r & kMatchOption) {
                    appendMode_ = (r & kMatchAppendValue) ? 1 : 0;
                    if (!(r & kMatchWithValue)) {
                        expectingValue_ = 1;
                        complete = false;
                        if (r & kMatchTwoWords) {
                            pendingCount = 0;
                            pending = std::string();
                        }
                    }
                    if (r & kMatchEndsRecognition)
                        recognising = false;
                }
            }
        }
        if (complete && currentIndex_ != -1 && currentIndex_ < count_) {
            if (otherWrittenLast_ && IsNamingSlot(currentIndex_)) {
                auto last = lastSlotOfName.find(NameOfValue(currentText_));
                if (last != lastSlotOfName.end() && last->second > currentIndex_) {
                    // written as the word it stands for, among the other options
                    std::string word;
                    set_.Description(currentIndex_).AppendToOptionString(currentText_, word);
                    while (!word.empty() && word.back() == ' ')
                        word.pop_back();
                    currentIndex_ = otherIndex_;
                    currentText_ = word;
                    appendMode_ = 1;
                }
            }
            NoteNames(currentIndex_, currentText_, lastSlotOfName);
            if (appendMode_) {
                appendWord(currentIndex_, currentText_);
                appendMode_ = 0;
            } else {
                values[static_cast<size_t>(currentIndex_)] = currentText_;
            }
            expectingValue_ = 0;
            dropPending();
        }
    }
    releaseSwitch();
    return values;
}

} // namespace pwb
