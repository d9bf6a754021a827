// Reading a linker map file into a map-entry tree.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mapview/qp44mem/qp44mem.h"
#include "support/base/userfile.h"

namespace {

// The headings that start the sections read, in the order they are tested (kinds 0 to 4), then
// those whose sections are passed over.
constexpr const char *kHeadings[] = {"MAP OUTPUT FILE",       "Segment Map",          "Section/Region Map",
                                     "Symbol Map",            "Symbol File Reference Map",
                                     "Module Contribution Map", "Onstartup Section Map", "Onshutdown Section Map"};
constexpr int kReadHeadings = 5;
constexpr const char *kNoReferences = "<No References>";

// The kind of the first read heading the line holds, -2 for an ignored heading, -1 for none.
int HeadingKind(std::string_view line) {
    // Every heading holds "Map" or "MAP": most lines are passed with two quick searches.
    if (line.find("Map") == std::string_view::npos && line.find("MAP") == std::string_view::npos)
        return -1;
    for (int kind = 0; kind < static_cast<int>(std::size(kHeadings)); ++kind)
        if (line.find(kHeadings[kind]) != std::string_view::npos)
            return kind < kReadHeadings ? kind : -2;
    return -1;
}

std::optional<std::string_view> OrNull(const std::vector<std::string_view> &words, std::size_t index) {
    return index < words.size() ? std::optional<std::string_view>(words[index]) : std::nullopt;
}

} // namespace

// The file's lines, read whole, with one line of push-back. The file is read in large blocks and
// each line handed out as a view into the block: no copy is made of any line. Reading stops at a
// line that no map holds: one longer than kLongestLine, or one holding a NUL byte (a binary file),
// so that neither makes the reader take memory in proportion to the file.
class ReadQP44MapFile::LineSource {
  public:
    // Far above the longest line of a real map (a symbol line with a long C++ name has a few
    // thousand characters).
    static constexpr std::size_t kLongestLine = std::size_t{1} << 20;
    enum class Stop { kNone, kTooLong, kNotText, kReadError };

    explicit LineSource(std::FILE *file) : file_(file), buffer_(kBlock) {}

    // The next line without its line end; false at the end of the file, or where reading stopped
    // (`Stopped`). `raw` is the length the line had with its line end. The line stays valid until
    // the next call.
    bool Next(std::string_view &line, std::size_t &raw) {
        if (pushedBack_) {
            pushedBack_ = false;
            line = last_;
            raw = lastRaw_;
            ++number_;
            return true;
        }
        if (stop_ != Stop::kNone)
            return false;
        const char *newline = nullptr;
        for (std::size_t searched = 0;;) {
            // Only what came in since the last search is searched: a long line costs no more.
            newline = static_cast<const char *>(
                std::memchr(buffer_.data() + begin_ + searched, '\n', end_ - begin_ - searched));
            if (newline || ended_)
                break;
            searched = end_ - begin_;
            if (searched > kLongestLine)
                return Halt(std::memchr(buffer_.data() + begin_, '\0', searched) ? Stop::kNotText
                                                                                 : Stop::kTooLong);
            Fill();
        }
        if (!newline && begin_ == end_)
            return error_ ? Halt(Stop::kReadError) : false;
        std::size_t length =
            newline ? static_cast<std::size_t>(newline - (buffer_.data() + begin_)) : end_ - begin_;
        if (length > kLongestLine)
            return Halt(Stop::kTooLong);
        if (std::memchr(buffer_.data() + begin_, '\0', length))
            return Halt(Stop::kNotText);
        last_ = std::string_view(buffer_.data() + begin_, length);
        begin_ += length + (newline ? 1 : 0);
        // A map written on another system keeps its carriage returns out of the last word: "\r\n"
        // counts as one line end.
        if (newline && !last_.empty() && last_.back() == '\r')
            last_.remove_suffix(1);
        lastRaw_ = last_.size() + (newline ? 1 : 0);
        line = last_;
        raw = lastRaw_;
        ++number_;
        return true;
    }
    // The last line is read again by the next call.
    void PushBack() {
        pushedBack_ = true;
        --number_;
    }
    // The number of the line handed out last (the first is 1); where reading stopped, the number of
    // the line it stopped at.
    std::size_t Number() const { return number_; }
    Stop Stopped() const { return stop_; }
    // The system's error of a failed read.
    int ReadError() const { return error_; }

  private:
    static constexpr std::size_t kBlock = 1 << 16;

    bool Halt(Stop stop) {
        stop_ = stop;
        ++number_;
        return false;
    }

