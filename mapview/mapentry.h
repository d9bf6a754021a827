// The memory map of a linked program as a tree of named address ranges: the linked unit at the
// root, its segments, their sections and regions, and the symbols as leaves. Addresses are kept as
// the hexadecimal texts the builder wrote; the tree compares them by the numbers they write, so that
// "0xf0" lies below "0x200" however many digits each text has.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Compares two address texts character by character, ignoring the case of letters; negative, zero
// or positive as strcmp. "0x9" is greater than "0x10": texts order numerically only when they have
// the same form and the same number of digits.
int CompareAddressText(const char *a, const char *b);

// The number an address text writes: hexadecimal digits, with or without "0x" or "0X" in front, as
// many leading zeros as it likes, a value of at most 64 bits. None for any other text (a null one,
// "unknown symbol", "0x", a blank or a sign).
std::optional<std::uint64_t> AddressValue(std::string_view text);
std::optional<std::uint64_t> AddressValue(const char *text);

// Compares two address texts by the numbers they write: "0x9" is below "0x10", "0x00000010" equals
// "0x10" and "0X1A" equals "0x1a". A text that writes no number comes after every one that does;
// two such texts compare as texts (CompareAddressText). Negative, zero or positive as strcmp.
int CompareAddress(const char *a, const char *b);

// A hexadecimal text (with or without "0x") read as an unsigned 32-bit number, as strtoul reads it:
// leading blanks skipped, reading stops at the first character that is not a digit, higher bits are
// dropped. A null text reads as 0.
std::uint32_t ReadHexAddress(const char *text);

// Memory for the entries of one tree and their texts, taken from large blocks and given back all at
// once when the store goes: a map of half a million symbols is made of a few dozen allocations
// instead of a million, and its memory lies in the order the entries were made. The root of a tree
// whose entries live here keeps the store (mapEntry::KeepStore), so that destroying the root frees
// the tree as with entries of their own.
class mapEntryStore {
  public:
    mapEntryStore() = default;
    mapEntryStore(const mapEntryStore &) = delete;
    mapEntryStore &operator=(const mapEntryStore &) = delete;
    ~mapEntryStore();

    // `size` bytes aligned to `align` (a power of two, at most 16), valid as long as the store.
    void *Allocate(std::size_t size, std::size_t align);
    // Makes an entry of type T inside the store; T's constructor takes the store first.
    template <typename T, typename... Args> T *Make(Args &&...args) {
        return new (Allocate(sizeof(T), alignof(T))) T(this, std::forward<Args>(args)...);
    }
    // The bytes taken from the system so far.
    std::size_t Reserved() const { return reserved_; }

  private:
    struct Block {
        char *memory;
        std::size_t size;
    };
    std::vector<Block> blocks_;
    char *next_ = nullptr;
    char *end_ = nullptr;
    std::size_t reserved_ = 0;
};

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
    // Entries made in a store are only destroyed: their memory goes with the store.
    virtual ~mapEntry();
    // Attaches the entry as the last child and sets its parent link.
    virtual void AddTail(mapEntry *entry);
    // Whether the entry's start address lies in this entry's range. No end address contains nothing.
    virtual bool IsInRange(const mapEntry *entry) const;
    // Shows or refreshes this entry's properties; the base has none.
    virtual void DisplayProperties(bool create);
    // The entry's size in bytes; 1 in the base.
    virtual std::uint32_t GetDimension();

    // Inserts the entry where its level and address call for in this subtree: as the first child of
    // an entry without children, as a sibling (through AddTail) where the children have its level,
    // else into the first child whose range holds it. Returns false when no place holds it; the
    // entry then stays the caller's.
    bool AddInRange(mapEntry *entry);

    const char *GetName() const { return Text(kNameText); }
    const char *GetAddress() const { return Text(kAddressText); }
    const char *GetEndAddress() const { return Text(kEndAddressText); }
    mapEntry *GetChild() const { return child_; }
    mapEntry *GetSibling() const { return sibling_; }
    mapEntry *GetParent() const { return parent_; }
    int GetLevel() const { return level_; }
    bool IsFinal() const { return final_; }
    void SetParent(mapEntry *parent) { parent_ = parent; }
    void SetBrother(mapEntry *sibling);

    // The root of a tree built in a store keeps it: the store goes after the whole tree.
    void KeepStore(std::unique_ptr<mapEntryStore> store);
    // Destroys an entry made in a store that no tree took (an entry of its own is deleted).
    static void Discard(mapEntry *entry);

  protected:
    // One text of an entry: none, or the characters up to the first NUL of `text` (a C text's
    // copy holds no more).
    using TextPiece = std::optional<std::string_view>;
    static TextPiece Piece(const char *text) { return text ? TextPiece(text) : std::nullopt; }

    // The entry's texts in the order given, as the builders of the kinds of entries hand them:
    // name, address and end address first, then the texts of the kind (from index 3 on).
    mapEntry(std::initializer_list<TextPiece> texts, bool final, int level);
    // The same inside a store (none: an entry of its own), with room for `spare` more bytes of
    // texts behind them (texts appended later go there without a new block).
    mapEntry(mapEntryStore *store, std::initializer_list<TextPiece> texts, bool final, int level,
             std::size_t spare = 0);
    // The text at `index` (none when absent or past the last one).
    const char *Text(std::size_t index) const;
    // Adds texts behind the last one (a symbol's file references arrive after the symbol). A text
    // equal to the text at one of the indexes `repeatable` (all below 256) is kept as a mention of
    // that one, not as a copy.
    void AppendTexts(std::initializer_list<TextPiece> texts, std::initializer_list<std::size_t> repeatable = {});
    // Calls `visit(text)` for every text from `index` on, in order (none for absent ones).
    template <typename Visit> void VisitTexts(std::size_t index, Visit visit) const {
        for (const char *p = SkipTexts(index); p && *p != kEndOfTexts; p = NextText(p))
            visit(TextAt(p));
    }

    // Links `entry` as the first child, or behind `after` (none: in front of the first child).
    void LinkChild(mapEntry *entry, mapEntry *after);
    // The last entry of the child chain (none without children).
    mapEntry *LastChild();
    // Of children kept in ascending address order: the last child whose address is not above
    // `entry`'s (none when all are above it), found without a walk.
    mapEntry *LastChildNotAbove(const mapEntry *entry);

  private:
    static constexpr std::size_t kNameText = 0, kAddressText = 1, kEndAddressText = 2;
    // The texts live back to back in one allocation, each a tag byte and, for a present text, its
    // characters and a NUL; a last tag byte ends them. A map holds hundreds of thousands of
    // symbols: one allocation per entry rather than one per text keeps it small and quick to make.
    // A repeated text is a tag byte and the index of the text it repeats.
    static constexpr char kTextAbsent = 0, kTextPresent = 1, kEndOfTexts = 2, kTextRepeated = 3;
    static const char *NextText(const char *tag);
    // The text whose tag is at `tag`.
    const char *TextAt(const char *tag) const;
    const char *SkipTexts(std::size_t index) const;
    static std::size_t TextsSize(std::initializer_list<TextPiece> texts);
    static char *WriteTexts(char *out, std::initializer_list<TextPiece> texts);
    // The store of the tree this entry belongs to (none for a tree of entries of their own).
    mapEntryStore *StoreOf() const;
    // Where appending children goes next and which child holds the next entry: kept only by
    // entries that have children.
    struct ChildHints;
    ChildHints &Hints();
    void NoteAppended(mapEntry *child);
    // Drops what is known of the children's order (a chain linked from outside).
    void ForgetChildOrder();
    // Keeps the children's search tables (where made) up to date with a child just linked.
    void NoteLinked(mapEntry *child);
    // The first child whose range holds `entry`'s address (none when no child holds it).
    mapEntry *FirstHolder(const mapEntry *entry);

    // The texts' block: allocated with malloc when `ownsTexts_`, else inside the store.
    char *texts_ = nullptr;
    mapEntry *child_ = nullptr;
    mapEntry *sibling_ = nullptr;
    mapEntry *parent_ = nullptr;
    std::unique_ptr<ChildHints> hints_;
    int level_ = -1;
    bool final_ : 1;
    // The entry itself lives in a store.
    bool stored_ : 1;
    bool ownsTexts_ : 1;
    // Free bytes behind the last text of the block.
    std::uint8_t spare_ = 0;
    // Where the address text's tag lies in the block (0: not known, the texts are walked): the
    // address is asked for at every insertion and comparison.
    std::uint16_t addressAt_ = 0;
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

