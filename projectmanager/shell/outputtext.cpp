/*
 * Collects tool output in one growing buffer and hands a view only the tail of it. Append evens
 * out the line ends, stores the text and marks the pane as behind; a later refresh cuts the tail
 * and passes it to Show, which keeps a copy and clears that mark. The public functions of
 * outputText take the process-wide lock, while Show and ShowTail expect it to be held already. A
 * Mark is checked against the buffer's generation, which changes whenever held text is dropped.
 */
#include "projectmanager/shell/outputtext.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace pwb {

namespace {

// Growth doubles the capacity while it is at most this.
constexpr std::size_t kLastDoubling = 3072000;

} // namespace

void outputTextBuffer::Reset() {
    data_ = std::make_unique<char[]>(kInitialCapacity + 1);
    capacity_ = kInitialCapacity;
    length_ = 0;
    data_[0] = '\0';
    ++generation_;
}

void outputTextBuffer::Free() {
    data_.reset();
    capacity_ = length_ = 0;
    ++generation_;
}

bool outputTextBuffer::Grow(std::size_t capacity) {
    try {
        auto bigger = std::make_unique<char[]>(capacity + 1);
        // The extra byte brings the ending zero along. If the allocation throws, the old block and
        // capacity are still intact.
        std::memcpy(bigger.get(), data_.get(), length_ + 1);
        data_ = std::move(bigger);
        capacity_ = capacity;
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

void outputTextBuffer::Append(std::string_view text) {
    if (!data_)
        Reset();
    if (text.size() > FreeBytes()) {
        if (capacity_ <= kLastDoubling) {
            // Capacities run 7680, 15360 and so on; 1966080 is still below kLastDoubling and
            // doubles to 3932160, where growth ends. When memory runs out the buffer restarts
            // empty at 7680 bytes.
            while (text.size() > FreeBytes() && capacity_ <= kLastDoubling) {
                if (!Grow(capacity_ * 2)) {
                    Reset();
                    break;
                }
            }
        }
        // The largest buffer, or a text that did not fit even after growing: the text held so far is
        // dropped; of a text longer than the whole buffer its end is kept.
        if (text.size() > FreeBytes()) {
            length_ = 0;
            ++generation_;
            // After a failed growth, a text of 10000 bytes loses its first 2320 here, so the copy
            // below stays within the 7680 bytes.
            if (text.size() > capacity_)
                text.remove_prefix(text.size() - capacity_);
        }
    }
    std::memcpy(data_.get() + length_, text.data(), text.size());
    length_ += text.size();
    data_[length_] = '\0';
}

std::mutex &outputText::Lock() {
    static std::mutex lock;
    return lock;
}

void outputText::SetView(outputTextView *view) {
    std::lock_guard guard(Lock());
    view_ = view;
}

void outputText::Append(std::string text) {
    std::replace(text.begin(), text.end(), '\r', '\n');
    // The length stays the same: "a\r\nb" is "a\n\nb" by now and becomes "a \nb". Skipping the
    // second line feed keeps it from starting another pair.
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '\n' && text[i + 1] == '\n') {
            text[i] = ' ';
            ++i;
        }
    std::lock_guard guard(Lock());
    buffer_.Append(text);
    behind_ = true;
}

// The text may point into buffer_, which a later append can move or overwrite, hence the copy in
// shown_. The view is called under the lock, which is not recursive, so it must not call back into
// this class.
void outputText::Show(std::string_view text) {
    shownAt_ = std::chrono::steady_clock::now();
    behind_ = false;
    shown_.assign(text);
    if (view_)
        view_->ShowText(shown_);
}

void outputText::Refresh() {
    std::lock_guard guard(Lock());
    ShowTail();
}

std::optional<std::chrono::steady_clock::time_point>
outputText::RefreshUnlessRecent(std::chrono::steady_clock::duration interval) {
    std::lock_guard guard(Lock());
    auto due = shownAt_ + interval;
    if (std::chrono::steady_clock::now() < due)
        return due;
    ShowTail();
    return std::nullopt;
}

void outputText::CatchUp() {
    std::lock_guard guard(Lock());
    if (behind_)
        ShowTail();
}

void outputText::ShowTail() {
    std::string_view text = buffer_.Text();
    if (text.size() > kRefreshTail) {
        // With 10000 bytes held, the search starts at 1808 and the line cut there is left out.
        // Without a line feed after it the tail starts in mid-line.
        std::size_t start = text.size() - kRefreshTail;
        std::size_t lineFeed = text.find('\n', start);
        if (lineFeed != std::string_view::npos)
            start = lineFeed + 1;
        text.remove_prefix(start);
    }
    Show(text);
}

void outputText::Invalidate() {
    std::lock_guard guard(Lock());
    std::string_view text = buffer_.Text();
    int lines = std::min(linesToShow, kMostLinesToShow);
    int count = 0;
    // Counts line feeds from the end: for "a\nb\nc\n" and 2 lines, the third one found is the one
    // after "a", which leaves "b\nc\n".
    for (std::size_t i = text.size(); i-- > 0;)
        if (text[i] == '\n' && ++count > lines) {
            text.remove_prefix(i + 1);
            break;
        }
    Show(text);
    if (view_)
        view_->RedrawWindow();
}

void outputText::Clear() {
    std::lock_guard guard(Lock());
    buffer_.Reset();
    Show({});
}

outputText::Mark outputText::End() const {
    std::lock_guard guard(Lock());
    return {buffer_.Generation(), buffer_.Text().size()};
}

std::string outputText::TextSince(Mark mark) const {
    std::lock_guard guard(Lock());
    std::string_view text = buffer_.Text();
    if (mark.generation != buffer_.Generation())
        return std::string(text);
    // substr throws for an offset beyond the end, so the offset is limited first.
    return std::string(text.substr(std::min(mark.offset, text.size())));
}

std::string outputText::Text() const {
    std::lock_guard guard(Lock());
    return std::string(buffer_.Text());
}

std::string outputText::ShownText() const {
    std::lock_guard guard(Lock());
    return shown_;
}

std::size_t outputText::BufferCapacity() const {
    std::lock_guard guard(Lock());
    return buffer_.Capacity();
}

std::size_t outputText::TextLength() const {
    std::lock_guard guard(Lock());
    return buffer_.Text().size();
}

} // namespace pwb
