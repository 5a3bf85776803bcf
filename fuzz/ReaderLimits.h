#pragma once
// The scene reader's fuzz targets run with libFuzzer's memory limit and with
// inputs of up to 64 KB unless the command line says otherwise: a small file
// that makes the reader take gigabytes is a finding like a crash. Several
// targets can share one program (the corpus replay), hence a weak definition.
#include <cstring>
#include <vector>

extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::vector<char*> args;
    static char rssLimit[] = "-rss_limit_mb=2048";
    static char maxLen[] = "-max_len=65536";
    args.assign(*argv, *argv + *argc);
    auto given = [&](const char* flag) {
        for (int i = 1; i < *argc; ++i)
            if (std::strncmp((*argv)[i], flag, std::strlen(flag)) == 0) return true;
        return false;
    };
    if (!given("-rss_limit_mb=")) args.push_back(rssLimit);
    if (!given("-max_len=")) args.push_back(maxLen);
    *argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    *argv = args.data();
    return 0;
}