    // Moves the unread rest to the front and reads another block behind it (a line longer than the
    // buffer makes it grow).
    void Fill() {
        if (begin_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
        }
        if (buffer_.size() - end_ < kBlock / 2)
            buffer_.resize(buffer_.size() * 2);
        std::size_t n = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
        end_ += n;
        if (n == 0) {
            ended_ = true;
            if (std::ferror(file_))
                error_ = errno ? errno : EIO;
        }
    }

    std::FILE *file_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0, end_ = 0;
    bool ended_ = false;
    int error_ = 0;
    Stop stop_ = Stop::kNone;
    std::size_t number_ = 0;
    std::string_view last_;
    std::size_t lastRaw_ = 0;
    bool pushedBack_ = false;
};

void SplitMapWords(std::string_view line, std::vector<std::string_view> &words) {
    words.clear();
    auto spanAt = [&line](std::size_t from, std::string_view &span) {
        while (from < line.size() && line[from] == ' ')
            ++from;
        if (from >= line.size())
            return false;
        std::size_t end = line.find(' ', from);
        span = line.substr(from, (end == std::string_view::npos ? line.size() : end) - from);
        return true;
    };
    auto after = [&line](std::string_view span) {
        return static_cast<std::size_t>(span.data() - line.data()) + span.size();
    };
    std::string_view span;
    for (std::size_t i = 0; spanAt(i, span);) {
        std::size_t begin = static_cast<std::size_t>(span.data() - line.data());
        std::size_t end = after(span);
        std::size_t open = span.find('<');
        if (open != std::string_view::npos && span.find('>', open) == std::string_view::npos) {
            // Runs on, blanks kept, to the word that holds the '>' ("<No References>"). Where no
            // word holds one before a word that opens a bracket of its own, the word stays alone: a
            // name such as operator< is one word.
            std::string_view next;
            for (std::size_t j = end; spanAt(j, next) && next.front() != '<'; j = after(next))
                if (next.find('>') != std::string_view::npos) {
                    end = after(next);
                    break;
                }
        }
        words.push_back(line.substr(begin, end - begin));
        i = end;
    }
}

std::vector<std::string> SplitMapWords(const std::string &line) {
    std::vector<std::string_view> views;
    SplitMapWords(std::string_view(line), views);
    return std::vector<std::string>(views.begin(), views.end());
}

