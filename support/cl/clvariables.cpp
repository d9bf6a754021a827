// Values, variables and scopes of the command language.
#include "support/base/fatal.h"
#include "support/base/hashtable.h"
#include "support/base/numbers.h"
#include "support/base/stringops.h"
#include "support/cl/cl.h"
#include "support/cl/clinternal.h"

// Stores the command language's values: counted strings, variables, and the tables that serve both
// as scopes and as arrays. A lookup hashes the name into a chain, or into a second index once the
// table has grown, and a miss passes its hash on to the code that adds the variable. A table holds
// one reference on each linked variable, and an array's table points back to its owning variable,
// which yields full names and nesting depth. Assigning an array copies it deeply. Adding or
// removing named variables renews the table's stamp and, for scopes, clscopeepoch. Free lists
// recycle variables, tables and short texts.
CLTable *clglobalscopevalue = nullptr;
CLTable *cllocalscopevalue = nullptr;
// Grows when a scope's names change, when the local scope is switched and when a scope is
// destroyed, so a lookup remembered under an older number has to be made again.
std::uint64_t clscopeepoch = 1;

#include <algorithm>
#include <cstddef>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

CLTable *&localScope = cllocalscopevalue;

// One counter serves all tables, so a stamp taken from it is not given to a second table or to a
// later state of the same one.
std::uint64_t nextStamp = 1;

// A table's names changed. Variable references resolve through scopes only (or through whatever
// table is the local scope), so changes of element tables leave the scope epoch as it is.
void Restamp(CLTable *table) {
    table->stamp = ++nextStamp;
    if (table->bucketCount == kCLScopeBuckets || table == cllocalscopevalue)
        ++clscopeepoch;
}

// Tables whose chains grow past this many variables get an index.
constexpr std::size_t kIndexThreshold = 16;

// The index's hash: h * 9 + c over the bytes. Keys that differ only in their last characters, as
// the numbers of a counting loop do, land in neighbouring index chains, which keeps a loop over an
// array within few cache lines.
std::size_t FullHash(std::string_view name) {
    // "a1" gives 97 * 9 + 49 = 922 and "a2" gives 923; in an index of 64 chains these are the
    // neighbours 26 and 27.
    std::size_t h = 0;
    for (unsigned char c : name)
        h += (h << 3) + c;
    return h;
}

// The buckets of the names every call makes ("$", "$#", "$1".."$63"), hashed once.
struct ArgumentBuckets {
    // Indexed by the argument's number; slot 0 is not filled, and Bucket does not read it because
    // it takes a first digit of 1 to 9 only.
    int numbered[64] = {};
    int result = 0, count = 0;
    ArgumentBuckets() {
        char text[16];
        for (int n = 1; n < 64; ++n) {
            clargumentname(text, n);
            numbered[n] = HashString(kCLScopeBuckets, text);
        }
        result = HashString(kCLScopeBuckets, "$");
        count = HashString(kCLScopeBuckets, "$#");
    }
};

// The bucket of a name.
inline int Bucket(const CLTable *table, const char *name) {
    // The precomputed buckets hold only for kCLScopeBuckets chains; a table of another size must
    // hash even "$1" afresh.
    if (name[0] == '$' && table->bucketCount == kCLScopeBuckets) {
        static const ArgumentBuckets argumentBuckets;
        if (name[1] == '\0')
            return argumentBuckets.result;
        if (name[1] == '#' && name[2] == '\0')
            return argumentBuckets.count;
        if (name[1] >= '1' && name[1] <= '9') {
            if (name[2] == '\0')
                return argumentBuckets.numbered[name[1] - '0'];
            // "$12" yields 1 * 10 + 2 = 12 and takes numbered[12]. Longer numbers, and names such
            // as "$1x", fall through to the plain hash.
            if (name[2] >= '0' && name[2] <= '9' && name[3] == '\0') {
                int n = (name[1] - '0') * 10 + (name[2] - '0');
                // The array ends at 63, so "$64" to "$99" are hashed below, which gives the same
                // bucket more slowly.
                if (n < 64)
                    return argumentBuckets.numbered[n];
            }
        }
    }
    return HashString(table->bucketCount, name);
}

// The mask replaces a division and works only while indexSize is a power of two. The variable's
// hash must be set before the call, since it picks the chain here and again in IndexRemove.
void IndexInsert(CLTable *table, CLVariable *variable) {
    CLVariable *&head = table->index[variable->hash & (table->indexSize - 1)];
    variable->indexNext = head;
    head = variable;
}

// Builds the index, or moves it to a larger one. size must be a power of two: callers pass 64 or a
// doubling of it.
void Reindex(CLTable *table, std::size_t size) {
    CLVariable **old = table->index;
    std::size_t oldSize = table->indexSize;
    table->index = static_cast<CLVariable **>(std::calloc(size, sizeof(CLVariable *)));
    if (!table->index)
        FatalError("ran out of memory");
    table->indexSize = size;
    if (old) {
        // Indexed variables already carry their hash.
        for (std::size_t i = 0; i < oldSize; ++i) {
            CLVariable *v = old[i];
            while (v) {
                // IndexInsert overwrites indexNext, so the rest of the old chain has to be saved
                // first.
                CLVariable *next = v->indexNext;
                IndexInsert(table, v);
                v = next;
            }
        }
        std::free(old);
        return;
    }
    // Without an earlier index no variable has a hash yet, so the names are hashed here, walking
    // the bucket chains that hold the whole table.
    for (int b = 0; b < table->bucketCount; ++b)
        for (CLVariable *v = table->heads[b]; v; v = v->next) {
            v->hash = static_cast<std::uint32_t>(FullHash(v->name));
            IndexInsert(table, v);
        }
}

