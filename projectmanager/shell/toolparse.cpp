/*
 * Turns the lines of a tool's output into error items and collects them in a record.
 * ParseToolOutput builds an errorItem per line, and its constructor asks the plug-in's parser
 * first. If that declines or is absent, the letters of the settings' sequence are worked through
 * from left to right. The steps share one position in the line, which moves forward on a match, so
 * the order of the letters decides what each can still find.
 */
#include "projectmanager/shell/toolparse.h"

namespace pwb {

namespace {

// Indexes of the delimiter pairs in parseData::delimiters.
enum { kFileDelimiters = 0, kLineDelimiters = 2, kCodeDelimiters = 4, kDescriptionDelimiters = 6 };

// A pair is named by the index of its left delimiter, and the right one follows it: the line
// number uses entries 2 and 3.
Value Extract(const parseData &settings, int pair, const std::string &line, std::size_t &position) {
    return ExtractField(line, position, settings.delimiters[pair], settings.delimiters[pair + 1]);
}

// The first keyword that occurs from the position on moves the position behind it.
bool FindKeyword(const std::vector<std::string> &keywords, const std::string &line, std::size_t &position) {
    // The order of the list decides, not the order in the line. With the keywords "error fatal",
    // the text "fatal error" matches "error" and the position moves behind both words.
    for (const std::string &keyword : keywords) {
        std::size_t at = line.find(keyword, position);
        if (at != std::string::npos) {
            position = at + keyword.size();
            return true;
        }
    }
    return false;
}

} // namespace

Value ExtractField(const std::string &line, std::size_t &position, const std::optional<std::string> &left,
                   const std::optional<std::string> &right) {
    if (!left && !right)
        return std::nullopt;
    if (!left) {
        std::size_t end = line.find(*right, position);
        if (end == std::string::npos)
            return std::nullopt;
        Value text = line.substr(position, end - position);
        // The position stays on the delimiter so that the next field can use it as its left one,
        // as "(" does in "f.c(12)".
        position = end;
        return text;
    }
    std::size_t start = line.find(*left, position);
    if (start == std::string::npos)
        return std::nullopt;
    if (!right) {
        Value text = line.substr(start + left->size());
        position = line.size();
        return text;
    }
    // The search starts one behind the start of the left delimiter, so equal delimiters such as
    // ":" and ":" do not match the same character twice.
    std::size_t end = line.find(*right, start + 1);
    if (end == std::string::npos)
        return std::nullopt;
    // A right delimiter that starts inside a longer left one leaves nothing between them.
    std::size_t from = start + left->size();
    // The comparison also keeps the unsigned subtraction from wrapping. For "a((b" with "((" and
    // "(", `from` is 3 and `end` is 2, which gives an empty field.
    Value text = end > from ? line.substr(from, end - from) : std::string();
    position = end;
    return text;
}

errorItem::errorItem(const parseData &settings, const std::string &line, GetParseDataDllFn parser) {
    // A true result means that the parser has filled the members itself, and the settings are not
    // used.
    if (parser && parser(line, &type, &description, &fileName, &lineNumber, &errorCode, settings.toolTag))
        return;
    std::size_t position = 0;
    for (char letter : settings.sequence) {
        switch (letter) {
        case 'C':
            errorCode = Extract(settings, kCodeDelimiters, line, position);
            break;
        case 'D':
            description = Extract(settings, kDescriptionDelimiters, line, position);
            break;
        case 'F':
            fileName = Extract(settings, kFileDelimiters, line, position);
            // Without a file name the rest of the line is kept as the description and the
            // remaining letters are skipped.
            if (!fileName) {
                description = line.substr(position);
                return;
            }
            break;
        case 'L':
            lineNumber = Extract(settings, kLineDelimiters, line, position);
            break;
        case 'T':
            // A later T can raise a warning to an error, but an error is final and then consumes
            // no more keywords.
            if (type != kError && FindKeyword(settings.errorKeywords, line, position))
                type = kError;
            if (type != kError && type != kWarning && FindKeyword(settings.warningKeywords, line, position))
                type = kWarning;
            break;
        default:
            break;
        }
        if (position > line.size())
            return;
    }
}

void toolOutputErrors::AddItem(errorItem item) {
    if (item.type == errorItem::kError)
        ++errorCount;
    else if (item.type == errorItem::kWarning)
        ++warningCount;
    // Adding at the front gives the newest line index 0.
    items_.push_front(std::move(item));
}

void ParseToolOutput(toolOutputErrors &record, const parseData &settings, const std::vector<std::string> &lines,
                     GetParseDataDllFn parser) {
    for (const std::string &line : lines)
        record.AddItem(errorItem(settings, line, parser));
}

} // namespace pwb
