#pragma once
// Runs the kavro-inspect program built with the tests, with a given standard input.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/TempFolder.h"

namespace test_support {

struct InspectResult {
    int status = -1;
    // Standard output and standard error together.
    std::string out;
};

inline InspectResult RunInspect(const std::string& args, const std::string& input = "") {
    TempFolder folder;
    const std::string inputFile = folder.Path() + "/input.txt";
    std::ofstream(inputFile) << input;
    InspectResult r;
    const std::string cmd = std::string(KAVRO_INSPECT) + " " + args + " < " + inputFile + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        r.out.append(buf.data(), n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

} // namespace test_support
