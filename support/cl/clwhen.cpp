// `when` statements: registration, signalling and removal.
#include "support/base/exceptions.h"
#include "support/base/numbers.h"
#include "support/cl/clinternal.h"
#include "support/cl/clwhen.h"

#include <unordered_map>
#include <vector>

namespace {

CLWhen *whens = nullptr;       // newest first
std::int32_t nextId = 0;       // never reset
std::vector<CLWhen *> running; // innermost last

CLWhen *Find(std::int32_t id) {
    for (CLWhen *w = whens; w; w = w->next)
        if (w->id == id)
            return w;
    return nullptr;
}

void Free(CLWhen *w) {
    clfreeprogram(w->body);
    clreleasetable(w->scope);
    delete w;
}

// Takes a record out of the list and frees it.
void Remove(CLWhen *target) {
    for (CLWhen **link = &whens; *link; link = &(*link)->next) {
        if (*link == target) {
            *link = target->next;
            Free(target);
            return;
        }
    }
}

// Removes a record now, or marks it when it is running.
void RemoveOrMark(CLWhen *w) {
    if (w->active > 0)
        w->removePending = 1;
    else
        Remove(w);
}

// A standalone copy of the instructions from first to end (an end mark) inclusive, with the links
// inside redirected to the copies. Error 4 when the range is broken or a link leaves it.
CLProgram *CopyBody(CLInstruction *first, CLInstruction *end) {
    auto *program = new CLProgram;
    std::unordered_map<const CLInstruction *, CLInstruction *> copies;
    bool complete = false;
    for (CLInstruction *ins = first; ins; ins = ins->next) {
        // The datum and links only: the copy starts with empty lookup caches.
        auto *copy = new CLInstruction;
        copy->line = ins->line;
        copy->file = ins->file;
        copy->kind = ins->kind;
        copy->integer = ins->integer;
        copy->operation = ins->operation;
        copy->control = ins->control;
        copy->text = ins->text;
        copy->link = ins->link;
        copy->aux = ins->aux;
        if (copy->text)
            ++copy->text->refs;
        if (program->last)
            program->last->next = copy;
        else
            program->first = copy;
        program->last = copy;
        copies.emplace(ins, copy);
        if (ins == end) {
            complete = true;
            break;
        }
    }
    bool linksInside = true;
    auto redirect = [&](CLInstruction *&target) {
        if (!target)
            return;
        auto found = copies.find(target);
        if (found == copies.end()) {
            linksInside = false;
            target = nullptr;
        } else {
            target = found->second;
        }
    };
    for (CLInstruction *ins = program->first; ins; ins = ins->next) {
        redirect(ins->link);
        redirect(ins->aux);
    }
    if (!complete || !linksInside || !end || end->kind != kInsEndMark) {
        clfreeprogram(program);
        clraiseerror(4, "when body cannot be copied");
    }
    return program;
}

// A deep copy of a local scope without the anonymous temporaries of the statement being run.
CLTable *CaptureScope(CLTable *local) {
    if (!local)
        return clnewtable(kCLScopeBuckets);
    CLTable *copy = clcopytable(local, nullptr);
    for (int b = 0; b < local->bucketCount; ++b)
        for (CLVariable *v = local->heads[b]; v; v = v->next)
            if (v->anonymous)
                if (CLVariable *c = cllookup(copy, v->name.c_str()))
                    clremovefromtable(c);
    return copy;
}

// One run of the record with that id; false when it failed.
bool RunOne(std::int32_t id, int *found) {
    CLWhen *w = nullptr;
    int code = GuardedRegion([&] {
        w = Find(id);
        if (w)
            clenterdepth();
    });
    if (code == kCommandLanguageException)
        return false;
    if (code)
        ThrowException(code);
    if (!w)
        return true; // removed by an earlier run
    if (found)
        *found = 1;

    CLCallFrame *caller = clframes;
    CLInstruction *savedInstruction = clcurrentins;
    const char *savedCommand = clcurrentcommand();
    clcreateframe();
    clframes->savedLocal = makelocalscope(w->scope);
    clframes->entered = true;
    ++w->active;
    running.push_back(w);
    code = GuardedRegion([&] { clrun(w->body->first); });
    running.pop_back();
    --w->active;
    // The run's frame goes, with any that a failure left above it; the caller's scope returns.
    clfreeframes(caller);
    clleavedepth();
    clcurrentins = savedInstruction;
    clsetcurrentcommand(savedCommand);
    if (w->removePending && w->active == 0)
        Remove(w);
    if (code && code != kCommandLanguageException)
        ThrowException(code);
    return code == 0;
}

// The ids of the matching records, oldest first. Small sets stay on the stack.
class Matches {
  public:
    explicit Matches(std::int32_t event) {
        for (CLWhen *w = whens; w; w = w->next)
            if (event == -1 || w->event == -1 || w->event == event)
                Add(w->id);
    }
    // Oldest first: the list is newest first.
    std::int32_t At(std::size_t i) const {
        std::size_t k = count_ - 1 - i;
        return k < kInline ? inline_[k] : more_[k - kInline];
    }
    std::size_t Count() const { return count_; }

