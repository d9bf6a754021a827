#include "debugger/console/lineeditor.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>

#include "support/base/numbers.h"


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
    } else if (static_cast<signed char>(key) >= 32 && key != 127) {
        mText.push_back(static_cast<char>(key));
        echo(std::string_view(&mText.back(), 1));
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
        echo(mText);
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
        } else {
            mLast = mCurrent;
            if (!line.IsEmpty()) {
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

std::string LineEditor::ExpandHistory() {
    bool expanded = false;
    // Every pass replaces one reference, and a reference never brings a '!' back (held lines were
    // expanded when they were finished, and the line being expanded is never read as its own
    // reference): the passes are bounded by the references the line holds.
    const std::string &typed = Line(mLast).Text();
    const auto references = std::count(typed.begin(), typed.end(), '!');
    for (long pass = 0; pass < references; ++pass) {
        const std::string text = Line(mLast).Text();
        std::size_t bang = text.find('!');
        if (bang == std::string::npos)
            break;
        std::string result = text.substr(0, bang);
        std::size_t after = bang + 1;
        char next = after < text.size() ? text[after] : '\0';
        std::string rest;
        if (next == '!') {
            result += Line(mLast - 1).Text();
            rest = text.substr(after + 1);
        } else if ((next >= '0' && next <= '9') || next == '-') {
            std::int32_t number = 0;
            const char *end = nullptr;
            ParseNumber(text.c_str() + after, &number, &end);
            long n = number;
            if (n < 0)
                n += mCurrent - 1;
            // A number still negative, or one naming the line being expanded, gives nothing.
            if (n >= 0 && Slot(static_cast<int>(n % kHistorySize)) != Slot(mLast))
                result += Line(static_cast<int>(n % kHistorySize)).Text();
            rest = end ? std::string(end) : std::string();
        } else {
            std::size_t wordEnd = text.find_first_of(" \n", after);
            if (wordEnd == std::string::npos)
                wordEnd = text.size();
            std::string_view word(text.data() + after, wordEnd - after);
            for (int n = mLast - 1; n >= FirstHistoryNumber(); --n) {
                const std::string &held = Line(n).Text();
                if (held.compare(0, word.size(), word) == 0) {
                    result += held;
                    rest = text.substr(wordEnd);
                    break;
                }
            }
        }
        result += rest;
        Line(mLast).Set(result);
        expanded = true;
    }
    if (expanded)
        mEcho(Line(mLast).Text() + "\n");
    return Line(mLast).Text();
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