std::optional<std::uint32_t> MapAddress(std::string_view word) {
    std::optional<std::uint64_t> value = AddressValue(word);
    if (!value || *value > UINT32_MAX)
        return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

std::optional<std::uint32_t> MapSize(std::string_view word) {
    if (word.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : word) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > UINT32_MAX)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::string MapEndAddress(std::uint32_t start, std::uint32_t size) {
    std::uint64_t end = std::uint64_t{start} + size;
    char text[24] = "0x";
    std::to_chars_result written = std::to_chars(text + 2, text + sizeof text, end, 16);
    return std::string(text, written.ptr);
}

mapEntry *ReadQP44MapFile::OpenMapFile(const char *path) {
    std::string why;
    std::FILE *file = path ? OpenUserFile(path, why) : nullptr;
    bool corrupt = false;
    std::size_t corruptLine = 0;
    std::optional<std::string> stopped;
    bool readFailed = false;
    bool empty = false;
    if (file) {
        LineSource lines(file);
        std::string_view line;
        std::size_t raw = 0;
        while (!corrupt && lines.Next(line, raw)) {
            int kind = HeadingKind(line);
            if (kind < 0)
                continue; // outside a read section, ignored headings and their lines included
            lines.Next(line, raw); // the heading's underline
            corrupt = ReadSection(lines, kind);
            corruptLine = lines.Number();
        }
        empty = lines.Number() == 0;
        std::fclose(file);
        switch (lines.Stopped()) {
        case LineSource::Stop::kTooLong:
            stopped = "line " + std::to_string(lines.Number()) + " is longer than " +
                      std::to_string(LineSource::kLongestLine) + " characters";
            break;
        case LineSource::Stop::kNotText:
            stopped = "line " + std::to_string(lines.Number()) + " holds a NUL byte";
            break;
        case LineSource::Stop::kReadError:
            stopped = "reading line " + std::to_string(lines.Number()) +
                      " failed: " + UserFileReadFailure(lines.ReadError());
            readFailed = true;
            break;
        case LineSource::Stop::kNone:
            break;
        }
    }
    if (corrupt) {
        Report("Error: file corrupted!");
        delete root_;
        root_ = nullptr;
        why = "the map is corrupted at line " + std::to_string(corruptLine);
    } else if (stopped && root_) {
        // What came before the line is a map: it is shown, and the user told where it ends.
        Report("Error: " + *stopped + ": the map is read up to it");
    } else if (stopped) {
        why = readFailed ? *stopped : "it is not a map file (" + *stopped + ")";
    } else if (file && !root_) {
        why = empty ? "it is empty" : "it holds no map (no \"MAP OUTPUT FILE\" section)";
    }
    auto tell = [this](LeftOut &lines, const std::string &others) {
        if (root_ && lines.count > 1)
            Report(lines.first + " (" + std::to_string(lines.count - 1) + " more lines " + others +
                   " are left out too)");
        else if (root_ && lines.count > 0)
            Report(lines.first);
        lines = LeftOut();
    };
    tell(numbers_, "with numbers that do not fit");
    tell(outside_, "of entries outside every range");
    SetFailure(root_ ? std::string() : why);
    header_ = std::string();
    ForgetSymbols();
    currentSymbol_ = nullptr;
    words_ = Words();
    glued_ = std::string();
    mapEntry *root = root_;
    root_ = nullptr;
    store_ = nullptr;
    return root;
}

namespace {

// The underline of a column header: dashes, with blanks (or tabs) between the columns'.
bool IsUnderline(std::string_view line) {
    return line.find('-') != std::string_view::npos &&
           line.find_first_not_of("- \t") == std::string_view::npos;
}

} // namespace

bool ReadQP44MapFile::ReadSection(LineSource &lines, int kind) {
    std::string_view line;
    std::size_t raw = 0;
    while (lines.Next(line, raw)) {
        if (HeadingKind(line) != -1) {
            lines.PushBack();
            break;
        }
        std::size_t number = lines.Number();
        if (line.find("Name") != std::string_view::npos) {
            // A column header is underlined with dashes; a line that holds "Name" without that is a
            // data line (a symbol getName, a source Names.c). The line is kept while the next one
            // is read, which may move it.
            header_.assign(line);
            std::string_view next;
            std::size_t nextRaw = 0;
            bool more = lines.Next(next, nextRaw);
            if (more && IsUnderline(next)) {
                SplitMapWords(header_, words_);
                for (std::size_t i = 0; i < words_.size(); ++i)
                    if (words_[i].find("Name") != std::string_view::npos) {
                        nameColumn_ = i;
                        break;
                    }
                continue;
            }
            if (more)
                lines.PushBack();
            line = header_;
        } else if (raw < 2) {
            continue;
        }
        lineNumber_ = number;
        if (HandleLine(kind, line))
            return true;
    }
    return false;
}

bool ReadQP44MapFile::HandleLine(int kind, std::string_view line) {
    if (kind == 0)
        return HandleRoot(line);
    // A data line before any "MAP OUTPUT FILE" line has no tree to go into: it is passed over.
    if (!root_)
        return false;
    SplitMapWords(line, words_);
    switch (kind) {
    case 1:
        return HandleSegment();
    case 2:
        return HandleSection();
    case 3:
        return HandleSymbol();
    default:
        return HandleReference();
    }
}

bool ReadQP44MapFile::HandleRoot(std::string_view line) {
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return true;
    SplitMapWords(line.substr(colon + 1), words_);
    if (words_.empty())
        return true;
    // A later line names a new root; the earlier tree goes.
    ForgetSymbols();
    currentSymbol_ = nullptr;
    delete root_;
    root_ = new mapEntryOrdered(std::string(words_[0]).c_str(), "0", false, 0);
    auto store = std::make_unique<mapEntryStore>();
    store_ = store.get();
    root_->KeepStore(std::move(store));
    return false;
}

bool ReadQP44MapFile::Insert(mapEntry *entry) {
    if (root_->AddInRange(entry))
        return true;
    // A section outside every segment, a symbol outside every section (one just past its section's
    // end): the tree has no place for it.
    std::string what = entry->GetLevel() == 3 ? "the symbol " : "the section or region ";
    std::string where = entry->GetLevel() == 3 ? "section or region" : "segment";
    LeaveOut(outside_, what + (entry->GetName() ? entry->GetName() : "") + " at " + entry->GetAddress() +
                           " lies in no " + where);
    mapEntry::Discard(entry);
    return false;
}

void ReadQP44MapFile::GlueWords(std::size_t at, std::size_t count) {
    if (at >= words_.size())
        return;
    std::size_t end = std::min(words_.size(), at + 1 + count);
    glued_.assign(words_[at]);
    for (std::size_t i = at + 1; i < end; ++i)
        glued_ += words_[i];
    words_[at] = glued_;
    words_.erase(words_.begin() + static_cast<long>(at + 1), words_.begin() + static_cast<long>(end));
}

void ReadQP44MapFile::LeaveOut(LeftOut &lines, const std::string &problem) {
    if (lines.count++ == 0)
        lines.first = "Error: line " + std::to_string(lineNumber_) + " of the map: " + problem +
                      "; the line is left out";
}

void ReadQP44MapFile::BadLine(const std::string &problem) { LeaveOut(numbers_, problem); }

std::optional<std::string> ReadQP44MapFile::RangeEnd(std::string_view startWord, std::string_view sizeWord) {
    std::optional<std::uint32_t> start = MapAddress(startWord), size = MapSize(sizeWord);
    if (!start)
        BadLine("the start " + std::string(startWord) + " is not a 32-bit hexadecimal address");
    else if (!size)
        BadLine("the size " + std::string(sizeWord) + " is not a decimal number of 32 bits");
    else if (std::uint64_t{*start} + *size > std::uint64_t{1} << 32)
        BadLine("the range of " + std::string(sizeWord) + " bytes from " + std::string(startWord) +
                " runs past the end of the 32-bit address space");
    else
        return MapEndAddress(*start, *size);
    return std::nullopt;
}

bool ReadQP44MapFile::HandleSegment() {
    if (words_.size() != 4)
        return true;
    if (std::optional<std::string> end = RangeEnd(words_[1], words_[2]))
        Insert(store_->Make<mapEntrySegment>(words_[0], words_[1], *end, words_[2], words_[3], 1));
    return false;
}

bool ReadQP44MapFile::HandleSection() {
    if (words_.size() != 5 && words_.size() != 6)
        return true;
    if (std::optional<std::string> end = RangeEnd(words_[1], words_[2]))
        Insert(store_->Make<mapEntrySection>(words_[0], words_[1], *end, words_[2], words_[3], words_[4],
                                             OrNull(words_, 5), 2));
    return false;
}

bool ReadQP44MapFile::HandleSymbol() {
    if (words_.size() > 6)
        GlueWords(nameColumn_, words_.size() - 6);
    if (words_.size() != 6)
        return true;
    std::array<std::optional<std::string_view>, 6> columns;
    if (nameColumn_ == 0) {
        for (std::size_t i = 0; i < 6; ++i)
            columns[i] = words_[i];
    } else {
        columns[0] = words_[5];
        for (std::size_t i = 0; i < 5; ++i)
            columns[i + 1] = words_[i];
    }
    if (!MapAddress(*columns[1])) {
        BadLine("the address " + std::string(*columns[1]) + " of " + std::string(*columns[0]) +
                " is not a 32-bit hexadecimal address");
        return false;
    }
    auto *symbol = store_->Make<mapEntrySymbol>(SymbolColumnViews(columns), 3);
    // Only a symbol that found its place in the tree is indexed: references never go to a stray.
    if (Insert(symbol)) {
        names_.Append(symbol);
        order_.push_back(symbol);
    }
    return false;
}

void ReadQP44MapFile::ForgetSymbols() {
    names_.Clear();
    order_.clear();
    expected_ = 0;
}

mapEntrySymbol *ReadQP44MapFile::FindSymbol(std::string_view name) {
    // The symbol expected next, or one a few places on (a few symbols of the symbol map had no line
    // here): the expectation moves behind it. Symbols of one name are each found at their own place.
    for (std::size_t place = expected_; place < order_.size() && place < expected_ + 8; ++place) {
        const char *text = order_[place]->GetName();
        if (text && name == text) {
            expected_ = place + 1;
            return order_[place];
        }
    }
    // Elsewhere: by name, through the index (the latest symbol of the name).
    names_.Update();
    return static_cast<mapEntrySymbol *>(names_.Find(name));
}

bool ReadQP44MapFile::HandleReference() {
    if (words_.size() > 3)
        GlueWords(nameColumn_, words_.size() - 3);
    if (words_.size() != 2 && words_.size() != 3)
        return true;
    bool noReferences = false;
    std::size_t count = words_.size();
    for (std::string_view word : words_)
        if (word == kNoReferences) {
            noReferences = true;
            ++count;
        }
    if (count < 3) {
        // A continuation line: one more reference of the current symbol.
        if (currentSymbol_)
            for (std::size_t i = 0; i < words_.size(); i += 2)
                currentSymbol_->AddReference(words_[i], OrNull(words_, i + 1));
        return false;
    }
    std::optional<std::string_view> name = noReferences ? OrNull(words_, 0) : OrNull(words_, nameColumn_);
    currentSymbol_ = name ? FindSymbol(*name) : nullptr;
    if (!currentSymbol_)
        return false;
    if (noReferences || nameColumn_ == 0)
        currentSymbol_->AddReference(words_[1], OrNull(words_, 2));
    else
        currentSymbol_->AddReference(words_[0], words_[1]);
    return false;
}
