#include "projectmanager/model/strutil.h"

#include <cstdlib>
#include <unordered_set>

namespace pwb {

bool quotedTokenizer::NextPiece(std::string_view delimiters, size_t &start, size_t &end) {
    size_t n = copy_.size();
    size_t p = pos_;
    while (p < n && delimiters.find(copy_[p]) != std::string_view::npos)
        ++p;
    if (p >= n) {
        pos_ = n;
        return false;
    }
    start = p;
    while (p < n && delimiters.find(copy_[p]) == std::string_view::npos)
        ++p;
    end = p;
    pos_ = p < n ? p + 1 : n; // the delimiter after the token is used up, as strtok overwrites it
    return true;
}

std::optional<std::string_view> quotedTokenizer::Next(std::string_view delimiters) {
    started_ = true;
    size_t start, end;
    if (!NextPiece(delimiters, start, end))
        return std::nullopt;
    auto quotes = [&](size_t a, size_t b) {
        size_t count = 0;
        for (size_t i = a; i < b; ++i)
            count += copy_[i] == '"';
        return count;
    };
    if (quotes(start, end) % 2 == 1) {
        size_t pieceStart, pieceEnd;
        while (NextPiece(delimiters, pieceStart, pieceEnd)) {
            copy_[end] = ' '; // the terminator after the text gathered so far
            end = pieceEnd;
            if (quotes(pieceStart, pieceEnd) > 0)
                break;
        }
    }
    return std::string_view(copy_).substr(start, end - start);
}

void MakeLowerCase(std::string &text) {
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
}

namespace {

using NameSet = std::unordered_set<std::string>;

std::string EnvValue(const std::string &name) {
    const char *v = std::getenv(name.c_str());
    return v ? std::string(v) : std::string();
}

void ReplaceAll(std::string &text, const std::string &from, const std::string &to) {
    std::string out;
    size_t pos = 0, hit;
    while ((hit = text.find(from, pos)) != std::string::npos) {
        out.append(text, pos, hit - pos);
        out += to;
        pos = hit + from.size();
    }
    if (pos == 0)
        return;
    out.append(text, pos, std::string::npos);
    text = std::move(out);
}

std::string ExpandPercent(std::string text, NameSet &seen) {
    for (;;) {
        size_t open = text.find('%');
        if (open == std::string::npos)
            return text;
        size_t close = text.find('%', open + 1);
        if (close == std::string::npos)
            return text;
        std::string name = text.substr(open + 1, close - open - 1);
        if (!seen.insert(name).second)
            return text; // met again: the variable leads back to itself
        ReplaceAll(text, "%" + name + "%", EnvValue(name));
    }
}

} // namespace

std::string ExpandPercentVariables(std::string text) {
    NameSet seen;
    return ExpandPercent(std::move(text), seen);
}

std::string ExpandEnvironmentMacros(std::string text) {
    // Each "$(" reference expanded makes the rest of the text go through the same steps again and
    // then through the percent expansion; the loop does that without recursion.
    NameSet seen, percentSeen;
    bool expanded = false;
    for (;;) {
        size_t open = text.find("$(");
        if (open == std::string::npos)
            return ExpandPercent(std::move(text), percentSeen);
        size_t close = text.find(')', open + 2);
        if (close == std::string::npos)
            break;
        std::string name = text.substr(open + 2, close - open - 2);
        if (!seen.insert(name).second)
            break;
        ReplaceAll(text, "$(" + name + ")", EnvValue(name));
        expanded = true;
    }
    return expanded ? ExpandPercent(std::move(text), percentSeen) : text;
}

MacroExpansionList MakeExpansionList(const MacroList &macros) {
    MacroExpansionList list;
    list.reserve(macros.size());
    for (const auto &[name, value] : macros)
        list.push_back({"$(" + name + ")", value, 0});
    return list;
}

namespace {

std::string Substitute(std::string text, MacroExpansionList &list, int &error, int depth) {
    if (depth > kMaxMacroNesting) {
        error = kMacroLoopError;
        return text;
    }
    bool changed;
    do {
        changed = false;
        for (macroExpansionEntry &e : list) {
            size_t hit;
            while ((hit = text.find(e.reference)) != std::string::npos) {
                changed = true;
                if (e.busy) {
                    error = kMacroLoopError;
                    return text;
                }
                e.busy = 1;
                e.value = Substitute(std::move(e.value), list, error, depth + 1);
                if (error)
                    return text;
                e.busy = 0;
                text.replace(hit, e.reference.size(), e.value);
            }
        }
    } while (!error && changed && BeginsWithMacroReference(text));
    return text;
}

} // namespace

std::string SubstituteMacros(std::string text, MacroExpansionList &list, int &error) {
    return Substitute(std::move(text), list, error, 1);
}

std::string ExpandMacros(std::string text, const MacroList &macros) {
    MacroExpansionList list = MakeExpansionList(macros);
    int error = 0;
    bool changed;
    do {
        changed = false;
        for (macroExpansionEntry &e : list) {
            size_t hit;
            while (!error && (hit = text.find(e.reference)) != std::string::npos) {
                changed = true;
                e.busy = 1;
                e.value = Substitute(std::move(e.value), list, error, 1);
                e.busy = 0;
                if (error)
                    break;
                text.replace(hit, e.reference.size(), e.value);
            }
            if (error)
                break;
        }
    } while (!error && changed && BeginsWithMacroReference(text));
    return text;
}

std::string DoubleDollarSigns(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        if (c == '$')
            out += '$';
    }
    return out;
}

int BeginsWithMacroReference(std::string_view text) { return text.substr(0, 2) == "$(" ? 1 : 0; }

int IsValidEnvironmentValue(std::string_view text) {
    if (text.find("$(") != std::string_view::npos || text.find(')') != std::string_view::npos)
        return 0;
    size_t pos = 0;
    while ((pos = text.find('%', pos)) != std::string_view::npos) {
        size_t close = text.find('%', pos + 1);
        if (close == std::string_view::npos)
            return 0;
        pos = close + 1;
    }
    return 1;
}

} // namespace pwb
