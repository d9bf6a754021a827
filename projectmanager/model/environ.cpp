#include "projectmanager/model/environ.h"

#include <cstdlib>

namespace pwb {

namespace {
std::string Trim(const std::string &s) {
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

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

environVariable::environVariable(const std::string &text) {
    size_t eq = text.find('=');
    name_ = Trim(text.substr(0, eq));
    std::string value = eq == std::string::npos ? std::string() : Trim(text.substr(eq + 1));
    assignment_ = name_ + "=" + value;
}

int environVariable::Put() const {
    if (name_.empty())
        return 1;
    return ::setenv(name_.c_str(), Value().c_str(), 1) == 0 ? 0 : 1;
}

void environVariable::Remove(int) const {
    if (!name_.empty())
        ::unsetenv(name_.c_str());
}

const std::array<const char *, 8> &parseData::DelimiterKeys() {
    static const std::array<const char *, 8> keys = {"filenameLeftDelimiter",    "filenameRightDelimiter",
                                                     "lineLeftDelimiter",        "lineRightDelimiter",
                                                     "errorCodeLeftDelimiter",   "errorCodeRightDelimiter",
                                                     "descriptionLeftDelimiter", "descriptionRightDelimiter"};
    return keys;
}

parseData::parseData(const kit::ResDict &parse, kit::Name tag) : toolTag(tag) {
    if (const std::string *s = parse.FindString("sequenceParsing"))
        sequence = s->substr(0, 6);
    errorKeywords = Keywords(parse.FindString("errorTypeKey"));
    warningKeywords = Keywords(parse.FindString("warningTypeKey"));
    for (size_t i = 0; i < delimiters.size(); ++i)
        if (const std::string *s = parse.FindString(DelimiterKeys()[i]))
            delimiters[i] = *s;
}

} // namespace pwb