// The variable must be in the index with its hash unchanged: the walk has no end test and stops
// only on finding it.
void IndexRemove(CLTable *table, CLVariable *variable) {
    CLVariable **link = &table->index[variable->hash & (table->indexSize - 1)];
    while (*link != variable)
        link = &(*link)->indexNext;
    *link = variable->indexNext;
    variable->indexNext = nullptr;
}

// Links a new variable at the head of its chain; hash is the name's index hash when known.
void Link(CLTable *table, CLVariable *variable, int bucket, const std::size_t *hash = nullptr) {
    variable->container = table;
    variable->prev = nullptr;
    variable->bucket = bucket;
    // Marks the bucket as used at some time, so that destroying a table can skip empty stretches.
    // Bucket 70 sets bit 6 of word 1. Buckets from 128 on have no bit and are visited one by one.
    if (bucket < 128)
        table->used[bucket >> 6] |= std::uint64_t{1} << (bucket & 63);
    variable->next = table->heads[bucket];
    if (variable->next)
        variable->next->prev = variable;
    table->heads[bucket] = variable;
    ++table->count;
    // This is the table's own hold on the variable; code that takes the variable out must drop it
    // again.
    ++variable->refs;
    if (table->index) {
        variable->hash = static_cast<std::uint32_t>(hash ? *hash : FullHash(variable->name));
        // Growing comes before the insertion because Reindex moves only what the old index holds,
        // and the new variable is not in it yet. With 64 slots, the 65th variable doubles the
        // index to 128.
        if (table->count > table->indexSize)
            Reindex(table, table->indexSize * 2);
        IndexInsert(table, variable);
    } else if (table->count > kIndexThreshold) {
        // The 17th variable gets the table its first index. No IndexInsert follows, because
        // Reindex walks the bucket chains and the new variable is already linked there.
        Reindex(table, 64);
    }
}

// Empties a variable's value (its hold on a string or table goes).
void ClearValue(CLVariable *variable) {
    // Something else may keep the table alive after this variable lets go, so its back pointer is
    // cut first. An owner that is another variable is left as it is.
    if (CLTable *t = variable->value.table()) {
        if (t->owner == variable)
            t->owner = nullptr;
    }
    variable->value = CLValue();
    variable->set = 0;
}

// Variables live in slabs of kSlabBytes: taking and giving back one costs a few instructions
// where the general allocator's cost was most of an array element's. Each slot holds its slab's
// address before the variable. A slab whose variables have all gone is given back, except one kept
// empty for the next variable; none is given back at exit (the slabs stay reachable).
constexpr std::size_t kSlabBytes = 16384;
struct Slab {
    Slab *next = nullptr; // in the list of slabs with room
    Slab *prev = nullptr;
    void *free = nullptr;  // given back variables' places, linked through their first word
    std::size_t live = 0;  // slots handed out
    std::size_t fresh = 0; // slots from this index on were never handed out
};
// Both the slab pointer and the variable sit in a slot, so the stricter of their two alignments
// applies to each part.
constexpr std::size_t kAlign = alignof(CLVariable) > alignof(Slab *) ? alignof(CLVariable) : alignof(Slab *);
// Rounds up to a multiple of kAlign: with an alignment of 8, 13 becomes (13 + 7) / 8 * 8 = 16.
constexpr std::size_t RoundUp(std::size_t n) { return (n + kAlign - 1) / kAlign * kAlign; }
constexpr std::size_t kOwnerBytes = RoundUp(sizeof(Slab *));
constexpr std::size_t kSlotBytes = kOwnerBytes + RoundUp(sizeof(CLVariable));
constexpr std::size_t kSlotsStart = RoundUp(sizeof(Slab));
// Bytes left over after the last whole slot stay unused. A slab whose live count equals this
// number is full and off the withRoom list.
constexpr std::size_t kSlabSlots = (kSlabBytes - kSlotsStart) / kSlotBytes;

struct SlabList {
    Slab *withRoom = nullptr; // slabs with a free slot, the one to use first at the head
    // The kept slab is also on the withRoom list; this pointer only marks it, so that a second
    // empty slab can be recognised and freed.
    Slab *empty = nullptr;    // the one empty slab kept
};
SlabList slabs;

// The slab must be on the list: one without a prev is taken to be the head, and withRoom is moved
// past it.
void Unlist(Slab *slab) {
    if (slab->prev)
        slab->prev->next = slab->next;
    else
        slabs.withRoom = slab->next;
    if (slab->next)
        slab->next->prev = slab->prev;
    slab->next = slab->prev = nullptr;
}

// Puts the slab at the head, which makes it the one the next allocation uses.
void List(Slab *slab) {
    slab->prev = nullptr;
    slab->next = slabs.withRoom;
    if (slab->next)
        slab->next->prev = slab;
    slabs.withRoom = slab;
}

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer still sees a use of a variable after it went.
void Poison(void *place) { __asan_poison_memory_region(place, kSlotBytes - kOwnerBytes); }
void Unpoison(void *place) { __asan_unpoison_memory_region(place, kSlotBytes - kOwnerBytes); }
#else
void Poison(void *) {}
void Unpoison(void *) {}
#endif

} // namespace

void *CLVariable::operator new(std::size_t size) {
    if (size != sizeof(CLVariable))
        return ::operator new(size);
    // Slabs on this list have at least one slot to give, so the head can be used without
    // searching.
    Slab *slab = slabs.withRoom;
    if (!slab) {
        void *memory = std::malloc(kSlabBytes);
        if (!memory)
            FatalError("ran out of memory");
        slab = new (memory) Slab;
        List(slab);
    }
    void *place;
    if (slab->free) {
        place = slab->free;
        // The link to the next free place lies inside the poisoned area, so the poison must go
        // before the link is read.
        Unpoison(place);
        slab->free = *static_cast<void **>(place);
    } else {
        // With nothing given back to reuse, the slots handed out are exactly the first live ones.
        // The slab is not full, so fresh still points inside it.
        char *slot = reinterpret_cast<char *>(slab) + kSlotsStart + slab->fresh++ * kSlotBytes;
        *reinterpret_cast<Slab **>(slot) = slab;
        place = slot + kOwnerBytes;
    }
    // The kept empty slab is in use again, so the next slab to become empty may be kept in its
    // place.
    if (slab->live++ == 0 && slab == slabs.empty)
        slabs.empty = nullptr;
    if (slab->live == kSlabSlots)
        Unlist(slab);
    return place;
}

