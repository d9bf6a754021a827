// The include and dependency tables: the files the plug-in has scanned for one tag, each with the
// entries of the files it includes, so that each file is scanned once per table.
#pragma once

#include "platform/kit/path.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace pwb {

class includeEntry {
  public:
    includeEntry(const std::string &name, int capacity);
    // Records an included entry (owned by the table); ignored once the entry is full.
    void AddEntry(includeEntry *included);
    // Lists the entry and, depth first, what it includes: each entry still marked is listed once
    // (unless checkExists is set and its file is missing) and unmarked; cycles end there.
    void GetIncludeList(std::vector<kit::Path> *list, unsigned checkExists);

    const std::string &Name() const { return name_; }
    int Capacity() const { return capacity_; }
    int Count() const { return static_cast<int>(includes_.size()); }
    unsigned mark = 0;

  private:
    std::string name_;
    int capacity_;
    std::vector<includeEntry *> includes_;
};

class includeTable {
  public:
    explicit includeTable(const std::string &name) : name_(name) {}
    void AddEntry(includeEntry *entry); // takes the entry over
    includeEntry *SearchFor(const std::string &name) const;
    // Marks the entries first to last with value when 0 <= first <= last <= count - 1: 1; else 0.
    unsigned SetSearchable(int first, int last, unsigned value);
    void Clear();

    const std::string &Name() const { return name_; }
    int Count() const { return static_cast<int>(entries_.size()); }
    int Capacity() const { return capacity_; }
    includeEntry *EntryAt(int i) const { return entries_[static_cast<size_t>(i)].get(); }

  private:
    int capacity_ = 100;
    std::vector<std::unique_ptr<includeEntry>> entries_;
    std::unordered_map<std::string, includeEntry *> byName_; // the first entry of each name
    std::string name_;
};

} // namespace pwb
