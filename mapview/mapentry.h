// The memory map of a linked program as a tree of named address ranges: the linked unit at the
// root, its segments, their sections and regions, and the symbols as leaves. Addresses are kept as
// the hexadecimal texts the builder wrote; the tree only ever compares them as texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Compares two address texts character by character, ignoring the case of letters; negative, zero
// or positive as strcmp. "0x9" is greater than "0x10": texts order numerically only when they have
// the same form and the same number of digits.
int CompareAddressText(const char *a, const char *b);

// A hexadecimal text (with or without "0x") read as an unsigned 32-bit number, as strtoul reads it:
// leading blanks skipped, reading stops at the first character that is not a digit, higher bits are
// dropped. A null text reads as 0.
std::uint32_t ReadHexAddress(const char *text);

class mapEntry {
  public:
    // Name, address and end address null, no links, level -1, final.
    mapEntry();
    // Texts are copied. A null address becomes "unknown symbol"; the end address stays null.
    mapEntry(const char *name, const char *address, bool final, int level);
    // As above, with the end address copied (a null end address also becomes "unknown symbol").
    mapEntry(const char *name, const char *address, const char *endAddress, bool final, int level);
    mapEntry(const mapEntry &) = delete;
    mapEntry &operator=(const mapEntry &) = delete;

    // The column text of a symbol list (0-based), owned by the entry; none in the base.
    virtual const char *GetInfoAt(int column);
    // Destroys the entry's subtree and every sibling after it. The work is done with an explicit
    // list rather than recursion, so a sibling chain of any length is freed without deep stacks.
    virtual ~mapEntry();
    // Attaches the entry as the last child and sets its parent link.
    virtual void AddTail(mapEntry *entry);
    // Whether the entry's start address lies in this entry's range. No end address contains nothing.
    virtual bool IsInRange(const mapEntry *entry) const;
    // Shows or refreshes this entry's properties; the base has none.
    virtual void DisplayProperties(bool create);
    // The entry's size in bytes; 1 in the base.
    virtual std::int32_t GetDimension();

    // Inserts the entry where its level and address call for in this subtree: as the first child of
    // an entry without children, as a sibling (through AddTail) where the children have its level,
    // else into the first child whose range holds it. Returns false when no place holds it; the
    // entry then stays the caller's.
    bool AddInRange(mapEntry *entry);

    const char *GetName() const { return TextOf(name_); }
    const char *GetAddress() const { return TextOf(address_); }
    const char *GetEndAddress() const { return TextOf(endAddress_); }
    mapEntry *GetChild() const { return child_; }
    mapEntry *GetSibling() const { return sibling_; }
    mapEntry *GetParent() const { return parent_; }
    int GetLevel() const { return level_; }
    bool IsFinal() const { return final_; }
    void SetParent(mapEntry *parent) { parent_ = parent; }
    void SetBrother(mapEntry *sibling);

  protected:
    // Links `entry` as the first child, or behind `after` (none: in front of the first child).
    void LinkChild(mapEntry *entry, mapEntry *after);
    // The last entry of the child chain (none without children).
    mapEntry *LastChild();

  private:
    static const char *TextOf(const std::optional<std::string> &text) { return text ? text->c_str() : nullptr; }

    std::optional<std::string> name_;
    std::optional<std::string> address_;
    std::optional<std::string> endAddress_;
    mapEntry *child_ = nullptr;
    mapEntry *sibling_ = nullptr;
    mapEntry *parent_ = nullptr;
    int level_ = -1;
    bool final_ = true;
    // Where the last append went, so that appending does not walk the chain; a hint only, checked
    // by walking on from it.
    mapEntry *lastChild_ = nullptr;
    // While the children were only appended with ascending, non-overlapping ranges, at most one
    // child holds any address: AddInRange then tries the child that held the last entry first.
    // `rangesEnd_` is the greatest end address among them.
    bool disjoint_ = true;
    const char *rangesEnd_ = nullptr;
    mapEntry *lastHolder_ = nullptr;
    void NoteAppended(mapEntry *child);
};

// An entry whose children are kept in ascending address order (stable: equal addresses keep their
// insertion order).
class mapEntryOrdered : public mapEntry {
  public:
    mapEntryOrdered() = default;
    mapEntryOrdered(const char *name, const char *address, bool final, int level)
        : mapEntry(name, address, final, level) {}
    ~mapEntryOrdered() override = default;
    void AddTail(mapEntry *entry) override;
};
