#pragma once
// Runs the kavro-inspect program built with the tests, with a given standard input.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/TempFolder.h"

namespace test_support {

struct InspectResult {
    int status = -1;
    // Standard output and standard error together, or standard output alone when apart.
    std::string out;
    // Standard error, when apart.
    std::string err;
};

inline InspectResult RunInspect(const std::string& args, const std::string& input = "", bool apart = false) {
    TempFolder folder;
    const std::string inputFile = folder.Path() + "/input.txt", errFile = folder.Path() + "/err.txt";
    std::ofstream(inputFile) << input;
    InspectResult r;
    const std::string cmd =
        std::string(KAVRO_INSPECT) + " " + args + " < " + inputFile + (apart ? " 2>" + errFile : " 2>&1");
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        r.out.append(buf.data(), n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    if (apart) {
        std::ifstream err(errFile);
        r.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    }
    return r;
}

// Standard output and standard error apart.
inline InspectResult RunInspectApart(const std::string& args, const std::string& input = "") {
    return RunInspect(args, input, true);
}

} // namespace test_support
