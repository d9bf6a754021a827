// A tool's output parsed by its parse settings. The input's first line holds the settings, fields
// separated by tabs (an empty field leaves its key out): "sequenceParsing", "errorTypeKey",
// "warningTypeKey" and the eight delimiters in their order; the other lines are the output.
#include "platform/kit/resource.h"
#include "projectmanager/shell/toolparse.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> lines;
    for (size_t pos = 0; pos <= text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    std::vector<std::string> keys = {"sequenceParsing", "errorTypeKey", "warningTypeKey"};
    for (const char *key : pwb::parseData::DelimiterKeys())
        keys.push_back(key);
    kit::ResDict parse;
    const std::string &first = lines.front();
    size_t field = 0;
    for (size_t pos = 0; pos <= first.size() && field < keys.size(); ++field) {
        size_t end = first.find('\t', pos);
        if (end == std::string::npos)
            end = first.size();
        if (end > pos)
            parse.Set(kit::Name(keys[field]), first.substr(pos, end - pos));
        pos = end + 1;
    }
    pwb::parseData settings(parse, kit::Name("C_COMPILER"));
    lines.erase(lines.begin());
    pwb::toolOutputErrors record("tool ", "/base");
    pwb::ParseToolOutput(record, settings, lines, nullptr);
    if (record.Items().size() != lines.size())
        __builtin_trap();
    return 0;
}