void CLVariable::operator delete(void *memory) noexcept {
    if (!memory)
        return;
    // Steps back over the slot's head to the slab pointer that operator new wrote there; this
    // finds the slab without a search.
    Slab *slab = *reinterpret_cast<Slab **>(static_cast<char *>(memory) - kOwnerBytes);
    *static_cast<void **>(memory) = slab->free;
    slab->free = memory;
    // Must follow the write of the free link, which goes into the first word of the same memory.
    Poison(memory);
    // A full slab was taken off the list; with this slot free it has room again and goes back on.
    if (slab->live-- == kSlabSlots)
        List(slab);
    if (slab->live != 0)
        return;
    // Keeping one empty slab spares a malloc and free each time the number of variables swings
    // around a slab's edge. It stays on the withRoom list.
    if (!slabs.empty) {
        slabs.empty = slab;
        return;
    }
    Unlist(slab);
    slab->~Slab();
    std::free(slab);
}

namespace {

// Freed variables, tables and bucket arrays are kept for reuse: calls make and drop them by the
// thousand.
struct Pools {
    std::vector<CLVariable *> variables;
    std::vector<CLTable *> tables;
    std::vector<CLVariable **> heads[2]; // 29 and 101 buckets, all empty
    ~Pools() {
        for (CLVariable *v : variables)
            delete v;
        for (CLTable *t : tables)
            delete t;
        for (auto &list : heads)
            for (CLVariable **h : list)
                std::free(h);
    }
} pools;
std::vector<CLVariable *> &freeVariables = pools.variables;
std::vector<CLTable *> &freeTables = pools.tables;
std::vector<CLVariable **> (&freeHeads)[2] = pools.heads;

// Returns a variable that belongs to no table yet. A pooled one comes back with refs 0, and Link
// or clcopytable counts the table's hold and sets its bucket.
CLVariable *NewVariable(const char *name, std::size_t length) {
    CLVariable *v;
    if (!freeVariables.empty()) {
        v = freeVariables.back();
        freeVariables.pop_back();
    } else {
        v = new CLVariable;
    }
    v->name.assign(name, length);
    return v;
}

// The value must be empty and nobody may refer to the variable any more: the value is not reset
// here, so a leftover would turn up in the next variable taken from the pool.
void DeleteVariable(CLVariable *v) {
    // Bounds what the pool can hold on to: at most 4096 variables, none with a name buffer of more
    // than 64 characters.
    if (freeVariables.size() >= 4096 || v->name.capacity() > 64) {
        delete v;
        return;
    }
    v->refs = 0;
    v->set = 0;
    v->style = 0;
    v->anonymous = 0;
    v->container = nullptr;
    v->next = v->prev = nullptr;
    v->hash = 0;
    v->indexNext = nullptr;
    v->name.clear();
    freeVariables.push_back(v);
}

// Returns an array of null chain heads. Pooled arrays are handed out without clearing, so they
// must already be all null when DeleteHeads receives them.
CLVariable **NewHeads(int bucketCount) {
    int kind = bucketCount == kCLScopeBuckets ? 1 : bucketCount == kCLArrayBuckets ? 0 : -1;
    if (kind >= 0 && !freeHeads[kind].empty()) {
        CLVariable **heads = freeHeads[kind].back();
        freeHeads[kind].pop_back();
        return heads;
    }
    auto **heads = static_cast<CLVariable **>(std::calloc(static_cast<std::size_t>(bucketCount), sizeof(CLVariable *)));
    if (!heads)
        FatalError("ran out of memory");
    return heads;
}

void DeleteHeads(CLVariable **heads, int bucketCount) {
    int kind = bucketCount == kCLScopeBuckets ? 1 : bucketCount == kCLArrayBuckets ? 0 : -1;
    // Arrays of other sizes have no pool and are freed, as are those beyond 1024 waiting of one
    // kind.
    if (kind >= 0 && freeHeads[kind].size() < 1024) {
        freeHeads[kind].push_back(heads);
        return;
    }
    std::free(heads);
}

// Blocks of short texts are kept for reuse, by size in steps of 16 bytes: a loop makes and drops
// texts by the thousand. At most kTextKeep blocks of each size wait.
constexpr std::size_t kTextStep = 16, kTextClasses = 8, kTextKeep = 64;
struct FreeText {
    FreeText *next;
};
FreeText *freeTexts[kTextClasses];
std::size_t freeTextCount[kTextClasses];

// A block of at least bytes; *block receives its size when it is one of the kept sizes, else 0.
[[gnu::always_inline]] inline void *TextBlock(std::size_t bytes, std::uint32_t *block) {
    // 40 bytes need (40 + 15) / 16 = 3 steps, a 48-byte block kept in freeTexts[2]. Above 128
    // bytes the block size is reported as 0 and the memory is not kept afterwards.
    std::size_t c = (bytes + kTextStep - 1) / kTextStep;
    if (c == 0 || c > kTextClasses) {
        *block = 0;
        return SafeMalloc(bytes);
    }
    *block = static_cast<std::uint32_t>(c * kTextStep);
    // The link lies in the block's own first bytes, so a waiting block costs no extra memory;
    // whoever receives the block overwrites it.
    if (FreeText *f = freeTexts[c - 1]) {
        freeTexts[c - 1] = f->next;
        --freeTextCount[c - 1];
        return f;
    }
    return SafeMalloc(c * kTextStep);
}

[[gnu::always_inline]] inline void FreeTextBlock(void *memory, std::uint32_t block) {
    // The size must be the one TextBlock reported. A block size of 0 gives class 0 and goes
    // straight to free.
    std::size_t c = block / kTextStep;
    if (c > 0 && c <= kTextClasses && freeTextCount[c - 1] < kTextKeep) {
        auto *f = static_cast<FreeText *>(memory);
        f->next = freeTexts[c - 1];
        freeTexts[c - 1] = f;
        ++freeTextCount[c - 1];
        return;
    }
    std::free(memory);
}

// Snapshot of scope iteration.
std::vector<CLValue> iteration;
// Position in the one snapshot that clstartscope fills and clnextvariable consumes; starting
// another iteration discards the one under way.
std::size_t iterationNext = 0;

} // namespace

