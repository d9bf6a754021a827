// The option string parser: splits an option string into words and hands each word to the
// descriptions (or, for imported strings, to the import matchers) of an option set, giving one value
// per description.
#pragma once

#include "platform/kit/name.h"
#include "projectmanager/model/optset.h"
#include "projectmanager/model/values.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pwb {

// Match result bits.
inline constexpr int kMatchOption = 0x0001, kMatchAppendValue = 0x0002, kMatchAppend = 0x0010,
                     kMatchTwoWords = 0x0040, kMatchEndsRecognition = 0x0080, kMatchNone = 0x0400,
                     kMatchWithValue = 0x0800, kMatchPlain = 0x1000;

// Joins the words of a parenthesised group into one text, word by word.
class parenthesisGroup {
  public:
    // The grouped text, or none while the group goes on in the next word.
    std::optional<std::string> Join(std::string_view word, char open, char close);
    // The text gathered of a group that the string left open (state cleared), or none.
    std::optional<std::string> Flush();

  private:
    int inGroup_ = 0;
    int depth_ = 0;
    std::string gathered_;
};

std::optional<std::string> JoinParenthesisedTokens(parenthesisGroup &state, std::string_view word, char open,
                                                   char close);

class optionStringParser {
  public:
    optionStringParser(const optionSet &set, int importFlag);

    // One value per description; tag may be null; version is the options folder's version number.
    ValueArray Parse(std::string_view optionString, kit::Name tag, int version);
    int ClassifyToken(const std::string &word);

    const std::string &Prefixes() const { return prefixes_; }
    int PlainIndex() const { return plainIndex_; }
    int OtherIndex() const { return otherIndex_; }
    int GroupIndex() const { return groupIndex_; }
    // The name an option word names where the order of the words naming it means something (the
    // macro of "-DX=1" or "-UX": for one macro the last of them wins); empty for any other word.
    std::string NameOfOtherWord(const std::string &word) const;

  private:
    int MatchCandidate(size_t candidate, const std::string &word, Value &valueOut, kit::Name &tagOut) const;
    int IndexOfTag(kit::Name tag) const;
    // Words whose order means something: the name a word of a switched word list names (the text
    // of its value before any '='), and the name a word left to the other options names.
    bool IsNamingSlot(int index) const;
    std::string NameOfValue(const std::string &value) const;
    void NoteNames(int index, const Value &value, std::unordered_map<std::string, int> &last) const;

    const optionSet &set_;
    int count_;
    std::string prefixes_;
    int plainIndex_ = -1, otherIndex_ = -1, groupIndex_ = -1;
    // The other options are written after every naming slot: a word that would be written before a
    // word naming the same thing that came earlier goes there instead, keeping their order.
    bool otherWrittenLast_ = false;
    std::vector<std::unique_ptr<descriptionMatcher>> ownMatchers_;
    int importFlag_;
    int currentIndex_ = -1;
    std::string currentText_;
    int expectingValue_ = 0;
    int appendMode_ = 0;
};

} // namespace pwb
