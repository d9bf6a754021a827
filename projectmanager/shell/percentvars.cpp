/*
 * Replaces percent references in a command line by the values of registered entries. Substitute
 * cuts the command at each '%', Lookup asks the entries in order, and the entry that answers
 * refines its value and quotes it for the command's form. The reference's text, the offset of its
 * unread rest and the form are kept in members between these steps, so one table serves one
 * substitution at a time.
 */
#include "projectmanager/shell/percentvars.h"

#include "platform/os/process.h"

namespace pwb {

bool NeedsCommandQuoting(std::string_view value) {
    return value.find_first_of(" \t\n\r\"'\\$`;&|<>()*?[#~") != std::string_view::npos;
}

namespace {

// Nothing is special between single quotes except the quote itself, which is closed, escaped and
// reopened: it's becomes 'it'\''s'.
std::string QuoteForShell(std::string_view value) {
    std::string out = "'";
    for (char c : value) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

} // namespace

std::string QuoteArgument(std::string_view value, commandForm form) {
    if (form == commandForm::kPlain || !NeedsCommandQuoting(value))
        return std::string(value);
    return form == commandForm::kArguments ? QuotedCommandWord(value) : QuoteForShell(value);
}

std::string QuoteOptionString(std::string_view options, commandForm form) {
    if (form != commandForm::kShell)
        return std::string(options);
    std::string out;
    for (const std::string &word : SplitCommandLine(options)) {
        if (!out.empty())
            out += ' ';
        out += QuoteArgument(word, form);
    }
    return out;
}

std::optional<std::string> percentVariable::GetValue(const std::string &name) {
    if (name != name_)
        return std::nullopt;
    return name_;
}

std::string percentVariable::Refine(const std::string &, const std::string &, std::size_t &, std::string value) {
    return value;
}

void percentVariables::Append(std::unique_ptr<percentVariable> entry) { entries_.push_back(std::move(entry)); }

std::string percentVariables::Substitute(const std::string &command, commandForm form) {
    form_ = form;
    std::size_t percent = command.find('%');
    std::string result = command.substr(0, percent);
    while (percent != std::string::npos) {
        std::size_t next = command.find('%', percent + 1);
        // A reference runs up to the next '%' and its name up to the first blank, so "%sn.o" asks
        // for "sn.o". In "%so TOOL" the offset starts at 3, on the argument.
        reference_ = command.substr(percent + 1, next == std::string::npos ? std::string::npos : next - percent - 1);
        std::size_t blank = reference_.find(' ');
        std::string name = reference_.substr(0, blank);
        restOffset_ = blank == std::string::npos ? reference_.size() : blank + 1;
        std::string value = Lookup(name);
        // Refine may have moved the offset past an argument; what remains is the user's text and
        // goes in unquoted. If "sn" gives a.c, "%sn -o x" becomes "a.c -o x " with a blank at the
        // end.
        if (blank != std::string::npos)
            value += ' ' + reference_.substr(std::min(restOffset_, reference_.size())) + ' ';
        result += value;
        percent = next;
    }
    reference_.clear();
    restOffset_ = 0;
    return result;
}

std::string percentVariables::Lookup(const std::string &name) {
    for (const std::unique_ptr<percentVariable> &entry : entries_)
        if (std::optional<std::string> value = entry->GetValue(name))
            return entry->Quote(entry->Refine(name, reference_, restOffset_, std::move(*value)), form_);
    return "%" + name;
}

} // namespace pwb
