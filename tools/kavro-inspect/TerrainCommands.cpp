#include "TerrainCommands.h"

#include <charconv>
#include <cstdio>
#include <exception>
#include <istream>
#include <memory>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/objectmodel/Import.h"
#include "platform/Stream.h"
#include "project/ProjectClass.h"
#include "terrain/TerrainHeight.h"

namespace {

// Two numbers separated by blanks, nothing else.
bool ParsePoint(const std::string& line, double& x, double& z) {
    const char* p = line.data();
    const char* end = p + line.size();
    auto blanks = [&] {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r'))
            ++p;
    };
    blanks();
    auto first = std::from_chars(p, end, x);
    if (first.ec != std::errc() || first.ptr == end || (*first.ptr != ' ' && *first.ptr != '\t'))
        return false;
    p = first.ptr;
    blanks();
    auto second = std::from_chars(p, end, z);
    if (second.ec != std::errc()) return false;
    p = second.ptr;
    blanks();
    return p == end;
}

} // namespace

int InspectHeight(const std::string& file, std::istream& queries) {
    std::unique_ptr<DBObjectClass> top;
    try {
        HelperUnitStartUp();
        TFileStream stream(file, TFileStream::fmOpenRead);
        ImportClass reader(stream);
        top = reader.TakeTopObject();
        if (!ZvAs<ProjectClass>(top.get())) throw EImportError("no project");
    } catch (const std::exception& e) {
        std::printf("error: %s\n", e.what());
        return 1;
    }
    CurrentProject = static_cast<ProjectClass*>(top.get());
    int status = 0;
    std::string line;
    while (std::getline(queries, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        double x, z;
        try {
            if (!ParsePoint(line, x, z)) throw EImportError("invalid point");
            const double h = TerrainHeightAt(x, z);
            std::printf("%s\n", FormatFixed(h == 0 ? 0.0 : h, 4).c_str());
        } catch (const std::exception& e) {
            std::printf("error: %s\n", e.what());
            status = 1;
        }
    }
    CurrentProject = nullptr;
    return status;
}
