// Reading a linker map file into a map-entry tree.
#include <cstdio>
#include <cstdlib>

#include "mapview/qp44mem/qp44mem.h"

namespace {

// The headings that start the sections read, in the order they are tested (kinds 0 to 4), then
// those whose sections are passed over.
constexpr const char *kHeadings[] = {"MAP OUTPUT FILE",       "Segment Map",          "Section/Region Map",
                                     "Symbol Map",            "Symbol File Reference Map",
                                     "Module Contribution Map", "Onstartup Section Map", "Onshutdown Section Map"};
constexpr int kReadHeadings = 5;
constexpr const char *kNoReferences = "<No References>";

// The kind of the first read heading the line holds, -2 for an ignored heading, -1 for none.
int HeadingKind(const std::string &line) {
    for (int kind = 0; kind < static_cast<int>(std::size(kHeadings)); ++kind)
        if (line.find(kHeadings[kind]) != std::string::npos)
            return kind < kReadHeadings ? kind : -2;
    return -1;
}

const char *OrNull(const std::vector<std::string> &words, std::size_t index) {
    return index < words.size() ? words[index].c_str() : nullptr;
}

// Appends the `count` words after the one at `at` to it, without separator; the rest move up.
void GlueWords(std::vector<std::string> &words, std::size_t at, std::size_t count) {
    if (at >= words.size())
        return;
    std::size_t end = std::min(words.size(), at + 1 + count);
    for (std::size_t i = at + 1; i < end; ++i)
        words[at] += words[i];
    words.erase(words.begin() + static_cast<long>(at + 1), words.begin() + static_cast<long>(end));
}

} // namespace

// The file's lines, read whole, with one line of push-back.
class ReadQP44MapFile::LineSource {
  public:
    explicit LineSource(std::FILE *file) : file_(file) {}
    ~LineSource() { std::free(buffer_); }
    LineSource(const LineSource &) = delete;
    LineSource &operator=(const LineSource &) = delete;

    // The next line without its line end; false at the end of the file. `raw` is the length the
    // line had with its line end.
    bool Next(std::string &line, std::size_t &raw) {
        if (pushedBack_) {
            pushedBack_ = false;
            line = last_;
            raw = lastRaw_;
            return true;
        }
        ssize_t n = getline(&buffer_, &capacity_, file_);
        if (n < 0)
            return false;
        last_.assign(buffer_, static_cast<std::size_t>(n));
        bool ended = !last_.empty() && last_.back() == '\n';
        if (ended)
            last_.pop_back();
        // A map written on another system keeps its carriage returns out of the last word: "\r\n"
        // counts as one line end.
        if (ended && !last_.empty() && last_.back() == '\r')
            last_.pop_back();
        lastRaw_ = last_.size() + (ended ? 1 : 0);
        line = last_;
        raw = lastRaw_;
        return true;
    }
    // The last line is read again by the next call.
    void PushBack() { pushedBack_ = true; }

  private:
    std::FILE *file_;
    char *buffer_ = nullptr;
    std::size_t capacity_ = 0;
    std::string last_;
    std::size_t lastRaw_ = 0;
    bool pushedBack_ = false;
};

std::vector<std::string> SplitMapWords(const std::string &line) {
    struct Span {
        std::size_t begin, end;
    };
    std::vector<Span> spans;
    for (std::size_t i = 0; i < line.size();) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        std::size_t end = line.find(' ', i);
        if (end == std::string::npos)
            end = line.size();
        spans.push_back({i, end});
        i = end;
    }
    std::vector<std::string> words;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        std::string_view word(line.data() + spans[i].begin, spans[i].end - spans[i].begin);
        std::size_t open = word.find('<');
        std::size_t last = i;
        if (open != std::string_view::npos && word.find('>', open) == std::string_view::npos) {
            while (last + 1 < spans.size()) {
                ++last;
                std::string_view next(line.data() + spans[last].begin, spans[last].end - spans[last].begin);
                if (next.find('>') != std::string_view::npos)
                    break;
            }
        }
        words.emplace_back(line.substr(spans[i].begin, spans[last].end - spans[i].begin));
        i = last;
    }
    return words;
}

std::string MapEndAddress(const std::string &start, const std::string &size) {
    std::uint32_t end = ReadHexAddress(start.c_str()) + static_cast<std::uint32_t>(std::strtoull(size.c_str(), nullptr, 10));
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(end));
    return text;
}

mapEntry *ReadQP44MapFile::OpenMapFile(const char *path) {
    std::FILE *file = path ? std::fopen(path, "r") : nullptr;
    bool corrupt = false;
    if (file) {
        LineSource lines(file);
        std::string line;
        std::size_t raw = 0;
        while (!corrupt && lines.Next(line, raw)) {
            int kind = HeadingKind(line);
            if (kind < 0)
                continue; // outside a read section, ignored headings and their lines included
            lines.Next(line, raw); // the heading's underline
            corrupt = ReadSection(lines, kind);
        }
        std::fclose(file);
    }
    if (corrupt) {
        Report("Error: file corrupted!");
        delete root_;
        root_ = nullptr;
    }
    names_.clear();
    currentSymbol_ = nullptr;
    mapEntry *root = root_;
    root_ = nullptr;
    return root;
}