  private:
    static constexpr std::size_t kInline = 8;
    void Add(std::int32_t id) {
        if (count_ < kInline)
            inline_[count_] = id;
        else
            more_.push_back(id);
        ++count_;
    }
    std::int32_t inline_[kInline];
    std::vector<std::int32_t> more_;
    std::size_t count_ = 0;
};

} // namespace

int clsignalevent(std::int32_t event, int *found) {
    if (found)
        *found = 0;
    // The matches are taken at the start and each looked up again before its run, so that bodies
    // may add and remove records freely.
    Matches matches(event);
    bool ok = true;
    for (std::size_t i = 0; i < matches.Count(); ++i)
        if (!RunOne(matches.At(i), found))
            ok = false;
    return ok ? 1 : 0;
}

int clremovewhens(std::int32_t event) {
    int any = 0;
    CLWhen *w = whens;
    while (w) {
        CLWhen *next = w->next;
        if (event == -1 || w->event == event) {
            any = 1;
            RemoveOrMark(w);
        }
        w = next;
    }
    return any;
}

int clremovewhen(const char *idText) {
    std::int32_t id = 0;
    if (!idText || !ParseNumber(idText, &id))
        return 0;
    CLWhen *w = Find(id);
    if (!w)
        return 0;
    if (w->active > 0)
        clraiseerror(15, "when is active");
    Remove(w);
    return 1;
}

int clinwhen() { return running.empty() ? 0 : 1; }

CLWhen *clremovecurrentwhen() {
    if (running.empty())
        return nullptr;
    CLWhen *w = running.back();
    w->removePending = 1;
    return w;
}

CLInstruction *clwhenstatement(CLInstruction *self) {
    std::int32_t event = -1;
    if (CLInstruction *condition = clslot(self, 1)) {
        clrun(condition);
        event = clpopinteger();
    }
    std::int32_t id = nextId++;

    // The record sees the values the local variables have now; its declarations are made in its
    // own copy, whose leftovers on the operand stack are dropped.
    CLTable *scope = CaptureScope(cllocalscope());
    std::size_t depth = clstack().size();
    CLTable *previous = makelocalscope(scope);
    int code = GuardedRegion([&] { clrun(clslot(self, 2)); });
    makelocalscope(previous);
    CLStack &after = clstack();
    while (after.size() > depth)
        after.pop_back();
    CLProgram *body = nullptr;
    if (!code)
        code = GuardedRegion([&] { body = CopyBody(clslot(self, 3), clslot(self, 4)); });
    if (code) {
        clreleasetable(scope);
        ThrowException(code);
    }

    auto *w = new CLWhen;
    w->id = id;
    w->event = event;
    w->scope = scope;
    w->body = body;
    w->next = whens;
    whens = w;
    clpush(CLValue::Integer(id));
    return clslot(self, 4);
}
