/*
 * Turns the tool's input into usable values: a query line into two coordinates, a scene file into
 * a project the caller owns.
 */
#include "SceneInput.h"

#include <charconv>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/objectmodel/Import.h"
#include "platform/Stream.h"
#include "project/ProjectClass.h"

bool ParsePoint(const std::string& line, double& x, double& z) {
    const char* p = line.data();
    const char* end = p + line.size();
    auto blanks = [&] {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r'))
            ++p;
    };
    blanks();
    auto first = std::from_chars(p, end, x);
    // A blank must follow the first number, or "1-2" would pass as 1 and -2. x is already written
    // if a later test fails.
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

std::unique_ptr<ProjectClass> ReadProjectFile(const std::string& file) {
    HelperUnitStartUp();
    TFileStream stream(file, TFileStream::fmOpenRead);
    ImportClass reader(stream);
    std::unique_ptr<DBObjectClass> top = reader.TakeTopObject();
    // top still owns the root here, so the throw frees a root of another type.
    if (!ZvAs<ProjectClass>(top.get())) throw EImportError("no project");
    return std::unique_ptr<ProjectClass>(static_cast<ProjectClass*>(top.release()));
}
