// Option descriptions made in code for the tests.
#pragma once

#include "platform/kit/resource.h"

#include <string>
#include <vector>

namespace pwbtest {

// Builds one option entry. The Options key is written only for a nonzero value, so 0 gives a
// description without that key.
inline kit::ResDict Entry(const std::string &tag, int type, const std::string &string, int options = 0,
                          char switchChar = '-') {
    kit::ResDict d;
    d.Set(kit::Name("Tag"), kit::ResValue(kit::Name(tag)));
    d.Set(kit::Name("Switch"), kit::ResValue(switchChar));
    d.Set(kit::Name("Type"), kit::ResValue(int32_t(type)));
    if (options)
        d.Set(kit::Name("Options"), kit::ResValue(int32_t(options)));
    d.Set(kit::Name("String"), kit::ResValue(string));
    return d;
}

// Lets Entry fill the common keys with an empty String, then sets the same key again with the list
// in its place.
inline kit::ResDict ListEntry(const std::string &tag, int type, std::vector<std::string> entries,
                              int options = 0, char switchChar = '-') {
    kit::ResDict d = Entry(tag, type, "", options, switchChar);
    d.Set(kit::Name("String"), kit::ResValue(std::move(entries)));
    return d;
}

// The defaults -2 and -1 mean that Index and Type are left out. An index of -1 is therefore
// written as a value, while a type of -1 cannot be.
inline kit::ResDict Alias(const std::string &tag, const std::string &text, int index = -2, int type = -1) {
    kit::ResDict d;
    d.Set(kit::Name("Tag"), kit::ResValue(kit::Name(tag)));
    d.Set(kit::Name("String"), kit::ResValue(text));
    if (index != -2)
        d.Set(kit::Name("Index"), kit::ResValue(int32_t(index)));
    if (type != -1)
        d.Set(kit::Name("Type"), kit::ResValue(int32_t(type)));
    return d;
}

// The option key is written even for an empty list, the alias key only when there are aliases.
inline kit::ResDict Tool(std::vector<kit::ResDict> options, std::vector<kit::ResDict> aliases = {}) {
    kit::ResDict d;
    d.Set(kit::Name("option"), kit::ResValue(std::move(options)));
    if (!aliases.empty())
        d.Set(kit::Name("alias"), kit::ResValue(std::move(aliases)));
    return d;
}

} // namespace pwbtest
