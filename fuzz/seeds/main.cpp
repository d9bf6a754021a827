// The entry of a fuzz target in the ordinary (gcc) builds: instead of libFuzzer's driver, it hands
// each file named on the command line (each file of a folder named, in name order) to the target's
// LLVMFuzzerTestOneInput once, as libFuzzer hands over an input: a buffer of exactly the file's
// bytes. What the target checks (an abort, a sanitizer's report) ends the run; the input in hand is
// named on the error stream first, so a failing run says which seed it was.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace {

bool ReadFile(const std::filesystem::path &path, std::vector<char> &bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE-OR-FOLDER...\n", argv[0]);
        return 2;
    }
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        std::error_code error;
        const std::filesystem::path given(argv[i]);
        if (std::filesystem::is_directory(given, error)) {
            std::vector<std::filesystem::path> files;
            for (const auto &entry : std::filesystem::recursive_directory_iterator(given, error))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            inputs.insert(inputs.end(), files.begin(), files.end());
        } else {
            inputs.push_back(given);
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "%s: no inputs\n", argv[0]);
        return 1;
    }
    int unread = 0;
    for (const std::filesystem::path &path : inputs) {
        std::vector<char> bytes;
        if (!ReadFile(path, bytes)) {
            std::fprintf(stderr, "%s: cannot read %s\n", argv[0], path.c_str());
            ++unread;
            continue;
        }
        std::fprintf(stderr, "input %s (%zu bytes)\n", path.c_str(), bytes.size());
        // A buffer of the input's size exactly, so that a read past its end is seen (as the fuzzer's is).
        std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[bytes.size() ? bytes.size() : 1]);
        std::copy(bytes.begin(), bytes.end(), data.get());
        LLVMFuzzerTestOneInput(data.get(), bytes.size());
    }
    std::printf("%zu inputs run\n", inputs.size() - static_cast<std::size_t>(unread));
    return unread ? 1 : 0;
}
