/*
 * Builds the messages of the two exceptions that carry extra data, such as "a.res:12: bad value"
 * from file, line and message.
 */
#include "platform/kit/exceptions.h"

#include <cstring>

namespace kit {

FileSystemError::FileSystemError(int error, std::string file)
    : Exception(file + ": " + std::strerror(error)), error_(error), file_(std::move(file)) {}

ResourceFormatError::ResourceFormatError(const std::string &file, int line, const std::string &message)
    : Exception(file + ":" + std::to_string(line) + ": " + message), line_(line) {}

} // namespace kit
