#pragma once
// Terrains read from scene text through the real reader, with the project made current.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/VertexTree.h"
#include "foundation/objectmodel/Import.h"
#include "platform/Stream.h"
#include "project/ProjectClass.h"
#include "terrain/TerrainClass.h"

namespace terrain_test {

// The scene text of a grid: heights in decimetres from the function of (i, j).
inline std::string GridKeys(int nx, int nz, double dx, double dz,
                            const std::function<int(int, int)>& decimetres) {
    std::ostringstream s;
    s.precision(17);
    s << "    gridDeltaX = " << dx << "\n    gridDeltaZ = " << dz << "\n    GridSizeX = " << nx
      << "\n    GridSizeZ = " << nz << "\n";
    for (int i = 1; i <= nx; ++i) {
        s << "    vertexGrid.point[" << i << "] = <";
        for (int j = 1; j <= nz; ++j)
            s << decimetres(i, j) << (j < nz ? ", " : ">\n");
    }
    return s.str();
}

inline std::unique_ptr<DBObjectClass> ReadScene(const std::string& body,
                                                const std::string& version = "2.00.43") {
    EnsureSceneClassesRegistered();
    TMemoryStream stream("product = \"KavroRoad\"\nversion = \"" + version + "\"\n" + body);
    ImportClass reader(stream);
    return reader.TakeTopObject();
}

// A project holding a terrain with the given keys, read and set up as a scene file's would be.
inline std::unique_ptr<ProjectClass> ReadProject(const std::string& terrainKeys,
                                                 const std::string& version = "2.00.43") {
    std::unique_ptr<DBObjectClass> top = ReadScene("project = ProjectClass\n  terrain = TerrainClass\n" +
                                                       terrainKeys + "  end TerrainClass\nend ProjectClass\n",
                                                   version);
    auto* project = ZvAs<ProjectClass>(top.get());
    if (!project) return nullptr;
    top.release();
    return std::unique_ptr<ProjectClass>(project);
}

// Program-wide state starts clean for every test and is left clean.
class TerrainTest : public ::testing::Test {
protected:
    void SetUp() override {
        HelperUnitStartUp();
        ReplaceGlobalVertexTree();
        Clear();
    }
    void TearDown() override {
        CurrentProject = nullptr;
        project.reset();
        Clear();
    }
    static void Clear() {
        CurrentProject = nullptr;
        GridSizeX = GridSizeZ = 0;
        gridDeltaX = gridDeltaZ = 0;
        TerrainPlanDepth = TerrainPlanWidth = 0;
    }
    // Reads the project and makes it current.
    TerrainClass& Load(const std::string& terrainKeys, const std::string& version = "2.00.43") {
        project = ReadProject(terrainKeys, version);
        EXPECT_TRUE(project && project->terrain);
        CurrentProject = project.get();
        return *project->terrain;
    }
    std::unique_ptr<ProjectClass> project;
};

} // namespace terrain_test
