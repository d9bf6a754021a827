/*
 * Parses environment assignments, applies them to the process environment and can record them in a
 * list; it also reads a tool's parse settings from a resource dictionary. The list is a single
 * static that exists between CreateEnvironmentVariableList and DestroyEnvironmentVariableList. Put
 * and Remove change the environment with or without it. While it exists, Put also records the
 * variable, and destroying the list unsets the recorded ones.
 */
#include "projectmanager/model/environ.h"

#include <cctype>
#include <cstdlib>
#include <optional>

namespace pwb {

namespace {
// Splits at spaces alone and stops after nine words. Runs of spaces make no empty words, so "
// error  fatal" gives two; null text gives none.
std::vector<std::string> Keywords(const std::string *text) {
    std::vector<std::string> words;
    if (!text)
        return words;
    size_t pos = 0;
    while (words.size() < 9) {
        size_t a = text->find_first_not_of(' ', pos);
        if (a == std::string::npos)
            break;
        size_t b = text->find(' ', a);
        words.push_back(text->substr(a, b == std::string::npos ? std::string::npos : b - a));
        if (b == std::string::npos)
            break;
        pos = b;
    }
    return words;
}
} // namespace

namespace {

// isspace is undefined for negative values other than EOF, which a plain char can hold, hence the
// cast.
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// An optional without a value means that no list is kept, which differs from an empty list.
std::optional<std::vector<environVariable>> &List() {
    static std::optional<std::vector<environVariable>> list;
    return list;
}

} // namespace

environVariable::environVariable(const std::string &text, bool askEnvironment) {
    std::size_t eq = text.find('=');
    // Text without "=" becomes the name as it stands, untrimmed. Its value is the current one if
    // askEnvironment is set and the variable exists, else empty.
    if (eq == std::string::npos) {
        name_ = text;
        const char *current = askEnvironment && !text.empty() ? std::getenv(text.c_str()) : nullptr;
        assignment_ = text + "=" + (current ? current : "");
        return;
    }
    // Blanks around the name and before the value are dropped, those after the value stay. The
    // first "=" splits, so " A = b=c " becomes "A=b=c ".
    std::size_t start = 0;
    while (start < eq && IsBlank(text[start]))
        ++start;
    std::size_t end = eq;
    while (end > start && IsBlank(text[end - 1]))
        --end;
    std::size_t value = eq + 1;
    while (value < text.size() && IsBlank(text[value]))
        ++value;
    name_ = text.substr(start, end - start);
    assignment_ = name_ + "=" + text.substr(value);
}

int environVariable::Find() const {
    const auto &list = List();
    if (!list)
        return -1;
    for (std::size_t i = 0; i < list->size(); ++i)
        if ((*list)[i].name_ == name_)
            return static_cast<int>(i);
    return -1;
}

// Returns 0 on success, and 1 for an empty name or when setenv fails.
int environVariable::Put() const {
    if (name_.empty())
        return 1;
    if (auto &list = List()) {
        // Replacing the row that has the same name keeps the list at one row per name.
        if (int row = Find(); row >= 0) {
            RemoveEnvironmentVariable((*list)[static_cast<std::size_t>(row)].name_);
            (*list)[static_cast<std::size_t>(row)] = *this;
        } else {
            list->push_back(*this);
        }
    }
    return ::setenv(name_.c_str(), Value().c_str(), 1) == 0 ? 0 : 1;
}

void environVariable::Remove(int removeRow) const {
    RemoveEnvironmentVariable(name_);
    if (removeRow)
        if (int row = Find(); row >= 0)
            List()->erase(List()->begin() + row);
}

void RemoveEnvironmentVariable(const std::string &name) {
    // unsetenv refuses a name holding "=" (and an empty one): such a name is never set.
    if (!name.empty() && name.find('=') == std::string::npos)
        ::unsetenv(name.c_str());
}

// Called while a list exists, emplace discards its rows without unsetting their variables.
void CreateEnvironmentVariableList() { List().emplace(); }

void DestroyEnvironmentVariableList() {
    auto &list = List();
    if (!list)
        return;
    // Passing 0 leaves the rows in place, as erasing one would invalidate this loop's iterator;
    // reset drops them together afterwards.
    for (const environVariable &v : *list)
        v.Remove(0);
    list.reset();
}

const std::vector<environVariable> *EnvironmentVariableList() {
    const auto &list = List();
    return list ? &*list : nullptr;
}

// The constructor below fills delimiters by the same index, so the order here decides which slot
// gets which text.
const std::array<const char *, 8> &parseData::DelimiterKeys() {
    static const std::array<const char *, 8> keys = {"filenameLeftDelimiter",    "filenameRightDelimiter",
                                                     "lineLeftDelimiter",        "lineRightDelimiter",
                                                     "errorCodeLeftDelimiter",   "errorCodeRightDelimiter",
                                                     "descriptionLeftDelimiter", "descriptionRightDelimiter"};
    return keys;
}

parseData::parseData(const kit::ResDict &parse, kit::Name tag) : toolTag(tag) {
    // At most six characters are kept; a shorter text is taken whole.
    if (const std::string *s = parse.FindString("sequenceParsing"))
        sequence = s->substr(0, 6);
    errorKeywords = Keywords(parse.FindString("errorTypeKey"));
    warningKeywords = Keywords(parse.FindString("warningTypeKey"));
    // A key that is absent leaves its slot as it was initialised.
    for (size_t i = 0; i < delimiters.size(); ++i)
        if (const std::string *s = parse.FindString(DelimiterKeys()[i]))
            delimiters[i] = *s;
}

} // namespace pwb