// ------------------------------------------------------------------ counted objects

namespace {
void DestroyVariableOrTable(int type, CLCounted *object);
}

void CLDestroyCounted(int type, CLCounted *object) {
    if (type != kCLString) {
        DestroyVariableOrTable(type, object);
        return;
    }
    // Texts go most often: their case stays small.
    auto *s = static_cast<CLString *>(object);
    // Bytes that follow the record go away with its block. Only text that was adopted, or that
    // clgrowstring moved out, has memory of its own to free.
    if (s->data != reinterpret_cast<char *>(s + 1))
        std::free(s->data);
    // Read before the destructor ends the record's life, since FreeTextBlock needs it to choose
    // the list.
    std::uint32_t block = s->block;
    s->~CLString();
    FreeTextBlock(s, block);
}

namespace {
[[gnu::noinline]] void DestroyVariableOrTable(int type, CLCounted *object) {
    switch (type) {
    case kCLReference: {
        auto *v = static_cast<CLVariable *>(object);
        // Balances the count that clanonymous raised when it made the variable.
        if (v->anonymous)
            clcountanonymous(-1);
        ClearValue(v);
        DeleteVariable(v);
        break;
    }
    case kCLArray: {
        auto *t = static_cast<CLTable *>(object);
        // A lookup remembered from this scope would lead to a variable that may be gone, so the
        // epoch moves on.
        if (t->bucketCount == kCLScopeBuckets || t == cllocalscopevalue)
            ++clscopeepoch;
        std::size_t left = t->count;
        std::uint64_t used[2] = {t->used[0], t->used[1]};
        // Stops once all counted variables have been met; the remaining heads are then null, as
        // DeleteHeads requires.
        for (int b = 0; b < t->bucketCount && left; ++b) {
            if (b < 128) {
                // Skip to the next bucket that was ever used.
                std::uint64_t bits = used[b >> 6] >> (b & 63);
                if (!bits) {
                    // No used bucket remains in this word: b moves to its last bucket, 63 or 127,
                    // and the loop's increment enters the next word.
                    b = (b | 63);
                    continue;
                }
                // Adds the distance to the next used bucket: at b = 0 with bit 5 the lowest one
                // set, b becomes 5.
                b += __builtin_ctzll(bits);
                if (b >= t->bucketCount)
                    break;
            }
            CLVariable *v = t->heads[b];
            t->heads[b] = nullptr;
            while (v) {
                // The variable may be destroyed below and return to the pool, so its successor is
                // read first.
                CLVariable *next = v->next;
                // A variable that is still referred to elsewhere outlives the table, unset and
                // without a container, which is how clnextvariable recognises it as removed.
                v->container = nullptr;
                v->next = v->prev = nullptr;
                --left;
                ClearValue(v);
                if (--v->refs == 0)
                    DestroyVariableOrTable(kCLReference, v);
                v = next;
            }
        }
        std::free(t->index);
        DeleteHeads(t->heads, t->bucketCount);
        if (freeTables.size() < 1024) {
            *t = CLTable();
            freeTables.push_back(t);
        } else {
            delete t;
        }
        break;
    }
    default:
        break;
    }
}
} // namespace

namespace {
// A new text of length bytes, which the caller fills through *bytes.
[[gnu::always_inline]] inline CLValue NewText(std::size_t length, char **bytes) {
    // The bytes follow the record in one block.
    std::uint32_t block;
    void *memory = TextBlock(sizeof(CLString) + length + 1, &block);
    auto *s = new (memory) CLString;
    s->block = block;
    s->length = length;
    // The slack of a rounded block counts as capacity, so a text can grow within it before
    // clgrowstring has to move it.
    s->capacity = block ? block - sizeof(CLString) : length + 1;
    s->data = reinterpret_cast<char *>(s + 1);
    s->data[length] = '\0';
    *bytes = s->data;
    return CLValue::Shared(kCLString, s);
}
} // namespace

CLValue clnewtext(std::size_t length, char **bytes) { return NewText(length, bytes); }

// Grows the text while the record keeps its address, so values sharing the string stay valid.
// capacity must be at least length + 1, since the terminator is copied too.
void clgrowstring(CLString *s, std::size_t capacity) {
    // Bytes inside the record's own block cannot be reallocated, so the first growth copies them
    // out; later ones can use realloc.
    if (s->data == reinterpret_cast<char *>(s + 1)) {
        auto *data = static_cast<char *>(SafeMalloc(capacity));
        std::memcpy(data, s->data, s->length + 1);
        s->data = data;
    } else {
        s->data = static_cast<char *>(SafeRealloc(s->data, capacity));
    }
    s->capacity = capacity;
}

// Copies exactly length bytes, which may include zero bytes; NewText has already written the
// terminator behind them.
CLValue CLValue::Text(const char *text, std::size_t length) {
    char *bytes;
    CLValue v = NewText(length, &bytes);
    std::memcpy(bytes, text, length);
    return v;
}

CLValue CLValue::Text(const char *text) { return Text(text ? text : "", text ? std::strlen(text) : 0); }

