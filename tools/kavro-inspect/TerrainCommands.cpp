/*
 * Loads one scene, then answers height queries line by line; a scene that cannot be read ends the
 * command before any query is taken.
 */
#include "TerrainCommands.h"

#include <cstdio>
#include <exception>
#include <istream>
#include <memory>

#include "SceneInput.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/objectmodel/Import.h"
#include "project/ProjectClass.h"
#include "terrain/TerrainHeight.h"

int InspectHeight(const std::string& file, std::istream& queries) {
    std::unique_ptr<ProjectClass> project;
    try {
        project = ReadProjectFile(file);
    } catch (const std::exception& e) {
        std::printf("error: %s\n", e.what());
        return 1;
    }
    CurrentProject = project.get();
    int status = 0;
    std::string line;
    while (std::getline(queries, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        double x, z;
        try {
            if (!ParsePoint(line, x, z)) throw EImportError("invalid point");
            const double h = TerrainHeightAt(x, z);
            // -0.0 equals 0, so it is replaced and prints without a minus sign.
            std::printf("%s\n", FormatFixed(h == 0 ? 0.0 : h, 4).c_str());
        } catch (const std::exception& e) {
            std::printf("error: %s\n", e.what());
            // A bad line costs only its own answer; later lines are still read.
            status = 1;
        }
    }
    // Cleared before project is freed on return, so the global is not left dangling.
    CurrentProject = nullptr;
    return status;
}
