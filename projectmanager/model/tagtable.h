// Values kept per tag: the toolset level under "ToolsetList", a default under "DefaultList", and one
// value per project tag, in the order the tags were added.
#pragma once

#include "platform/kit/name.h"

#include <memory>
#include <utility>
#include <vector>

namespace pwb {

template <class T> class tagTable {
  public:
    static kit::Name ToolsetKey() { return kit::Name("ToolsetList"); }
    static kit::Name DefaultKey() { return kit::Name("DefaultList"); }

    // Stores the value under the tag and gives back the value it replaces. A null tag or value
    // stores nothing and gives null back.
    std::unique_ptr<T> Set(kit::Name tag, std::unique_ptr<T> value) {
        if (!tag || !value)
            return nullptr;
        for (auto &row : rows_)
            if (row.first == tag) {
                std::swap(row.second, value);
                return value;
            }
        rows_.emplace_back(tag, std::move(value));
        return nullptr;
    }
    T *Get(kit::Name tag) const {
        if (!tag)
            return nullptr;
        for (const auto &row : rows_)
            if (row.first == tag)
                return row.second.get();
        return nullptr;
    }
    void Remove(kit::Name tag) {
        for (auto it = rows_.begin(); it != rows_.end(); ++it)
            if (it->first == tag) {
                rows_.erase(it);
                return;
            }
    }
    // The first row tagged oldTag gets newTag; nothing checks whether newTag is there already.
    void Rename(kit::Name oldTag, kit::Name newTag) {
        for (auto &row : rows_)
            if (row.first == oldTag) {
                row.first = newTag;
                return;
            }
    }

    std::unique_ptr<T> SetToolset(std::unique_ptr<T> value) { return Set(ToolsetKey(), std::move(value)); }
    T *GetToolset() const { return Get(ToolsetKey()); }
    void RemoveToolset() { Remove(ToolsetKey()); }
    std::unique_ptr<T> SetDefault(std::unique_ptr<T> value) { return Set(DefaultKey(), std::move(value)); }
    T *GetDefault() const { return Get(DefaultKey()); }

    size_t Size() const { return rows_.size(); }
    kit::Name TagAt(size_t i) const { return rows_[i].first; }
    T *ValueAt(size_t i) const { return rows_[i].second.get(); }

  private:
    std::vector<std::pair<kit::Name, std::unique_ptr<T>>> rows_;
};

} // namespace pwb