// The entries of a tree by name, for lookups as quick as the tree is big: every name maps to one
// entry (a later entry of the same name replaces an earlier one). It keeps pointers only; the
// entries' own names are the keys, so the entries must outlive their places in the index.
class mapEntryIndex {
  public:
    mapEntryIndex() = default;
    mapEntryIndex(const mapEntryIndex &) = delete;
    mapEntryIndex &operator=(const mapEntryIndex &) = delete;
    ~mapEntryIndex();

    // Enters the entry under its name (an entry without a name is not entered).
    void Insert(mapEntry *entry);
    // Notes an entry to be entered by the next Update, in order: many entries are entered together
    // more quickly than one by one.
    void Append(mapEntry *entry);
    // Enters the entries appended since the last Update, as Insert would one by one.
    void Update();
    // The entry of that name, or none (entries appended since the last Update are not seen).
    mapEntry *Find(std::string_view name) const;
    void Clear();
    // The number of names.
    std::size_t Size() const { return count_; }

    // The entered entries in the order they came: an entry that replaced an earlier one of its name
    // stands at the earlier one's place, and its own place holds none.
    std::size_t Places() const { return updated_; }
    mapEntry *At(std::size_t place) const { return entries_[place]; }

  private:
    static std::uint32_t Hash(std::string_view name);
    // A slot holds a name's hash and its entry's place (+1; 0: a free slot). One slot is eight
    // bytes, a table of a million slots 8 MB: a probe passes other names by their hashes without a
    // look at their entries.
    struct Slot {
        std::uint32_t hash;
        std::uint32_t entry;
    };
    std::size_t SlotOf(std::string_view name, std::uint32_t hash) const;
    // A table of `size` free slots (a power of two) with the entered names moved into it.
    void Rehash(std::size_t size);
    void Place(std::size_t place, std::uint32_t hash);
    void FreeSlots();

    // The entries by place, in a block that grows where it lies once it is large: appending half a
    // million entries copies few of them.
    class PlaceList {
      public:
        PlaceList() = default;
        PlaceList(const PlaceList &) = delete;
        PlaceList &operator=(const PlaceList &) = delete;
        ~PlaceList() { Clear(); }
        void push_back(mapEntry *entry) {
            if (size_ == capacity_)
                Grow();
            data_[size_++] = entry;
        }
        mapEntry *&operator[](std::size_t i) { return data_[i]; }
        mapEntry *operator[](std::size_t i) const { return data_[i]; }
        std::size_t size() const { return size_; }
        void Clear();

      private:
        void Grow();
        mapEntry **data_ = nullptr;
        std::size_t size_ = 0, capacity_ = 0;
    };

    Slot *slots_ = nullptr;
    std::size_t slotCount_ = 0;
    PlaceList entries_;
    std::size_t updated_ = 0;
    std::size_t count_ = 0;
};
