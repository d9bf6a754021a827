// Gw objects and lists, the debug output and the ini file.
#include "debugger/gui/gw/gw.h"

#include "support/base/startup.h"
#include "support/base/trace.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>

void GwObject::Dump() {
    if (traceFlags & kTraceWindows)
        InfoPrintf("object id=%d, handle=%x\n", id, handle);
}

// Clear runs while the node block and the kept block still exist, since members are destroyed
// after this body. FreeNode needs the node block to tell its nodes from single ones.
GwObjectList::~GwObjectList() { Clear(); }

// Reserved nodes are handed out in order, then the heap takes over: after ReserveNodes(3), five
// appends use three block nodes and two single ones. The count of used nodes does not go back when
// a node is freed, so block nodes are not reused.
GwObjectList::Node *GwObjectList::NewNode(GwObject *object, Node *next) {
    if (nodeBlockUsed_ < nodeBlockSize_) {
        Node *node = &nodeBlock_[static_cast<std::size_t>(nodeBlockUsed_++)];
        *node = {object, next};
        return node;
    }
    return new Node{object, next};
}

void GwObjectList::FreeNode(Node *node) {
    // A node of the block goes with the block.
    std::less<const Node *> before;
    if (nodeBlock_ && !before(node, nodeBlock_.get()) && before(node, nodeBlock_.get() + nodeBlockSize_))
        return;
    delete node;
}

// For objects that live in the block: with owns at 0, Remove and Clear only unlink them, and the
// shared pointer keeps their memory for as long as the list holds it.
void GwObjectList::KeepBlock(std::shared_ptr<void> block) {
    owns = 0;
    block_ = std::move(block);
}

void GwObjectList::ReserveNodes(int n) {
    // Only once: the nodes already handed out from a block stay where they are.
    if (nodeBlock_ || n <= 0)
        return;
    nodeBlock_ = std::make_unique<Node[]>(static_cast<std::size_t>(n));
    nodeBlockSize_ = n;
}

void GwObjectList::Append(GwObject *object) {
    Node *node = NewNode(object, nullptr);
    if (tail)
        tail->next = node;
    else
        head = node;
    tail = node;
    lastAdded = node;
    ++count;
}

void GwObjectList::Prepend(GwObject *object) {
    head = NewNode(object, head);
    if (!tail)
        tail = head;
    lastAdded = head;
    ++count;
}

// Takes out the first node holding the object, and false means it was not there. The node is
// unlinked and the count lowered before an owned object is deleted, so its destructor finds the
// list already consistent. The current position moves on to the next node.
bool GwObjectList::Remove(GwObject *object) {
    Node *previous = nullptr;
    for (Node *n = head; n; previous = n, n = n->next) {
        if (n->object != object)
            continue;
        (previous ? previous->next : head) = n->next;
        if (tail == n)
            tail = previous;
        if (current == n)
            current = n->next;
        if (lastAdded == n)
            lastAdded = nullptr;
        --count;
        FreeNode(n);
        if (owns)
            delete object;
        return true;
    }
    return false;
}

// The fields are reset before the first delete, so an object's destructor that looks at the list
// sees it empty. The next pointer is read before the node is freed.
void GwObjectList::Clear() {
    Node *n = head;
    head = tail = current = lastAdded = nullptr;
    count = 0;
    while (n) {
        Node *next = n->next;
        if (owns)
            delete n->object;
        FreeNode(n);
        n = next;
    }
}

GwObject *GwObjectList::At(int index) const {
    Node *n = head;
    for (int i = 0; n && i < index; ++i)
        n = n->next;
    // A negative index skips the loop and leaves n at the head, hence the second test. Past the
    // end n is null.
    return n && index >= 0 ? n->object : nullptr;
}

// The head is read at the first call, not at construction. The node last returned is read again by
// the next call, so its object must stay in the list until then. Once the end is reached, further
// calls keep returning null.
GwObject *GwListIterator::Next() {
    node_ = started_ ? (node_ ? node_->next : nullptr) : list_.head;
    started_ = true;
    return node_ ? node_->object : nullptr;
}

// ---- Debug output

namespace {
std::function<void(std::string_view)> debugSink;
}

void GwSetDebugSink(std::function<void(std::string_view)> sink) { debugSink = std::move(sink); }

// A sink gets the text unchanged. On stderr a missing newline is added, so an empty text gives an
// empty line.
void GwDebugOutput(std::string_view text) {
    if (debugSink) {
        debugSink(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    if (text.empty() || text.back() != '\n')
        std::fputc('\n', stderr);
    std::fflush(stderr);
}

// ---- The ini file

std::string GwIniPath(std::string_view programName) {
    std::string dir;
    // An empty variable counts as unset. With neither it nor a home directory the path is empty,
    // which callers have to expect.
    if (const char *config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        dir = std::string(config) + "/qp44";
    else if (const char *home = GetHomeDirectory())
        dir = std::string(home) + "/.config/qp44";
    else
        return {};
    return dir + "/" + std::string(programName) + ".ini";
}

// The result is a view into the argument and lives no longer than its text. Trimming also drops
// the carriage return of lines ending in CR LF.
static std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

static bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The first matching key wins, also across repeated sections, and keys before the first section
// header never match. A key with nothing after the '=' returns an empty string, not the default.
std::string GwIniValue(std::string_view text, std::string_view section, std::string_view key,
                       std::string_view defaultValue) {
    bool inSection = false;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            std::size_t close = line.find(']');
            // "[ Windows ]" matches the section "windows". A header without ']' ends the current
            // section and opens none.
            inSection = close != std::string_view::npos && SameName(Trim(line.substr(1, close - 1)), section);
            continue;
        }
        std::size_t eq = line.find('=');
        // Only the first '=' splits the line, so "a=b=c" gives "b=c" for the key a.
        if (inSection && eq != std::string_view::npos && SameName(Trim(line.substr(0, eq)), key))
            return std::string(Trim(line.substr(eq + 1)));
    }
    return std::string(defaultValue);
}
