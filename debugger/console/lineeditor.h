// Line editing for the console: the line being typed, the ring of recent lines with recall keys and
// '!' history expansion, and the ring of typed keys waiting to be edited.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Where echo and editing output go (the standard output for the real console, flushed after each
// piece; a string for tests).
using EchoSink = std::function<void(std::string_view)>;

// The standard output, flushed after every write.
void EchoToStandardOutput(std::string_view text);

// One line, of any length.
class LineBuffer {
  public:
    // Edits the line by one key and echoes the change: 8 and 127 erase the last character, 21
    // (control-U) erases the whole line, printable keys (32 to 126) and Tab are appended; other keys
    // are ignored.
    void AddKey(int key, const EchoSink &echo);
    // Writes backspace, blank, backspace once per character.
    void Erase(const EchoSink &echo) const;
    // Writes the characters as they are shown (a Tab as a blank).
    void Echo(const EchoSink &echo) const;
    std::string Shown() const;
    void Clear() { mText.clear(); }
    bool IsEmpty() const { return mText.empty(); }
    const std::string &Text() const { return mText; }
    std::size_t Length() const { return mText.size(); }
    // Replaces or extends the text.
    void Set(std::string_view text);
    void Append(std::string_view text);
    // Removes and returns the first character; -1 on an empty line.
    int TakeFirst();

  private:
    std::string mText;
};

// The line being typed and the 40 most recent lines, addressed by line number modulo 40.
class LineEditor {
  public:
    static constexpr int kHistorySize = 40;

    explicit LineEditor(EchoSink echo = EchoToStandardOutput) : mEcho(std::move(echo)) {}

    // Edits by one key; returns 1 when the key finished a line (line Last() then holds it).
    int HandleKey(int key);
    // "%d : %s\n" for every line still held, oldest first.
    void PrintHistory() const;
    // Expands the '!' references of line Last() in place and returns the final text; echoes it
    // followed by a newline when anything was expanded. A reference that names no held line gives
    // nothing: the line is then dropped from the history as well.
    std::optional<std::string> ExpandHistory();

    int FirstHistoryNumber() const { return mCurrent >= kHistorySize ? mCurrent - (kHistorySize - 1) : 0; }
    int Current() const { return mCurrent; }
    int Browse() const { return mBrowse; }
    int Last() const { return mLast; }
    LineBuffer &Line(int number) { return mRing[Slot(number)]; }
    const LineBuffer &Line(int number) const { return mRing[Slot(number)]; }
    LineBuffer &CurrentLine() { return Line(mCurrent); }
    const EchoSink &Sink() const { return mEcho; }

  private:
    static std::size_t Slot(int number) {
        int slot = number % kHistorySize;
        return static_cast<std::size_t>(slot < 0 ? slot + kHistorySize : slot);
    }
    // Swallows the rest of a terminal escape sequence; returns true while the key belongs to one.
    bool InEscapeSequence(int key);
    void ForgetFailedLine();

    EchoSink mEcho;
    std::array<LineBuffer, kHistorySize> mRing;
    int mCurrent = 0;
    int mBrowse = 0;
    int mLast = 0;
    bool mStored = false; // the last finished line advanced the current number
    enum class Escape { None, Started, Csi, SingleShift } mEscape = Escape::None;
};

// Typed keys waiting for the editor.
class KeyRing {
  public:
    static constexpr int kSize = 512;
    // False when 512 keys are held already.
    bool Put(unsigned char key);
    // False when no key is held.
    bool Get(unsigned char &key);
    int Count() const { return mCount; }

  private:
    std::array<unsigned char, kSize> mKeys{};
    int mWrite = 0;
    int mRead = 0;
    int mCount = 0;
};
