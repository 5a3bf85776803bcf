#pragma once
// The stored form of a built road model, written the way scene files carry it ("p_model.size",
// "p_model.state", "p_model.data"). The program only reads this form; the tests write it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "project/ProjectClass.h"
#include "roads/RoadClass.h"

namespace road_test {

struct StoredForm {
    int32_t count = 0;
    std::vector<uint8_t> state;
    // The float stream from its first value (index 0 here, 1 in the road).
    std::vector<float> data;
    // Where each station's items 1 to 17 begin in data.
    std::vector<std::array<size_t, 18>> items;

    // Gives the road the stored form as the scene reader would.
    void StoreInto(RoadClass& road) const {
        road.storedModelCount = count;
        road.storedModelState.assign(1, 0);
        road.storedModelState.insert(road.storedModelState.end(), state.begin(), state.end());
        road.storedModelData.assign(1, 0.0f);
        road.storedModelData.insert(road.storedModelData.end(), data.begin(), data.end());
    }

    // The three keys as lines of a road's block.
    std::string Keys() const {
        std::string s = "    p_model.size = " + std::to_string(count) + "\n";
        auto binary = [&](const char* key, const void* bytes, size_t size) {
            s += std::string("    ") + key + " = #\n";
            const uint32_t n = uint32_t(size);
            const char length[4] = {char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
            s.append(length, 4);
            // The next key follows the payload at once.
            s.append(static_cast<const char*>(bytes), size);
        };
        binary("p_model.state", state.data(), state.size());
        binary("p_model.data", data.data(), data.size() * 4);
        return s;
    }
};

inline int32_t SectionNumber(const ProjectClass& project, const SectionClass* section) {
    if (!section) return 0;
    for (size_t i = 0; i < project.sectionList.size(); ++i)
        if (project.sectionList[i].get() == section) return int32_t(i);
    ADD_FAILURE() << "a station's section is not one of the project's";
    return 0;
}

inline int32_t RoadNumber(const ProjectClass& project, const RoadClass* road) {
    for (int32_t i = 1; road && i <= project.GetRoadCount(); ++i)
        if (project.GetRoad(i) == road) return i;
    return 0;
}

inline StoredForm EncodeStoredModel(const ProjectClass& project, const RoadClass& road) {
    StoredForm f;
    f.count = road.ModelCount();
    f.items.resize(size_t(f.count) + 1);
    auto put = [&](double v) { f.data.push_back(float(v)); };
    auto points = [&](const GLPointArray& p) {
        put(double(p.size()) - 1);
        for (const ZvPointType& q : p) {
            put(q.x);
            put(q.y);
            put(q.z);
        }
    };
    auto blend = [&](const BlendType& b) {
        for (float v : {b.weight, b.limit, b.smoothA, b.offsetA, b.smoothB, b.offsetB})
            f.data.push_back(v);
    };
    for (int32_t s = 1; s <= f.count; ++s) {
        const RoadModelType& m = road.models[size_t(s)];
        for (int32_t k = 0; k < 30; ++k)
            f.state.push_back(uint8_t((m.flags >> k) & 1));
        auto& at = f.items[size_t(s)];
        auto item = [&](int k) { at[size_t(k)] = f.data.size(); };
        item(1), put(SectionNumber(project, m.section));
        item(2), put(m.distance);
        item(3), points(m.points);
        item(4), points(m.bridgePoints);
        item(5), points(m.tunnelPoints);
        item(6), put(m.roofHeight);
        item(7), put(RoadNumber(project, m.joiningRamp));
        item(8), put(RoadNumber(project, m.leavingRamp));
        item(9), points(m.leftSlope);
        item(10), points(m.rightSlope);
        item(11), put(SectionNumber(project, m.fromSection));
        item(12), put(SectionNumber(project, m.toSection));
        item(13), put(double(m.summary.points.size()) - 1);
        for (size_t i = 1; i < m.summary.points.size(); ++i) {
            put(m.summary.points[i].x);
            put(m.summary.points[i].y);
        }
        item(14), put(m.summary.firstCarriageway);
        item(15), put(m.summary.lastCarriageway);
        item(16), blend(m.leftBlend);
        item(17), blend(m.rightBlend);
    }
    return f;
}

inline bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, 4) == 0;
}

} // namespace road_test
