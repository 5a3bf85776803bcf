#pragma once
#include <stdexcept>
#include <string>

// Internal consistency checks. File content can reach some of them, so they
// throw and are reported by the caller; they never abort the process.
class EAssertionFailed : public std::runtime_error {
public:
    EAssertionFailed(const std::string& message, const char* file, int line);
    const std::string& Message() const { return message_; }
    const std::string& File() const { return file_; }
    int Line() const { return line_; }

private:
    std::string message_;
    std::string file_;
    int line_;
};

[[noreturn]] void ZvAssertFail(const std::string& message, const char* file, int line);

#define ZV_ASSERT(cond, message)                                                                        \
    do {                                                                                                \
        if (!(cond)) ZvAssertFail((message), __FILE__, __LINE__);                                       \
    } while (0)
