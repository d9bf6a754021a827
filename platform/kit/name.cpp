/*
 * Interns texts in one mutex-guarded table, so that a name is a single pointer and comparing names
 * needs no lock.
 */
#include "platform/kit/name.h"

#include <mutex>
#include <unordered_set>

namespace kit {
namespace {

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

struct Table {
    std::mutex lock;
    std::unordered_set<std::string, TextHash, std::equal_to<>> texts;
};

Table &NameTable() {
    static Table *table = new Table; // never destroyed: names outlive every static object
    return *table;
}

const std::string kEmpty;

} // namespace

Name::Name(std::string_view text) {
    Table &t = NameTable();
    std::lock_guard<std::mutex> hold(t.lock);
    auto it = t.texts.find(text);
    if (it == t.texts.end())
        it = t.texts.emplace(text).first;
    // Elements of an unordered_set keep their address through a rehash, and none are erased, so
    // the pointer stays valid.
    text_ = &*it;
}

const std::string &Name::Text() const { return text_ ? *text_ : kEmpty; }

} // namespace kit
