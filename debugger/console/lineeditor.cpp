#include "debugger/console/lineeditor.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>

void EchoToStandardOutput(std::string_view text) {
    if (!text.empty())
        std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// ---- LineBuffer ----

void LineBuffer::AddKey(int key, const EchoSink &echo) {
    if (key == 8 || key == 127) {
        if (!mText.empty()) {
            mText.pop_back();
            echo("\b \b");
        }
    } else if (key == 21) {
        Erase(echo);
        mText.clear();
    } else if ((static_cast<signed char>(key) >= 32 && key != 127) || key == '\t') {
        // A Tab is kept, as a file's line keeps it, and shown as one blank so that erasing it
        // takes one column like any other character.
        mText.push_back(static_cast<char>(key));
        echo(key == '\t' ? std::string_view(" ") : std::string_view(&mText.back(), 1));
    }
    echo({});
}

void LineBuffer::Erase(const EchoSink &echo) const {
    std::string text;
    for (std::size_t i = 0; i < mText.size(); ++i)
        text += "\b \b";
    if (!text.empty())
        echo(text);
}

void LineBuffer::Echo(const EchoSink &echo) const {
    if (!mText.empty())
        echo(Shown());
}

std::string LineBuffer::Shown() const {
    std::string shown = mText;
    std::replace(shown.begin(), shown.end(), '\t', ' ');
    return shown;
}

void LineBuffer::Set(std::string_view text) { mText.assign(text); }

void LineBuffer::Append(std::string_view text) { mText.append(text); }

int LineBuffer::TakeFirst() {
    if (mText.empty())
        return -1;
    int first = static_cast<unsigned char>(mText.front());
    mText.erase(0, 1);
    return first;
}

// ---- LineEditor ----

// Terminals send cursor and function keys as ESC '[' ... final byte (0x40 to 0x7e), ESC 'O' and one
// byte, or ESC and one byte. The whole sequence is dropped, so such keys do nothing.
bool LineEditor::InEscapeSequence(int key) {
    switch (mEscape) {
    case Escape::None:
        if (key != 27)
            return false;
        mEscape = Escape::Started;
        return true;
    case Escape::Started:
        mEscape = key == '[' ? Escape::Csi : key == 'O' ? Escape::SingleShift : Escape::None;
        return true;
    case Escape::Csi:
        if (key >= 0x40 && key <= 0x7e)
            mEscape = Escape::None;
        return true;
    case Escape::SingleShift:
        mEscape = Escape::None;
        return true;
    }
    return false;
}

int LineEditor::HandleKey(int key) {
    if (InEscapeSequence(key))
        return 0;
    LineBuffer &line = CurrentLine();
    switch (key) {
    case 10:
    case 13:
        if (mCurrent >= 1 && line.Text() == Line(mCurrent - 1).Text()) {
            line.Clear(); // a repeated line is kept once
            mLast = mCurrent - 1;
            mStored = false;
        } else {
            mLast = mCurrent;
            mStored = !line.IsEmpty();
            if (mStored) {
                ++mCurrent;
                CurrentLine().Clear();
            }
        }
        mEcho("\n");
        mBrowse = mCurrent;
        return 1;
    case 12:
        mEcho("\n");
        PrintHistory();
        mEcho("\n");
        return 0;
    case 14:
        if (mBrowse < mCurrent) {
            ++mBrowse;
            line.Erase(mEcho);
            if (mBrowse == mCurrent)
                line.Clear();
            else
                line.Set(Line(mBrowse).Text());
            line.Echo(mEcho);
        }
        return 0;
    case 16:
        if (mBrowse >= 1) {
            --mBrowse;
            line.Erase(mEcho);
            if (Slot(mBrowse) != Slot(mCurrent))
                line.Set(Line(mBrowse).Text());
            line.Echo(mEcho);
        }
        return 0;
    default:
        line.AddKey(key, mEcho);
        return 0;
    }
}

void LineEditor::PrintHistory() const {
    for (int n = FirstHistoryNumber(); n < mCurrent; ++n) {
        char number[16];
        std::snprintf(number, sizeof number, "%d", n);
        mEcho(std::string(number) + " : " + Line(n).Text() + "\n");
    }
}

namespace {

// The shell's rule: a '!' followed by a blank, a Tab, a newline, '=', '(', a quote or nothing starts
// no reference, so `a != b`, `(! x)` and a '!' ending a line stay as typed.
bool StartsNoReference(char next) {
    switch (next) {
    case '\0':
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case '=':
    case '(':
    case '"':
    case '\'':
        return true;
    default:
        return false;
    }
}

// A searched word ends where a shell word would: at a blank, a quote or an operator character.
constexpr const char *kWordEnd = " \t\n\r\"';&|()<>";

} // namespace

std::optional<std::string> LineEditor::ExpandHistory() {
    const std::string text = Line(mLast).Text();
    std::string result;
    bool expanded = false;
    char quote = 0; // the quote of the quoted text being read: '"' or '\'', as the shell reads them
    // One pass from left to right over the typed text: a recalled line is inserted as it is and not
    // read again, and a '!' inside a quoted text is a character of that text.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote == '"' && c == '\\' && i + 1 < text.size()) {
            result += c;
            result += text[++i];
            continue;
        }
        if (c == '"' || c == '\'')
            quote = quote == 0 ? c : quote == c ? 0 : quote;
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (c != '!' || quote || StartsNoReference(next)) {
            result += c;
            continue;
        }
        std::size_t after = i + 1;
        const LineBuffer *found = nullptr;
        std::size_t rest = after;
        if (next == '!') {
            if (mLast - 1 >= FirstHistoryNumber())
                found = &Line(mLast - 1);
            rest = after + 1;
        } else if ((next >= '0' && next <= '9') ||
                   (next == '-' && after + 1 < text.size() && text[after + 1] >= '0' && text[after + 1] <= '9')) {
            // Decimal digits only, as the shell reads them ("!010" is line 10, "!0x1" line 0 then
            // "x1"); a number too large for any line names nothing.
            const bool back = next == '-';
            rest = after + (back ? 1 : 0);
            long long n = 0;
            bool tooLarge = false;
            for (; rest < text.size() && text[rest] >= '0' && text[rest] <= '9'; ++rest) {
                n = n * 10 + (text[rest] - '0');
                tooLarge = tooLarge || n > INT32_MAX;
                if (tooLarge)
                    n = 0;
            }
            if (back)
                n = mCurrent - 1 - n;
            // Only the lines still held and finished before this one can be named.
            if (!tooLarge && n >= FirstHistoryNumber() && n < mLast)
                found = &Line(static_cast<int>(n));
        } else {
            std::size_t wordEnd = text.find_first_of(kWordEnd, after);
            if (wordEnd == std::string::npos)
                wordEnd = text.size();
            std::string_view word(text.data() + after, wordEnd - after);
            for (int n = mLast - 1; n >= FirstHistoryNumber(); --n)
                if (Line(n).Text().compare(0, word.size(), word) == 0) {
                    found = &Line(n);
                    break;
                }
            rest = wordEnd;
        }
        if (!found) {
            ForgetFailedLine();
            return std::nullopt;
        }
        result += found->Text();
        expanded = true;
        i = rest - 1;
    }
    if (!expanded)
        return text;
    Line(mLast).Set(result);
    mEcho(result + "\n");
    return result;
}

void LineEditor::ForgetFailedLine() {
    // A line whose reference named nothing is not run, and it is not kept either.
    if (mStored) {
        --mCurrent;
        CurrentLine().Clear();
        mBrowse = mCurrent;
        mLast = mCurrent > 0 ? mCurrent - 1 : 0;
        mStored = false;
    }
}

// ---- KeyRing ----

bool KeyRing::Put(unsigned char key) {
    if (mCount == kSize)
        return false;
    mKeys[static_cast<std::size_t>(mWrite)] = key;
    mWrite = (mWrite + 1) % kSize;
    ++mCount;
    return true;
}

bool KeyRing::Get(unsigned char &key) {
    if (mCount == 0)
        return false;
    key = mKeys[static_cast<std::size_t>(mRead)];
    mRead = (mRead + 1) % kSize;
    --mCount;
    return true;
}
