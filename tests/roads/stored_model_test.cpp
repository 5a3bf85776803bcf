// A road model stored in the scene file, read back instead of building the road; damaged data are
// refused and the road is built anew.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "foundation/objectmodel/Errors.h"
#include "foundation/settings/ProgramVersion.h"
#include "platform/ZvAssert.h"
#include "tests/roads/RoadTestSupport.h"
#include "tests/roads/StoredModelSupport.h"

using namespace road_test;

namespace {

// A road with a curve, a bridge and a transition from two lanes a side to three.
SceneSpec StoredScene(const std::string& extra = "", const std::string& version = "2.00.43") {
    RoadSpec road;
    road.name = "stored";
    road.points = {{kEast, kNorth}, {kEast + 200, kNorth, 150, 40}, {kEast + 380, kNorth + 160}};
    road.grade = 0.02;
    road.things = {ThingSpec{}, ThingSpec{0, 40, 30, 1, ""}, ThingSpec{2, 150, 0, 0, ""},
                   ThingSpec{2, 230, 0, 2, ""}};
    road.extra = extra;
    return SceneSpec{{DualCarriageway(2, 3.0, "two"), DualCarriageway(3, 3.0, "three")}, {road}, "", version};
}

std::string WithStoredBuild(std::string text) {
    const std::string root = "project = ProjectClass\n";
    text.replace(text.find(root), root.size(), root + "  importRoadBuildData = 1\n");
    return text;
}

class StoredModelTest : public RoadTest {
protected:
    void SetUp() override {
        RoadTest::SetUp();
        savedVersion = ProgramVersion;
        BuildVersionTexts(HostVersionInfo());
        // The road as the model build makes it, and its stored form.
        Generate(StoredScene());
        Road().BuildChunks();
        built = Road().models;
        for (const RoadModelType& m : built)
            builtSections.push_back({SectionNumber(*project, m.section),
                                     SectionNumber(*project, m.fromSection),
                                     SectionNumber(*project, m.toSection)});
        builtChunks = Road().ChunkCount();
        builtLaneCurves = Road().laneCurves.size();
        builtFootprint = Road().footprint.size();
        form = EncodeStoredModel(*project, Road());
        ASSERT_GE(form.count, 10);
    }
    void TearDown() override {
        ProgramVersion = savedVersion;
        RoadTest::TearDown();
    }
    // A new project read from the scene with the road's stored form among its keys.
    RoadClass& ReadStored(const StoredForm& stored, const std::string& version = "2.00.43") {
        Read(WithStoredBuild(SceneText(StoredScene(stored.Keys(), version))));
        return Road();
    }
    // The road was built by the model build: its distances are those of the 0.1 m walk, not singles.
    bool BuiltAnew(const RoadClass& road) const {
        if (road.ModelCount() != int32_t(built.size()) - 1) return false;
        for (size_t s = 1; s < built.size(); ++s)
            if (road.models[s].distance != built[s].distance) return false;
        return true;
    }

