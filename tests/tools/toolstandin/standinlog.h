// Reading toolstandin's log: one record per call, the parent's process id, the tool's own and the
// argument vector, each word ended by a NUL and the record by a newline.
#pragma once

#include <fstream>
#include <string>
#include <vector>

struct standinRecord {
    std::string parent; // the process id of the caller
    std::string self;   // the tool's own process id
    std::vector<std::string> words;
};

// The records of the log, in the order of the calls; none when there is no log.
inline std::vector<standinRecord> ReadStandinLog(const std::string &path) {
    std::vector<standinRecord> records;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t end; (end = line.find('\0', start)) != std::string::npos; start = end + 1)
            fields.push_back(line.substr(start, end - start));
        if (fields.size() < 2)
            continue;
        records.push_back({fields[0], fields[1], std::vector<std::string>(fields.begin() + 2, fields.end())});
    }
    return records;
}

// The argument vectors of the calls.
inline std::vector<std::vector<std::string>> StandinCalls(const std::string &path) {
    std::vector<std::vector<std::string>> calls;
    for (standinRecord &record : ReadStandinLog(path))
        calls.push_back(std::move(record.words));
    return calls;
}
