// The build output pane: all text written since the program started, kept in a growing buffer, of
// which the pane shows the tail. Text arrives from the main thread and from the reader thread of a
// tool run; every operation runs under one lock for the whole process.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace pwb {

// The text of the pane, growing by doubling from 7,680 bytes to 3,932,160 and then starting again
// from its beginning.
class outputTextBuffer {
  public:
    static constexpr std::size_t kInitialCapacity = 7680;
    static constexpr std::size_t kLargestCapacity = 3932160;

    outputTextBuffer() { Reset(); }
    // Back to the initial capacity, empty.
    void Reset();
    void Append(std::string_view text);
    void Free();

    std::string_view Text() const { return {data_.get(), length_}; }
    std::size_t Capacity() const { return capacity_; }
    std::size_t FreeBytes() const { return capacity_ - length_; }
    // Counts the times the text was dropped (a restart, a reset), so that a place in the text taken
    // before can be told to no longer hold.
    uint64_t Generation() const { return generation_; }

  private:
    bool Grow(std::size_t capacity);
    std::unique_ptr<char[]> data_;
    std::size_t capacity_ = 0;
    std::size_t length_ = 0;
    uint64_t generation_ = 0;
};

// What shows the pane's text on the screen: the kit's text view of the pane (outputTextItem).
class outputTextView {
  public:
    virtual ~outputTextView() = default;
    // Shows the text with its end scrolled into view.
    virtual void ShowText(std::string_view text) = 0;
    // Redraws the window that holds the pane at once.
    virtual void RedrawWindow() = 0;
};

// The pane's text and what of it is shown; the text view of the pane shows it.
class outputText {
  public:
    static constexpr std::size_t kRefreshTail = 8192;
    static constexpr int kMostLinesToShow = 4000;

    // A place in the text: where a command's own output begins.
    struct Mark {
        uint64_t generation = 0;
        std::size_t offset = 0;
    };

    // The view may be null (the text shown is then only kept).
    explicit outputText(outputTextView *view = nullptr) : view_(view) {}
    void SetView(outputTextView *view);

    // Carriage returns become line feeds, then each pair of line feeds a blank and a line feed; the
    // text is shown with the next refresh.
    void Append(std::string text);
    // Shows the last 8,192 bytes, from the first line feed in them on.
    void Refresh();
    // Refreshes unless the pane was shown less than the interval ago; then nothing changes on the
    // screen and the result is the time from which a refresh is due. Every show redraws the whole
    // window that holds the pane, so a run of short commands refreshes at that pace, not per command.
    std::optional<std::chrono::steady_clock::time_point> RefreshUnlessRecent(
        std::chrono::steady_clock::duration interval);
    // Refreshes when text came after the pane was last shown.
    void CatchUp();
    // Shows the last lines (at most the lines to show, never more than 4,000) and redraws.
    void Invalidate();
    // Empties the text and the pane.
    void Clear();

    // The end of the text as it stands.
    Mark End() const;
    // The text from a mark on: from the start when the text was dropped since the mark was taken,
    // and never beyond the text's end.
    std::string TextSince(Mark mark) const;

    // The whole text held.
    std::string Text() const;
    std::string ShownText() const;
    std::size_t BufferCapacity() const;
    std::size_t TextLength() const;

    int linesToShow = 400;

  private:
    void Show(std::string_view text);
    // The tail that Refresh shows, under the lock.
    void ShowTail();
    // The one lock of the output text; there is one pane per process.
    static std::mutex &Lock();
    outputTextBuffer buffer_;
    std::string shown_;
    outputTextView *view_;
    // When the text was last shown, and whether text came since.
    std::chrono::steady_clock::time_point shownAt_{};
    bool behind_ = false;
};

} // namespace pwb
