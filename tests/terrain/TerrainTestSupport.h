#pragma once
// Terrains read from scene text through the real reader, with the project made current.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/VertexTree.h"
#include "foundation/objectmodel/Import.h"
#include "platform/Stream.h"
#include "foundation/helpers/ZvHelpers.h"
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

// A project holding a terrain with the given keys and then the project's own keys, read and set up
// as a scene file's would be.
inline std::unique_ptr<ProjectClass> ReadProject(const std::string& terrainKeys,
                                                 const std::string& version = "2.00.43",
                                                 const std::string& projectKeys = "") {
    // A scene older than 1.03.00 must hold a model.
    const std::string models =
        VersionToInt(version) < 10300 && projectKeys.find("modelList") == std::string::npos
            ? "  modelList.size = 1\n  modelList[1] = ThreeDeeStudioClass\n"
              "  end ThreeDeeStudioClass\n"
            : "";
    std::unique_ptr<DBObjectClass> top =
        ReadScene("project = ProjectClass\n  terrain = TerrainClass\n" + terrainKeys +
                      "  end TerrainClass\n" + models + projectKeys + "end ProjectClass\n",
                  version);
    auto* project = ZvAs<ProjectClass>(top.get());
    if (!project) return nullptr;
    top.release();
    return std::unique_ptr<ProjectClass>(project);
}

// Terrain patches as scene text.
struct P {
    double x, y, z;
};

// One patch object; extra lines go before its end.
inline std::string PatchText(const std::vector<P>& points, int edgePoints, const std::string& extra = "",
                             int numberOfPoints = -1, int pointSize = -1) {
    std::ostringstream s;
    s << "      numberOfPoints = " << (numberOfPoints < 0 ? int(points.size()) : numberOfPoints) << "\n";
    s << "      edgePoints = " << edgePoints << "\n";
    s << "      point.size = " << (pointSize < 0 ? int(points.size()) : pointSize) << "\n";
    for (size_t i = 0; i < points.size(); ++i) {
        s << "      point.point[" << i + 1 << "][1] = " << points[i].x << "\n";
        s << "      point.point[" << i + 1 << "][2] = " << points[i].y << "\n";
        s << "      point.point[" << i + 1 << "][3] = " << points[i].z << "\n";
    }
    s << extra;
    return s.str();
}

inline std::string PatchesKeys(const std::vector<std::string>& patches) {
    std::ostringstream s;
    s << "  groundPatchs = TerrainPatchsClass\n    patch.size = " << patches.size() << "\n";
    for (size_t i = 0; i < patches.size(); ++i)
        s << "    patch[" << i + 1 << "] = DelaunayClass\n" << patches[i] << "    end DelaunayClass\n";
    s << "  end TerrainPatchsClass\n";
    return s.str();
}

// A flat nx x nz grid of 10 m cells, with the terrain's extra keys first, and the patches (none: no
// patch list).
inline std::unique_ptr<ProjectClass> ReadFlatGround(int nx, int nz, const std::vector<std::string>& patches,
                                                    const std::string& terrainKeys = "") {
    return ReadProject(terrainKeys + GridKeys(nx, nz, 10, 10, [](int, int) { return 0; }), "2.00.43",
                       patches.empty() ? std::string() : PatchesKeys(patches));
}

inline const std::vector<P> kSquare = {
    {50, 20, 50}, {150, 20, 50}, {150, 20, 150}, {50, 20, 150}, {100, 30, 100}};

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
