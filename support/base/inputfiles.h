// The files a run reads, kept by each program so that none of its outputs is written over one of
// them. An output that is an input would be lost before or while it is read: the program image a
// simulator was asked to run, a script, a response file, a file another one includes. Files are
// told apart by what the file system says they are (device and inode, after symbolic links), so the
// same name, a symbolic or hard link, "./name" and "dir/../name" all stand for the same input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

class InputFiles {
  public:
    struct Input {
        std::string name;
        std::string what;   // what the file is to the run, for messages: "script file", "boot file"
        bool known = false; // the file was there when it was noted: its identity below
        dev_t device = 0;
        ino_t inode = 0;
    };

    // Notes a file the run reads or is about to read. A name that stands for nothing yet is looked
    // at again when an output is checked.
    void Add(const std::string &name, std::string_view what);
    // The input that a file of that name would be written over: none when the name stands for
    // nothing yet, for no regular file, or for something that is no input. The option files ("@name") that
    // readoptionfile read in this process (support/base/options.h) are inputs of the run too, and so
    // are the files an InputFileMark holds while it lives.
    std::optional<Input> Find(const std::string &output) const;
    // Why the output may not be written, in words for after its name: "it is the same file as the
    // script file s.cl, which this run reads"; empty when it is none of the inputs.
    std::string Refusal(const std::string &output) const;

    const std::vector<Input> &inputs() const { return inputs_; }

  private:
    std::vector<Input> inputs_;
};

// A file this process reads for a while, known to every InputFiles::Find as long as the mark lives:
// a script on the command language's include stack, a start-up file while it runs, a program that a
// restart loads again. A program that writes files on its user's command all through a run (a log,
// a session, a dump) thus never writes over what is being read, or is needed again, at that moment.
// Marks move with what they belong to; an empty mark holds nothing.
class InputFileMark {
  public:
    InputFileMark() = default;
    // Marks the file of that name (as it is now: its identity when it is there) as `what`.
    InputFileMark(const std::string &name, std::string_view what);
    InputFileMark(InputFileMark &&other) noexcept : id_(other.id_) { other.id_ = 0; }
    InputFileMark &operator=(InputFileMark &&other) noexcept;
    InputFileMark(const InputFileMark &) = delete;
    InputFileMark &operator=(const InputFileMark &) = delete;
    ~InputFileMark() { Release(); }

  private:
    void Release();
    std::uint64_t id_ = 0;
};
