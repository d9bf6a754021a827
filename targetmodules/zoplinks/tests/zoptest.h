// What the tests of the parallel interface unit share: a temporary directory that is the units
// directory of the stand-ins (QP44_UNITS) and the working directory, with the fake images in it.
#pragma once

#include "tests/tools/unitemu/bootimage.h"
#include "tests/tools/unitemu/zopunit.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

class ZopPlace {
  public:
    explicit ZopPlace(const char *tag)
        : path_(fs::temp_directory_path() / (std::string(tag) + "-" + std::to_string(::getpid()))),
          old_(fs::current_path()) {
        fs::create_directories(path_);
        ::setenv("QP44_UNITS", path_.c_str(), 1);
        fs::current_path(path_);
    }
    ~ZopPlace() {
        fs::current_path(old_);
        ::unsetenv("QP44_UNITS");
        fs::remove_all(path_);
    }
    std::string operator/(const char *name) const { return (path_ / name).string(); }
    const fs::path &Path() const { return path_; }

  private:
    fs::path path_;
    fs::path old_;
};

inline ZopBehaviour Synchronous() {
    ZopBehaviour b;
    b.portMode = 0x32;
    return b;
}
