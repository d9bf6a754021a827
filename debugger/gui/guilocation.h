// A position in the target program as the engine prints it: a source position "<module l0, l1 t>"
// (a line in the module, then a line in each include level, then a tail number) or an address.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class GuiLocation {
  public:
    static constexpr int kMaxEntries = 100;
    struct Entry {
        std::string module; // at most 511 characters
        int line = -1;
    };
    // The entries of a location: the first two (the module's line and one include level) are held in
    // the location itself, deeper levels after them in a block of their own, so that a list of
    // thousands of locations makes no allocation for each.
    class Entries {
      public:
        std::size_t size() const { return size_; }
        bool empty() const { return size_ == 0; }
        Entry &operator[](std::size_t i) { return i < kHeld ? held_[i] : more_[i - kHeld]; }
        const Entry &operator[](std::size_t i) const { return i < kHeld ? held_[i] : more_[i - kHeld]; }
        Entry &back() { return (*this)[size_ - 1]; }
        const Entry &back() const { return (*this)[size_ - 1]; }
        void push_back(Entry entry) {
            if (size_ < kHeld)
                held_[size_] = std::move(entry);
            else
                more_.push_back(std::move(entry));
            ++size_;
        }
        // Keeps the first n entries, adding empty ones up to n.
        void resize(std::size_t n) {
            while (size_ > n)
                PopBack();
            while (size_ < n)
                push_back({});
        }
        void assign(std::size_t n, const Entry &entry) {
            resize(0);
            for (std::size_t i = 0; i < n; ++i)
                push_back(entry);
        }

      private:
        static constexpr std::size_t kHeld = 2;
        void PopBack() {
            --size_;
            if (size_ < kHeld)
                held_[size_] = Entry{};
            else
                more_.pop_back();
        }
        std::array<Entry, kHeld> held_{};
        std::vector<Entry> more_;
        std::size_t size_ = 0;
    };

    GuiLocation() { Clear(); }

    void Clear();
    // A whole source file from its start: entry 0 is {file, 1}, valid.
    void SetFile(std::string_view fileName);
    // One more include level with the line; nothing once 99 entries are held.
    void AddLine(int line);
    // Nonzero when the two differ: for a source position the tail, the count, the module and the
    // lines; for an address only the address text.
    int Differs(const GuiLocation &other) const;
    // "(No scope data)", the address text, "<lib>" for a library, else "<module l0, l1 tail>"; at
    // most 543 characters.
    std::string GetLabel() const;
    // Reads the engine's text; with resolve, the include levels of a source position are named.
    void Parse(std::string_view text, int resolve);
    // Names the module of every include level by asking the engine, until a level stays unnamed.
    void ResolveModule();

    std::string addressText; // at most 255 characters
    std::string wptrText;    // at most 255 characters
    // The entries in use (count of them, at most kMaxEntries): entry 0 the module and its line, then
    // one per include level.
    Entries entries;
    int count = 1;
    int addressForm = 0;
    int tail = 0;
    int valid = 0;
};

// The id of the window on whose behalf the include levels are resolved: the main code window once a
// code window kind fills the hook, else 0 (the command window).
using MainCodeWindowHook = int (*)();
void SetMainCodeWindowHook(MainCodeWindowHook hook);
int MainCodeWindowId();