// Takes over text without copying it. It must be non-null, zero-terminated and come from malloc,
// because CLDestroyCounted passes it to free.
CLValue CLValue::AdoptText(char *text) {
    std::uint32_t block;
    void *memory = TextBlock(sizeof(CLString), &block);
    auto *s = new (memory) CLString;
    s->block = block;
    s->length = std::strlen(text);
    s->capacity = s->length + 1;
    s->data = text;
    return Shared(kCLString, s);
}

// ------------------------------------------------------------------ tables

CLTable *clnewtable(int bucketCount) {
    CLTable *t;
    if (!freeTables.empty()) {
        t = freeTables.back();
        freeTables.pop_back();
    } else {
        t = new CLTable;
    }
    t->bucketCount = bucketCount;
    t->heads = NewHeads(bucketCount);
    // Pooled tables reuse addresses; the fresh stamp keeps a new table from passing for the one
    // that lay there before.
    t->stamp = ++nextStamp;
    // This reference belongs to the caller, who gives it up with clreleasetable.
    t->refs = 1;
    return t;
}

void clreleasetable(CLTable *table) {
    if (table && --table->refs == 0)
        CLDestroyCounted(kCLArray, table);
}

CLTable *clglobalscopemake() {
    clglobalscopevalue = clnewtable(kCLScopeBuckets);
    return clglobalscopevalue;
}

// Returns the scope that was local before, so the caller can put it back. The epoch moves because
// the same name may now resolve to another variable. No reference is taken on either scope.
CLTable *makelocalscope(CLTable *scope) {
    ++clscopeepoch;
    CLTable *previous = localScope;
    localScope = scope;
    return previous;
}

CLVariable *cllookup(CLTable *table, const char *name) {
    if (!table || !name)
        return nullptr;
    return cllookupn(table, name, std::strlen(name));
}

namespace {
// Where a table holds a name, or would add it: its chain (-1 when not found out) and, on a table
// with an index, the name's index hash.
struct Place {
    int bucket = -1;
    bool hashed = false;
    std::size_t hash = 0;
};

// On a miss, place keeps what was computed, so that Make need not repeat it. On a table without an
// index the name must be zero-terminated at length, because Bucket gets no length.
CLVariable *Find(CLTable *table, const char *name, std::size_t length, Place *place) {
    if (table->index) {
        std::size_t h = FullHash(std::string_view(name, length));
        place->hashed = true;
        place->hash = h;
        std::size_t mask = table->indexSize - 1;
        // The low bits of h equal those of the stored 32-bit hash, so this is the chain
        // IndexInsert chose. Comparing hashes first avoids most byte comparisons.
        for (CLVariable *v = table->index[h & mask]; v; v = v->indexNext)
            if (v->hash == static_cast<std::uint32_t>(h) && v->name.size() == length &&
                std::memcmp(v->name.data(), name, length) == 0)
                return v;
        return nullptr;
    }
    place->bucket = Bucket(table, name);
    for (CLVariable *v = table->heads[place->bucket]; v; v = v->next)
        if (v->name.size() == length && std::memcmp(v->name.data(), name, length) == 0)
            return v;
    return nullptr;
}

// Adds the name without looking for an existing one. After an indexed search the bucket is still
// unknown and is worked out here, as the variable joins a bucket chain as well.
CLVariable *Make(CLTable *table, const char *name, std::size_t length, const Place &place) {
    CLVariable *v = NewVariable(name, length);
    Link(table, v, place.bucket >= 0 ? place.bucket : Bucket(table, name), place.hashed ? &place.hash : nullptr);
    Restamp(table);
    return v;
}
} // namespace

CLVariable *cllookupn(CLTable *table, const char *name, std::size_t length) {
    if (!table)
        return nullptr;
    Place place;
    return Find(table, name, length, &place);
}

CLVariable *clfindormake(CLTable *table, const char *name, std::size_t length) {
    Place place;
    if (CLVariable *v = Find(table, name, length, &place))
        return v;
    return Make(table, name, length, place);
}

// Finds or adds a variable by a zero-terminated name; a null name raises error 10.
CLVariable *makevariable(CLTable *table, const char *name) {
    if (!name)
        clraiseerror(10);
    return clfindormake(table, name, std::strlen(name));
}

// For callers that know the name is absent: nothing here checks, and a name already present would
// end up in the table twice.
CLVariable *clmakenew(CLTable *table, const char *name, std::size_t length) {
    return Make(table, name, length, Place());
}

namespace {
// Whether a call's scope holds exactly its n argument variables, its "$#" and its "$" (when
// alone, only those of them that nothing else refers to) and nothing else holds the scope.
bool OnlyCallVariables(const CLTable *scope, CLVariable *const *arguments, std::size_t n, const CLVariable *count,
                       const CLVariable *result, bool alone) {
    // The + 2 stands for "$#" and "$": a call with three arguments must show a count of 5. An
    // index rules the scope out because clemptycallscope resets the bucket chains only.
    if (scope->refs != 1 || scope->index || scope->count != n + 2)
        return false;
    // n + 2 distinct variables, each in the scope, are all it holds.
    auto held = [scope, alone](const CLVariable *v) {
        // Destroying an anonymous variable also lowers the count of anonymous ones, which the
        // reuse of a call scope does not do, so such a variable disqualifies the scope.
        return v->container == scope && !v->anonymous && (!alone || v->refs == 1);
    };
    if (!held(count) || !held(result))
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (!held(arguments[i]))
            return false;
    return true;
}
} // namespace

// Readies an ended call's scope for another call with the same arguments: variables stay linked,
// while values and styles go. Returns false and changes nothing if the scope or one of its
// variables is held elsewhere, since that holder would see the next call's values.
bool clkeepcallscope(CLTable *scope, CLVariable *const *arguments, std::size_t n, CLVariable *count,
                     CLVariable *result) {
    if (!OnlyCallVariables(scope, arguments, n, count, result, true))
        return false;
    auto clear = [](CLVariable *v) {
        ClearValue(v);
        v->style = 0;
    };
    for (std::size_t i = 0; i < n; ++i)
        clear(arguments[i]);
    clear(count);
    clear(result);
    // The names are the same, but the new stamp and epoch part the next call from lookups
    // remembered during this one.
    Restamp(scope);
    return true;
}

