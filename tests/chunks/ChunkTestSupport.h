#pragma once
// Roads read from scene text and swept into chunks, and roads whose stations are laid by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/Bitmap.h"
#include "project/ProjectClass.h"
#include "roads/RoadChunk.h"
#include "roads/RoadClass.h"
#include "scenery/MarkClass.h"
#include "tests/roads/RoadTestSupport.h"
#include "view/opengl/Texture.h"

namespace chunk_test {

using namespace road_test;

// Lines 0.15 m and lanes 3.5 m on both sides: five items a side, 7.45 m wide.
inline SectionSpec LinedDual() {
    SectionSpec s = DualCarriageway(2, 3.5, "lined");
    s.points = {{-7.45, 0, 2}, {0, 0, 2}, {7.45, 0}};
    for (const char* side : {"leftDetails", "rightDetails"}) {
        s.extra += std::string("    ") + side + ".width = 7.45\n";
        for (int i : {1, 3, 5})
            s.extra += std::string("    ") + side + ".itemWidth[" + std::to_string(i) + "] = 0.15\n";
    }
    return s;
}

class ChunkTest : public RoadTest {
protected:
    // Every road made and swept into chunks.
    ProjectClass& Build(const SceneSpec& spec) {
        ProjectClass& p = Generate(spec);
        for (int32_t i = 1; i <= p.GetRoadCount(); ++i)
            p.GetRoad(i)->BuildChunks();
        return p;
    }
    static std::vector<const QuadType*> AllOf(const RoadClass& road, QuadArrayType RoadChunkClass::*list) {
        std::vector<const QuadType*> all;
        for (int32_t c = 1; c <= road.ChunkCount(); ++c) {
            const QuadArrayType& quads = (*road.chunks[size_t(c)]).*list;
            for (size_t i = 1; i < quads.size(); ++i)
                all.push_back(&quads[i]);
        }
        return all;
    }
    static std::vector<const QuadType*> AllQuads(const RoadClass& road) {
        return AllOf(road, &RoadChunkClass::quads);
    }
    static std::vector<const QuadType*> AllDecals(const RoadClass& road) {
        return AllOf(road, &RoadChunkClass::decals);
    }
    static double CarriagewayArea(const RoadClass& road) {
        double area = 0;
        for (int32_t c = 1; c <= road.ChunkCount(); ++c)
            area += CarriagewayPlanArea(*road.chunks[size_t(c)]);
        return area;
    }
    // A mark of the project on the road, owned by the project's list, with a picture (a mark without one
    // lays no decal).
    MarkClass& AddMark(RoadClass& road, double distance) {
        if (!markPicture) {
            TBitmap picture;
            picture.SetSize(4, 4);
            markPicture = TextureClass::CreateFromBitmap(nullptr, picture);
        }
        auto* mark = new MarkClass(project.get());
        mark->AttachedCurve = &road;
        mark->Distance = distance;
        mark->Texture = markPicture.get();
        project->roadMarks.push_back(mark);
        return *mark;
    }
    std::unique_ptr<TextureClass> markPicture;
};

// Stations laid by hand on a road: station i at distance (i - 1) x spacing with the flags given,
// the profile of the section at height rise x distance, the slopes reaching the ground 2 m further
// out and 1 m lower.
inline void LayStations(RoadClass& road, SectionClass* section, const std::vector<RoadModelFlagsType>& flags,
                        double spacing = 10, double rise = 0) {
    road.models.assign(1, RoadModelType{});
    for (size_t i = 0; i < flags.size(); ++i) {
        RoadModelType m;
        m.section = section;
        m.flags = flags[i];
        m.distance = double(i) * spacing;
        const int32_t n = section->PointCount();
        const float x = float(kEast + m.distance);
        const float y = float(100 + rise * m.distance);
        m.points.resize(size_t(n) + 2);
        for (int32_t k = 1; k <= n; ++k)
            m.points[size_t(k)] = ZvPointType{x, float(y + section->points[size_t(k)].y),
                                              float(kNorth + section->points[size_t(k)].x), 0};
        m.points[0] = ZvPointType{x, y - 1, m.points[1].z - 2, 0};
        m.points[size_t(n) + 1] = ZvPointType{x, y - 1, m.points[size_t(n)].z + 2, 0};
        road.models.push_back(m);
    }
}

} // namespace chunk_test
