// The simulator's settings block: one slot per row of the option name table, each holding nothing
// or one text NAME=value of any length. An option writes one fixed slot (as a rule its long name's
// row), so its short and long forms share a slot; lookup takes the first slot whose name matches.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

inline constexpr std::size_t kSettingSlots = 93;

// Rows of the option name table that other rows write to.
enum OptionRow : int {
    kRowBootFile = 7,
    kRowNoMemCheck = 47,
    kRowNoMemWarn = 49,
    kRowProcessorType = 55,
    kRowVersion = 76,
};

// The option name of a row ("" for the reserved rows that no word matches).
const char *OptionName(int row);
// The row whose slot an option writes: its long name's row (the short form sits just before it).
int OptionSlotRow(int row);
// The row an option word names (compared without its leading '-', case-insensitively), or -1.
int FindOptionRow(const char *word);

class SettingsBlock {
  public:
    void Clear();
    // Writes NAME=value into the slot of the row.
    void Write(int row, const std::string &name, const std::string &value);
    // The value of the first slot named exactly `name` (nothing when no slot has it).
    std::optional<std::string> Find(const char *name) const;
    const std::string &Slot(int row) const { return slots_[row]; }

  private:
    std::array<std::string, kSettingSlots> slots_;
};
