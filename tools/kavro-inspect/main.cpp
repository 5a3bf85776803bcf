// Developer tool: reads files through the program's own code paths.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "ArchiveCommands.h"
#include "foundation/objectmodel/Import.h"
#include "platform/Stream.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: kavro-inspect read FILE\n"
                         "       kavro-inspect unzip ARCHIVE DIR\n"
                         "       kavro-inspect expand FILE OUT\n");
    return 2;
}

int Read(const std::string& path) {
    std::vector<std::string> tree;
    try {
        TFileStream file(path, TFileStream::fmOpenRead);
        ImportClass reader(file, {}, [&](int depth, DBObjectClass& object) {
            tree.push_back(std::string(static_cast<size_t>(depth) * 2, ' ') + object.ClassName());
        });
        DBObjectClass* top = reader.TopObject();
        std::printf("ok %s version=%s\n", top ? top->ClassName().c_str() : "none", ImportFileVersion.c_str());
        for (const auto& line : tree) std::printf("%s\n", line.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::printf("error: %s\n", e.what());
        return 1;
    }
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "read") return Read(args[1]);
    if (args.size() == 3 && args[0] == "unzip") return InspectUnzip(args[1], args[2]);
    if (args.size() == 3 && args[0] == "expand") return InspectExpand(args[1], args[2]);
    return Usage();
}