    std::string savedVersion;
    RoadModelArrayType built;
    std::vector<std::array<int32_t, 3>> builtSections;
    int32_t builtChunks = 0;
    size_t builtLaneCurves = 0, builtFootprint = 0;
    StoredForm form;
};

void ExpectSamePoints(const GLPointArray& loaded, const GLPointArray& original, const char* what, size_t s) {
    ASSERT_EQ(loaded.size(), original.size()) << what << " of station " << s;
    for (size_t i = 0; i < loaded.size(); ++i) {
        EXPECT_TRUE(SameBits(loaded[i].x, original[i].x) && SameBits(loaded[i].y, original[i].y) &&
                    SameBits(loaded[i].z, original[i].z))
            << what << "[" << i << "] of station " << s;
        EXPECT_EQ(loaded[i].w, 0.0f);
    }
}

void ExpectSameBlend(const BlendType& a, const BlendType& b, size_t s) {
    EXPECT_TRUE(SameBits(a.weight, b.weight) && SameBits(a.limit, b.limit) &&
                SameBits(a.smoothA, b.smoothA) && SameBits(a.offsetA, b.offsetA) &&
                SameBits(a.smoothB, b.smoothB) && SameBits(a.offsetB, b.offsetB))
        << "blend of station " << s;
}

TEST_F(StoredModelTest, ReadBackStationsMatchTheBuildBitForBit) {
    RoadClass& road = ReadStored(form);
    ASSERT_TRUE(project->KeepsStoredForms());
    project->BuildFromStoredData(nullptr);
    ASSERT_EQ(road.ModelCount(), form.count);
    EXPECT_TRUE(road.built);
    bool singleDistances = false;
    for (size_t s = 1; s < built.size(); ++s) {
        const RoadModelType &m = road.models[s], &o = built[s];
        EXPECT_EQ(m.flags, o.flags) << "station " << s;
        EXPECT_EQ(SectionNumber(*project, m.section), builtSections[s][0]);
        EXPECT_EQ(SectionNumber(*project, m.fromSection), builtSections[s][1]);
        EXPECT_EQ(SectionNumber(*project, m.toSection), builtSections[s][2]);
        EXPECT_EQ(m.distance, double(float(o.distance))) << "station " << s;
        singleDistances = singleDistances || m.distance != o.distance;
        EXPECT_EQ(m.roofHeight, double(float(o.roofHeight)));
        ExpectSamePoints(m.points, o.points, "points", s);
        ExpectSamePoints(m.bridgePoints, o.bridgePoints, "bridgePoints", s);
        ExpectSamePoints(m.tunnelPoints, o.tunnelPoints, "tunnelPoints", s);
        ExpectSamePoints(m.leftSlope, o.leftSlope, "leftSlope", s);
        ExpectSamePoints(m.rightSlope, o.rightSlope, "rightSlope", s);
        ASSERT_EQ(m.summary.points.size(), o.summary.points.size());
        for (size_t i = 1; i < m.summary.points.size(); ++i) {
            EXPECT_EQ(m.summary.points[i].x, double(float(o.summary.points[i].x)));
            EXPECT_EQ(m.summary.points[i].y, double(float(o.summary.points[i].y)));
        }
        EXPECT_EQ(m.summary.firstCarriageway, o.summary.firstCarriageway);
        EXPECT_EQ(m.summary.lastCarriageway, o.summary.lastCarriageway);
        EXPECT_EQ(m.carriageways[1].pointIndex, o.carriageways[1].pointIndex);
        EXPECT_EQ(m.carriageways[2].pointIndex, o.carriageways[2].pointIndex);
        ExpectSameBlend(m.leftBlend, o.leftBlend, s);
        ExpectSameBlend(m.rightBlend, o.rightBlend, s);
        // Not stored: the lane counts stay 0; the lane records are built again from the sections.
        EXPECT_EQ(m.leftLaneCount, 0);
        EXPECT_EQ(m.rightLaneCount, 0);
        for (size_t c = 1; c <= 2; ++c) {
            ASSERT_EQ(m.carriageways[c].lanes.size(), o.carriageways[c].lanes.size()) << "station " << s;
            for (size_t l = 1; l < m.carriageways[c].lanes.size(); ++l) {
                EXPECT_TRUE(SameBits(m.carriageways[c].lanes[l].offset, o.carriageways[c].lanes[l].offset));
                EXPECT_TRUE(m.carriageways[c].lanes[l].laneCurve);
            }
        }
    }
    // The stations came from the stored singles, not from another walk along the road.
    EXPECT_TRUE(singleDistances);
    EXPECT_EQ(road.ChunkCount(), builtChunks);
    EXPECT_EQ(road.laneCurves.size(), builtLaneCurves);
    EXPECT_EQ(road.footprint.size(), builtFootprint);

    project->ClearStoredData();
    EXPECT_EQ(road.storedModelCount, form.count);
    EXPECT_EQ(road.storedModelState.size(), 1u);
    EXPECT_EQ(road.storedModelData.size(), 1u);
}

TEST_F(StoredModelTest, StoredBuildIsKeptOnlyWhenAskedForAndOfThisVersion) {
    Read(WithStoredBuild(SceneText(StoredScene("", ProgramVersion))));
    EXPECT_TRUE(project->KeepsStoredForms());
    Read(WithStoredBuild(SceneText(StoredScene("", "2.00.42"))));
    EXPECT_FALSE(project->KeepsStoredForms());
    Read(SceneText(StoredScene("", ProgramVersion)));
    EXPECT_FALSE(project->KeepsStoredForms());
}

// What the stream may hold that a build never writes, read as the format says.
TEST_F(StoredModelTest, UnusualButValidData) {
    StoredForm f = form;
    const size_t last = size_t(f.count);
    // The last station's bridge profile replaced by one point (count 0), its tunnel profile by none.
    const size_t bridge = f.items[last][4], tunnel = f.items[last][5], roof = f.items[last][6];
    std::vector<float> tail(f.data.begin() + long(roof), f.data.end());
    f.data.resize(bridge);
    for (float v : {0.0f, 1.0f, 2.0f, 3.0f, -1.0f})
        f.data.push_back(v);
    f.data.insert(f.data.end(), tail.begin(), tail.end());
    (void)tunnel;
    // Bit 29, which no build sets, and values beyond what the stations need.
    f.state[29] = 1;
    f.data.push_back(7.0f);
    f.data.push_back(8.0f);

    RoadClass& road = ReadStored(f);
    road.LoadStoredModel(nullptr);
    const RoadModelType& m = road.models[last];
    ASSERT_EQ(m.bridgePoints.size(), 1u);
    EXPECT_EQ(m.bridgePoints[0].x, 1.0f);
    EXPECT_EQ(m.bridgePoints[0].z, 3.0f);
    EXPECT_TRUE(m.tunnelPoints.empty());
    EXPECT_EQ(road.models[1].flags, built[1].flags | (1u << 29));
    EXPECT_GT(road.ChunkCount(), 0);
}

// A road number names a place in the road list, whose error that is; the state bytes and a model of
// one station fail assertions.
enum class Refusal { range, list, assertion };

// Counts that do not fit the data, numbers naming nothing and a profile of the wrong length are range
// errors raised before anything is sized from them; the road is then built anew.
TEST_F(StoredModelTest, DamagedDataAreRefusedAndTheRoadBuiltAnew) {
    const size_t s = 2;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        std::function<void(StoredForm&)> damage;
        Refusal error = Refusal::range;
    } cases[] = {
        {"a state byte of 2", [](StoredForm& f) { f.state[40] = 2; }, Refusal::assertion},
        {"more stations than state bytes", [](StoredForm& f) { f.count += 1; }},
        {"a negative station count", [](StoredForm& f) { f.count = -1; }},
        {"a stream that ends early", [](StoredForm& f) { f.data.pop_back(); }},
        {"section number 0", [&](StoredForm& f) { f.data[f.items[s][1]] = 0; }},
        {"a section beyond the list", [&](StoredForm& f) { f.data[f.items[s][1]] = 3; }},
        {"a negative section", [&](StoredForm& f) { f.data[f.items[s][1]] = -1; }},
        {"a from-section beyond the list", [&](StoredForm& f) { f.data[f.items[s][11]] = 9; }},
        {"a ramp beyond the roads", [&](StoredForm& f) { f.data[f.items[s][8]] = 2; }, Refusal::list},
        {"a negative ramp", [&](StoredForm& f) { f.data[f.items[s][7]] = -1; }, Refusal::list},
        {"first carriageway index 0", [&](StoredForm& f) { f.data[f.items[s][14]] = 0; }},
        {"last carriageway index beyond the profile", [&](StoredForm& f) { f.data[f.items[s][15]] = 4; }},
        {"points one short",
         [&](StoredForm& f) {
             f.data[f.items[s][3]] -= 1;
             f.data.erase(f.data.begin() + long(f.items[s][4]) - 3, f.data.begin() + long(f.items[s][4]));
         }},
        {"a point count beyond the data", [&](StoredForm& f) { f.data[f.items[s][3]] = 1e9f; }},
        {"a point count below -1", [&](StoredForm& f) { f.data[f.items[s][9]] = -2; }},
        {"a point count beyond 32 bits", [&](StoredForm& f) { f.data[f.items[s][10]] = 3e9f; }},
        {"a point count not a number", [&](StoredForm& f) { f.data[f.items[s][4]] = nan; }},
        {"a profile count beyond the data", [&](StoredForm& f) { f.data[f.items[s][13]] = 1e8f; }},
        {"a section number that is infinite",
         [&](StoredForm& f) { f.data[f.items[s][12]] = std::numeric_limits<float>::infinity(); }},
        {"a single station", [](StoredForm& f) { f.count = 1; }, Refusal::assertion},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoredForm f = form;
        c.damage(f);
        RoadClass& road = ReadStored(f);
        switch (c.error) {
        case Refusal::range:
            EXPECT_THROW(road.LoadStoredModel(nullptr), ERangeError);
            break;
        case Refusal::list:
            EXPECT_THROW(road.LoadStoredModel(nullptr), EListError);
            break;
        case Refusal::assertion:
            EXPECT_THROW(road.LoadStoredModel(nullptr), EAssertionFailed);
            break;
        }
        DebugLines log;
        project->BuildFromStoredData(nullptr);
        EXPECT_TRUE(log.Contains("the stored model is damaged, the road is built anew"));
        EXPECT_TRUE(BuiltAnew(Road()));
        EXPECT_TRUE(Road().built);
        EXPECT_EQ(Road().ChunkCount(), builtChunks);
    }
}

} // namespace