namespace {
// Takes a variable out of the chains of the table that holds it.
void Unchain(CLTable *t, CLVariable *v) {
    if (t->index)
        IndexRemove(t, v);
    // A variable without a predecessor is the head of its chain, so the head in its recorded
    // bucket moves on instead.
    if (v->prev)
        v->prev->next = v->next;
    else
        t->heads[v->bucket] = v->next;
    if (v->next)
        v->next->prev = v->prev;
    v->next = v->prev = nullptr;
    v->container = nullptr;
    --t->count;
    Restamp(t);
}
} // namespace

// Takes the variable out with its value intact. It must be in a table, and the caller takes over
// its fate: refs may reach 0 here without anything being destroyed.
void clunlink(CLVariable *v) {
    Unchain(v->container, v);
    --v->refs;
}

// Strips an ended call's scope so that the table and its variables can be reused separately.
// References from elsewhere are allowed here; such variables live on, unset, with only the scope's
// hold removed.
bool clemptycallscope(CLTable *scope, CLVariable *const *arguments, std::size_t n, CLVariable *count,
                      CLVariable *result) {
    if (!OnlyCallVariables(scope, arguments, n, count, result, false))
        return false;
    auto unlink = [scope](CLVariable *v) {
        // Dropping the whole chain at once is right because OnlyCallVariables showed that
        // everything in it is leaving. Two variables in one bucket just clear the head twice.
        scope->heads[v->bucket] = nullptr;
        v->container = nullptr;
        v->next = v->prev = nullptr;
        ClearValue(v);
        v->style = 0;
        --v->refs;
    };
    for (std::size_t i = 0; i < n; ++i)
        unlink(arguments[i]);
    unlink(count);
    unlink(result);
    // All chains are empty now, so the used bits can start afresh.
    scope->used[0] = scope->used[1] = 0;
    scope->count = 0;
    Restamp(scope);
    return true;
}

// Puts a variable back by its recorded bucket without hashing, so its name must be unchanged and
// the scope must have as many buckets as the one it came from.
void clrelink(CLTable *scope, CLVariable *variable) {
    Link(scope, variable, variable->bucket);
    Restamp(scope);
}

// Gives the variable to the pool without looking at refs or value: it must be unreferenced and
// already emptied, as clemptycallscope leaves those that nothing else holds.
void clfreevariable(CLVariable *variable) { DeleteVariable(variable); }

// Frees the table directly instead of pooling it. Variables and an index are not freed here, so
// the scope must have neither, which holds after clemptycallscope succeeds.
void clfreeemptyscope(CLTable *scope) {
    if (!scope)
        return;
    std::free(scope->heads);
    delete scope;
}

// A local variable hides a global one of the same name, even when it is unset.
CLVariable *clfindvariable(const char *name) {
    if (CLVariable *v = cllookup(localScope, name))
        return v;
    return cllookup(clglobalscope(), name);
}

// Other holders of the variable keep it, but find it unset and without a container. A variable
// already outside a table is left alone.
void clremovefromtable(CLVariable *v) {
    CLTable *t = v->container;
    if (!t)
        return;
    Unchain(t, v);
    ClearValue(v);
    if (--v->refs == 0)
        CLDestroyCounted(kCLReference, v);
}

// Wraps a value in a variable with a fresh numeric name, in the local scope or, without one, in
// the global scope. An array is shared rather than copied, and its table takes the new variable as
// owner.
CLVariable *clanonymous(const CLValue &value) {
    static std::uint32_t counter = 1;
    char name[16];
    std::snprintf(name, sizeof name, "%u", counter++);
    CLTable *scope = localScope ? localScope : clglobalscope();
    CLVariable *v = NewVariable(name, std::strlen(name));
    v->anonymous = 1;
    clcountanonymous(1);
    v->set = 1;
    v->value = value;
    if (CLTable *t = value.table())
        t->owner = v;
    // Anonymous names are digits only and never clash with a name a program spells, so adding one
    // leaves the scope's stamp (and every cached lookup) as it is.
    Link(scope, v, Bucket(scope, name));
    if (clframes) {
        // The current frame takes a second hold beside the scope's, so the variable survives its
        // removal from the scope while the frame lists it.
        ++v->refs;
        clframes->anonymous.push_back(v);
    }
    return v;
}

// Builds the name from the innermost element outwards. The parent's style decides how an element
// is written: for "3" in b in a, with only a of style 2, the text grows from "[3]" to ".b[3]" and
// ends as "a.b[3]".
std::string clfullname(const CLVariable *variable) {
    std::string text;
    const CLVariable *v = variable;
    while (CLVariable *p = v->parent()) {
        text = (p->style == 2 ? "." + v->name : "[" + v->name + "]") + text;
        v = p;
    }
    return v->name + text;
}

