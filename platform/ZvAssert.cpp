/*
 * Raises failed checks as exceptions whose what() text joins the message with the file's base name
 * and the line number.
 */
#include "platform/ZvAssert.h"

namespace {
// A null path gives an empty name and a path without a slash stays whole; "a/b.cpp" gives "b.cpp".
std::string BaseName(const char* file) {
    std::string s = file ? file : "";
    auto slash = s.find_last_of('/');
    return slash == std::string::npos ? s : s.substr(slash + 1);
}
} // namespace

EAssertionFailed::EAssertionFailed(const std::string& message, const char* file, int line)
    : std::runtime_error(message + " (" + BaseName(file) + ", line " + std::to_string(line) + ")"),
      message_(message), file_(BaseName(file)), line_(line) {}

void ZvAssertFail(const std::string& message, const char* file, int line) {
    throw EAssertionFailed(message, file, line);
}