bool ReadQP44MapFile::ReadSection(LineSource &lines, int kind) {
    bool result = false;
    std::string line;
    std::size_t raw = 0;
    while (lines.Next(line, raw)) {
        if (HeadingKind(line) != -1) {
            lines.PushBack();
            break;
        }
        std::vector<std::string> words;
        if (line.find("Name") != std::string::npos) {
            words = SplitMapWords(line);
            for (std::size_t i = 0; i < words.size(); ++i)
                if (words[i].find("Name") != std::string::npos) {
                    nameColumn_ = i;
                    break;
                }
            lines.Next(line, raw); // the header's underline
            continue;
        }
        if (raw < 2)
            continue;
        words = SplitMapWords(line);
        result = HandleLine(kind, words, line);
        if (result)
            return true;
    }
    return result;
}

bool ReadQP44MapFile::HandleLine(int kind, std::vector<std::string> &words, const std::string &line) {
    if (kind == 0)
        return HandleRoot(line);
    // A data line before any "MAP OUTPUT FILE" line has no tree to go into: it is passed over.
    if (!root_)
        return false;
    switch (kind) {
    case 1:
        return HandleSegment(words);
    case 2:
        return HandleSection(words);
    case 3:
        return HandleSymbol(words);
    default:
        return HandleReference(words);
    }
}

bool ReadQP44MapFile::HandleRoot(const std::string &line) {
    std::size_t colon = line.find(':');
    if (colon == std::string::npos)
        return true;
    std::vector<std::string> words = SplitMapWords(line.substr(colon + 1));
    if (words.empty())
        return true;
    // A later line names a new root; the earlier tree goes.
    delete root_;
    names_.clear();
    currentSymbol_ = nullptr;
    root_ = new mapEntryOrdered(words[0].c_str(), "0", false, 0);
    return false;
}

bool ReadQP44MapFile::Insert(mapEntry *entry) {
    if (root_->AddInRange(entry))
        return true;
    delete entry;
    return false;
}

bool ReadQP44MapFile::HandleSegment(const std::vector<std::string> &words) {
    if (words.size() != 4)
        return true;
    std::string end = MapEndAddress(words[1], words[2]);
    Insert(new mapEntrySegment(words[0].c_str(), words[1].c_str(), end.c_str(), words[2].c_str(), words[3].c_str(), 1));
    return false;
}

bool ReadQP44MapFile::HandleSection(const std::vector<std::string> &words) {
    if (words.size() != 5 && words.size() != 6)
        return true;
    std::string end = MapEndAddress(words[1], words[2]);
    Insert(new mapEntrySection(words[0].c_str(), words[1].c_str(), end.c_str(), words[2].c_str(), words[3].c_str(),
                               words[4].c_str(), OrNull(words, 5), 2));
    return false;
}

bool ReadQP44MapFile::HandleSymbol(std::vector<std::string> &words) {
    if (words.size() > 6)
        GlueWords(words, nameColumn_, words.size() - 6);
    if (words.size() != 6)
        return true;
    std::array<const char *, 6> columns;
    if (nameColumn_ == 0) {
        for (std::size_t i = 0; i < 6; ++i)
            columns[i] = words[i].c_str();
    } else {
        columns[0] = words[5].c_str();
        for (std::size_t i = 0; i < 5; ++i)
            columns[i + 1] = words[i].c_str();
    }
    auto *symbol = new mapEntrySymbol(columns, 3);
    // Only a symbol that found its place in the tree is indexed: references never go to a stray.
    if (Insert(symbol))
        names_[columns[0]] = symbol;
    return false;
}

bool ReadQP44MapFile::HandleReference(std::vector<std::string> &words) {
    if (words.size() > 3)
        GlueWords(words, nameColumn_, words.size() - 3);
    if (words.size() != 2 && words.size() != 3)
        return true;
    bool noReferences = false;
    std::size_t count = words.size();
    for (const std::string &word : words)
        if (word == kNoReferences) {
            noReferences = true;
            ++count;
        }
    if (count < 3) {
        // A continuation line: one more reference of the current symbol.
        if (currentSymbol_)
            for (std::size_t i = 0; i < words.size(); i += 2)
                currentSymbol_->AddReference(words[i].c_str(), OrNull(words, i + 1));
        return false;
    }
    const char *name = noReferences ? OrNull(words, 0) : OrNull(words, nameColumn_);
    auto found = name ? names_.find(name) : names_.end();
    currentSymbol_ = found == names_.end() ? nullptr : found->second;
    if (!currentSymbol_)
        return false;
    if (noReferences)
        currentSymbol_->AddReference(words[1].c_str(), OrNull(words, 2));
    else if (nameColumn_ == 0)
        currentSymbol_->AddReference(words[1].c_str(), OrNull(words, 2));
    else
        currentSymbol_->AddReference(words[0].c_str(), words[1].c_str());
    return false;
}