// Copies nested tables as well, each owned by the copied element that holds it; strings and other
// values are assigned as they are. The caller receives the one reference on the result.
CLTable *clcopytable(const CLTable *table, CLVariable *owner) {
    // With the same number of buckets each name keeps its bucket, so nothing is hashed and the
    // used bits can be copied.
    CLTable *copy = clnewtable(table->bucketCount);
    copy->owner = owner;
    copy->used[0] = table->used[0];
    copy->used[1] = table->used[1];
    for (int b = 0; b < table->bucketCount; ++b) {
        CLVariable *tail = nullptr;
        for (CLVariable *v = table->heads[b]; v; v = v->next) {
            CLVariable *c = NewVariable(v->name.data(), v->name.size());
            c->set = v->set;
            c->style = v->style;
            if (CLTable *inner = v->value.table()) {
                CLTable *innerCopy = clcopytable(inner, c);
                c->value = CLValue::Array(innerCopy);
                // The element's value now holds the inner copy, so the reference that came with
                // its creation is given up.
                clreleasetable(innerCopy);
            } else {
                c->value = v->value;
            }
            // Appended at the tail so that the chain keeps its order.
            c->container = copy;
            c->bucket = b;
            c->prev = tail;
            if (tail)
                tail->next = c;
            else
                copy->heads[b] = c;
            tail = c;
            // Stands in for the hold that Link would have counted for the table.
            ++c->refs;
            ++copy->count;
        }
    }
    // Building the index once at its final size avoids repeated doubling: 200 variables take 64 to
    // 128 to 256.
    if (copy->count > kIndexThreshold) {
        std::size_t size = 64;
        while (size < copy->count)
            size *= 2;
        Reindex(copy, size);
    }
    return copy;
}

// Compares names and values regardless of order and style. An integer and a string are unequal
// even when they look the same, and an element of another type raises error 4.
bool clarraysequal(const CLTable *first, const CLTable *second) {
    if (first == second)
        return true;
    // With equal counts and distinct names, finding each name of the first table in the second
    // proves that the second has no extra ones.
    if (first->count != second->count)
        return false;
    for (int b = 0; b < first->bucketCount; ++b) {
        for (CLVariable *v = first->heads[b]; v; v = v->next) {
            CLVariable *w = cllookup(const_cast<CLTable *>(second), v->name.c_str());
            if (!w || w->value.type() != v->value.type())
                return false;
            switch (v->value.type()) {
            case kCLInteger:
                if (v->value.integer() != w->value.integer())
                    return false;
                break;
            case kCLString:
                if (std::strcmp(v->value.text(), w->value.text()) != 0)
                    return false;
                break;
            case kCLArray:
                if (!clarraysequal(v->value.table(), w->value.table()))
                    return false;
                break;
            default:
                clraiseerror(4, "illegal array element type");
            }
        }
    }
    return true;
}

// An array without inner arrays, even an empty one, has depth 1; one that holds such an array has
// depth 2.
int clarraydepth(const CLTable *table) {
    int inner = 0;
    for (int b = 0; b < table->bucketCount; ++b)
        for (CLVariable *v = table->heads[b]; v; v = v->next)
            if (const CLTable *t = v->value.table())
                inner = std::max(inner, clarraydepth(t));
    return inner + 1;
}

// Adds the levels above the variable to the depth of the value going in: an array of depth 2
// stored in a[1][2] has the parents a[1] and a, which makes 4. The climb stops as soon as the
// limit is passed.
void clchecknesting(const CLVariable *variable, int depth) {
    for (const CLVariable *p = variable->parent(); p && depth <= kCLMaxArrayDepth; p = p->parent())
        ++depth;
    if (depth > kCLMaxArrayDepth)
        clraiseerror(4, "arrays nested too deep");
}

void clstore(CLVariable *variable, const CLValue &value) {
    CLValue &held = variable->value;
    if (value.type() == kCLArray) {
        // Storing the very table the variable already holds would only replace it with an equal
        // copy.
        if (held.type() == kCLArray && held.table() == value.table() && variable->set) {
            return;
        }
        // Checked before the copy is made, so an error leaves the variable with its old value.
        clchecknesting(variable, clarraydepth(value.table()));
        // The copy must exist before the old value goes: in an assignment like a = a[1] the source
        // lies inside the table that ClearValue releases.
        CLTable *copy = clcopytable(value.table(), variable);
        ClearValue(variable);
        held = CLValue::Array(copy);
        clreleasetable(copy);
    } else {
        if (held.type() == kCLArray)
            ClearValue(variable);
        held = value;
    }
    variable->set = 1;
}

// ------------------------------------------------------------------ iteration and paths

void clstartscope(CLTable *scope) {
    if (!scope)
        scope = clglobalscope();
    iteration.clear();
    iterationNext = 0;
    // The references in the snapshot keep the variables alive, so the program may add or remove
    // variables between steps; added ones are not visited.
    for (int b = 0; b < scope->bucketCount; ++b)
        for (CLVariable *v = scope->heads[b]; v; v = v->next)
            iteration.push_back(CLValue::Reference(v));
}

CLVariable *clnextvariable() {
    while (iterationNext < iteration.size()) {
        CLVariable *v = iteration[iterationNext++].variable();
        // A variable removed since the snapshot was taken has no container any more and is
        // skipped.
        if (v->container)
            return v;
    }
    // Releases the snapshot's references at the end, which lets removed variables be destroyed.
    iteration.clear();
    iterationNext = 0;
    return nullptr;
}

// Resolves a path one level at a time: "a.b" looks up a here, then calls itself for "b" in a's
// elements. Returns null for a missing part, for an empty or malformed path, or when an element is
// asked of something that is not an array.
CLVariable *clfindpath(CLTable *table, const char *path) {
    if (!table || !path)
        return nullptr;
    // The name runs up to the first bracket or dot; a path that starts with one of these has no
    // name and is refused.
    std::size_t n = std::strcspn(path, "[].");
    if (n == 0 || path[n] == ']')
        return nullptr;
    std::string name(path, n);
    CLVariable *v = cllookup(table, name.c_str());
    if (!v || path[n] == '\0')
        return v;
    // An unset variable counts as having no elements.
    CLTable *elements = v->set ? v->value.table() : nullptr;
    if (!elements)
        return nullptr;
    const char *rest = path + n;
    if (*rest == '.') {
        if (rest[1] == '\0')
            return v;
        return clfindpath(elements, rest + 1);
    }
    // '['
    const char *key = rest + 1;
    // An empty subscript, like a trailing dot above, means the array itself: "a[]" and "a." both
    // give a.
    if (*key == ']')
        return v;
    if (*key == '"')
        ++key;
    // The key ends at a quote or a bracket, so ["x"] and [x] find the same element. An empty key
    // or one that is not closed gives null.
    std::size_t k = std::strcspn(key, "\"]");
    if (key[k] == '\0' || k == 0)
        return nullptr;
    return cllookup(elements, std::string(key, k).c_str());
}

