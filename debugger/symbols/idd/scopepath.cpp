/*
 * Holds a position as an optional name, an optional list of numbers and a statement index, prints
 * it, and orders or compares two of them.
 */
#include <algorithm>

#include "debugger/symbols/idd/idd.h"

ScopePath::ScopePath(const char *name, const std::int32_t *lines, std::int32_t count, std::int32_t statement)
    : statementIndex(statement) {
    if (name) {
        hasName_ = true;
        name_ = name;
    }
    // A count of 0 still marks the list as present; a null pointer or a negative count does not.
    if (lines && count >= 0) {
        hasList_ = true;
        lines_.assign(lines, lines + count);
    }
}

std::string ScopePath::Format() const {
    if (hasList_ && !lines_.empty() && lines_[0] != 0) {
        std::string text = "<" + name_ + " ";
        for (std::size_t i = 0; i + 1 < lines_.size(); ++i)
            text += std::to_string(lines_[i]) + ", ";
        return text + std::to_string(lines_.back()) + " " + std::to_string(statementIndex) + ">";
    }
    return hasName_ ? "<" + name_ + ">" : "<>";
}

// The shorter list is padded with zeros, so {4} ties with {4, 0} and precedes {4, 2}.
bool PrecedesOrEqual(const ScopePath &a, const ScopePath &b) {
    const std::vector<std::int32_t> &x = a.Lines(), &y = b.Lines();
    std::size_t n = std::max(x.size(), y.size());
    for (std::size_t i = 0; i < n; ++i) {
        std::int32_t l = i < x.size() ? x[i] : 0, r = i < y.size() ? y[i] : 0;
        if (l != r)
            return l < r;
    }
    return true;
}

// The statement index is not compared, and a path without a name matches nothing.
bool SamePosition(const ScopePath &a, const ScopePath &b) {
    return a.HasName() && b.HasName() && std::string_view(a.Name()) == b.Name() && a.Count() == b.Count() &&
           a.Lines() == b.Lines();
}
