// A road model stored ready-made in the scene file: state bytes and a float stream, turned back into
// the stations and everything that hangs on them.
#include <cmath>
#include <cstdint>
#include <limits>

#include "foundation/objectmodel/Errors.h"
// The one-road intersections a stored build sets up again are freed here.
#include "intersections/OneRoadIntersection.h"
#include "platform/ZvAssert.h"
// Stored sections and ramps are numbers in the project's lists.
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"

namespace road_stored_model {

constexpr int32_t StateBytesPerStation = 30;

// The float stream read front to back. The data come from the network: every count is held against
// what is left before anything is sized from it.
class StoredStream {
public:
    explicit StoredStream(const std::vector<float>& data) : data_(data) {}

    size_t Remaining() const { return at_ < data_.size() ? data_.size() - at_ : 0; }

    float Next() {
        if (at_ >= data_.size()) throw ERangeError();
        return data_[at_++];
    }

    // A whole number stored as a single, rounded halves to even.
    int32_t NextInteger() {
        const double rounded = std::nearbyint(double(Next()));
        if (!(rounded >= std::numeric_limits<int32_t>::min() &&
              rounded <= std::numeric_limits<int32_t>::max()))
            throw ERangeError();
        return static_cast<int32_t>(rounded);
    }

    // h, then h + 1 points; h = -1 leaves the array empty.
    void NextPoints(GLPointArray& points) {
        const int64_t count = int64_t(NextInteger()) + 1;
        if (count < 0 || count * 3 > int64_t(Remaining())) throw ERangeError();
        points.assign(size_t(count), ZvPointType{});
        for (ZvPointType& p : points) {
            p.x = Next();
            p.y = Next();
            p.z = Next();
        }
    }

    void NextSummary(SectionSummaryType& summary) {
        const int64_t n = NextInteger();
        if (n < 0 || n * 2 > int64_t(Remaining())) throw ERangeError();
        summary.points.assign(size_t(n) + 1, TPoint2D{});
        for (size_t i = 1; i <= size_t(n); ++i) {
            summary.points[i].x = Next();
            summary.points[i].y = Next();
        }
    }

    void NextBlend(BlendType& blend) {
        blend.weight = Next();
        blend.limit = Next();
        blend.smoothA = Next();
        blend.offsetA = Next();
        blend.smoothB = Next();
        blend.offsetB = Next();
    }

private:
    const std::vector<float>& data_;
    size_t at_ = 1;
};

SectionClass* NumberedSection(const ProjectClass& project, int32_t number) {
    return number == 0 ? nullptr : project.Sections(number);
}

RoadClass* NumberedRoad(const ProjectClass& project, int32_t number) {
    return number == 0 ? nullptr : project.GetRoad(number);
}

// A carriageway point index must name a point of the station's own profile.
int32_t SummaryIndex(StoredStream& stream, const SectionSummaryType& summary) {
    const int32_t index = stream.NextInteger();
    if (index < 1 || size_t(index) >= summary.points.size()) throw ERangeError();
    return index;
}

} // namespace road_stored_model

void RoadClass::LoadStoredModel(TZvOpenGL* /*view*/) {
    using namespace road_stored_model;
    ProjectClass* project = OwningProject();
    ZV_ASSERT(project, "a stored road model needs its project");
    const int32_t c = storedModelCount;
    const size_t stateBytes = storedModelState.empty() ? 0 : storedModelState.size() - 1;
    if (c < 0 || int64_t(c) * StateBytesPerStation > int64_t(stateBytes)) throw ERangeError();

    ClearModel();
    models.assign(size_t(c) + 1, RoadModelType{});
    size_t byte = 1;
    for (int32_t s = 1; s <= c; ++s)
        for (int32_t k = 0; k < StateBytesPerStation; ++k) {
            const uint8_t value = storedModelState[byte++];
            ZV_ASSERT(value <= 1, "Assertion failure");
            if (value == 1) models[size_t(s)].flags |= RoadModelFlagsType(1u << k);
        }

    StoredStream stream(storedModelData);
    for (int32_t s = 1; s <= c; ++s) {
        RoadModelType& m = models[size_t(s)];
        // The steps after the load read every station's section.
        m.section = NumberedSection(*project, stream.NextInteger());
        if (!m.section) throw ERangeError();
        m.distance = stream.Next();
        stream.NextPoints(m.points);
        stream.NextPoints(m.bridgePoints);
        stream.NextPoints(m.tunnelPoints);
        m.roofHeight = stream.Next();
        m.joiningRamp = NumberedRoad(*project, stream.NextInteger());
        m.leavingRamp = NumberedRoad(*project, stream.NextInteger());
        stream.NextPoints(m.leftSlope);
        stream.NextPoints(m.rightSlope);
        m.fromSection = NumberedSection(*project, stream.NextInteger());
        m.toSection = NumberedSection(*project, stream.NextInteger());
        stream.NextSummary(m.summary);
        m.summary.firstCarriageway = m.carriageways[1].pointIndex = SummaryIndex(stream, m.summary);
        m.summary.lastCarriageway = m.carriageways[2].pointIndex = SummaryIndex(stream, m.summary);
        stream.NextBlend(m.leftBlend);
        stream.NextBlend(m.rightBlend);
        // The profile's points and the two points where the slopes meet the ground.
        if (m.points.size() != m.summary.points.size() + 1) throw ERangeError();
    }

    OneRoadIntersectionArray previous;
    RecreateOneRoadIntersections(previous);
    RegisterOneRoadIntersections();
    AttachRamps();
    BuildFootprint();
    BuildLaneRecords();
    BuildLanes();
    BuildChunks();
    MakeOneRoadIntersections(nullptr, previous);
}

void RoadClass::ClearStoredModel() {
    storedModelState.assign(1, 0);
    storedModelData.assign(1, 0.0f);
}