// ------------------------------------------------------------------ host operations

std::int32_t clgetintvariable(const char *path) {
    CLVariable *v = clfindpath(clglobalscope(), path);
    if (!v || !v->set)
        return 0;
    if (v->value.type() == kCLInteger)
        return v->value.integer();
    if (v->value.type() == kCLString) {
        std::int32_t n = 0;
        if (ParseNumber(v->value.text(), &n))
            return n;
    }
    return 0;
}

// Gives null unless the variable is set and holds a string; integers are not converted. No copy is
// made here, so the pointer should not be kept past a change of the variable.
const char *clgetstringvariable(const char *path) {
    CLVariable *v = clfindpath(clglobalscope(), path);
    if (!v || !v->set || v->value.type() != kCLString)
        return nullptr;
    return v->value.text();
}

// Rewrites a path into an assignment the interpreter can run: for "a.b[3]" both b and 3 become
// quoted subscripts of a. The value is inserted as it stands, so it must already be valid command
// text. A malformed path gives no result.
std::optional<std::string> classignmenttext(const char *name, const std::string &value) {
    std::string_view rest = name ? name : "";
    // Counts the leading letters, digits and underscores. The cast keeps bytes above 127 from
    // reaching isalnum as negative numbers.
    auto word = [](std::string_view s) {
        std::size_t n = 0;
        while (n < s.size() && (std::isalnum(static_cast<unsigned char>(s[n])) || s[n] == '_'))
            ++n;
        return n;
    };
    std::size_t n = word(rest);
    std::string base(rest.substr(0, n));
    // A command's name would make the text a command line ("sys = ..." runs sys).
    if (!clisvariablename(base.c_str()))
        return std::nullopt;
    std::string text = base;
    rest.remove_prefix(n);
    while (!rest.empty()) {
        std::string key;
        if (rest[0] == '.' && (n = word(rest.substr(1))) > 0) {
            key = rest.substr(1, n);
            rest.remove_prefix(1 + n);
        } else if (rest.starts_with("[\"")) {
            // The key ends at a quote and bracket that end the name or start its next part.
            std::size_t end = 2;
            // In a["x"]y"] the first quote and bracket are followed by y and so belong to the key;
            // the second pair ends the text, which makes the key x"]y.
            for (;; ++end) {
                end = rest.find("\"]", end);
                if (end == std::string_view::npos)
                    return std::nullopt;
                std::string_view after = rest.substr(end + 2);
                if (after.empty() || after[0] == '.' || after[0] == '[')
                    break;
            }
            key = rest.substr(2, end - 2);
            rest.remove_prefix(end + 2);
        } else if (rest[0] == '[' && (n = word(rest.substr(1))) > 0 && rest.substr(1 + n).starts_with("]")) {
            key = rest.substr(1, n);
            // Drops the key and its two brackets: for "[3]" n is 1, so three characters go.
            rest.remove_prefix(n + 2);
        } else {
            return std::nullopt;
        }
        text += "[" + QuoteCommandString(key) + "]";
    }
    return text + " = " + value + "\n";
}

namespace {

// Runs the assignment through the interpreter and returns its result; an unusable name or a failed
// run gives 0.
std::int32_t Assign(const char *name, const std::string &value) {
    std::optional<std::string> text = classignmenttext(name, value);
    std::int32_t result = 0;
    if (!text || !clexecute(text->c_str(), &result))
        return 0;
    return result;
}

} // namespace

std::int32_t clsetintvariable(const char *name, std::int32_t value) { return Assign(name, std::to_string(value)); }

// Quoting makes the interpreter read the value as text rather than as an expression; null is
// stored as an empty string.
std::int32_t clsetstringvariable(const char *name, const char *value) {
    return Assign(name, QuoteCommandString(value ? value : ""));
}

// A letter or underscore followed by letters, digits or underscores. Null and the empty string
// give 0, the latter because its terminator is no letter.
int clisidentifier(const char *name) {
    if (!name || !(std::isalpha(static_cast<unsigned char>(*name)) || *name == '_'))
        return 0;
    for (const char *p = name; *p; ++p)
        if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '_')
            return 0;
    return 1;
}

// Commands and procedures take precedence over variables, so an identifier that names one of them
// gives 0.
int clisvariablename(const char *name) {
    return clisidentifier(name) && !clfindcommand(name) && !clfindprocedure(name);
}

// Writes to the local variable if there is one, else to the global one, which is created when
// neither exists. name is a plain name and not a path.
void clsetvariable(const char *name, const CLValue &value) {
    CLVariable *v = clfindvariable(name);
    if (!v)
        v = makevariable(clglobalscope(), name);
    CLValue v2 = value;
    // A reference is followed first, so the variable receives the value behind it and not a link
    // to another variable.
    if (v2.type() == kCLReference)
        v2 = cldereference(v2.variable());
    clstore(v, v2);
}

// Looks in the global scope only and returns 1 when something was removed. The path may name an
// array element, which leaves the array itself in place.
int clremovevariable(const char *path) {
    CLVariable *v = clfindpath(clglobalscope(), path);
    if (!v)
        return 0;
    clremovefromtable(v);
    return 1;
}

// A local variable that exists but is unset gives 0 even when a global one of that name has a
// value, because the global scope is searched only when the local path finds nothing.
int clisset(const char *path) {
    CLVariable *v = clfindpath(localScope, path);
    if (!v)
        v = clfindpath(clglobalscope(), path);
    return v ? v->set : 0;
}
