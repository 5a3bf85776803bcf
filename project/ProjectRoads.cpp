// The project's roads and cross-sections: lookups, set-up after loading and road making.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "alignment/sections/Section.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/settings/ResourceStrings.h"
#include "platform/DebugLog.h"
#include "intersections/IntersectionTycoon.h"
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "scenery/MarkClass.h"
#include "view/controls/ZvProgressState.h"

// The cast is not checked at run time, so roads must hold nothing but RoadClass objects.
RoadClass* ProjectClass::GetRoad(int32_t i) const {
    return static_cast<RoadClass*>(roads.GetItem(i));
}

// Index 0 counts as in range, although the name search and the import work from place 1. The
// section stays owned by sectionList.
SectionClass* ProjectClass::Sections(int32_t i) const {
    if (i < 0 || size_t(i) >= sectionList.size()) throw ERangeError();
    return sectionList[size_t(i)].get();
}

// The search starts from 0, so the result is 0 when there are no roads and is never negative.
int32_t ProjectClass::GetMaxRoadDisplayOrder() const {
    int32_t highest = 0;
    for (int32_t i = 1; i <= GetRoadCount(); ++i)
        highest = std::max(highest, GetRoad(i)->displayOrder);
    return highest;
}

void ProjectClass::NameUnnamedRoads() {
    for (int32_t i = 1; i <= GetRoadCount(); ++i) {
        RoadClass* road = GetRoad(i);
        if (!road->FriendlyName.empty()) continue;
        // SRoadName serves as a printf format and must take exactly one int, the road's place in
        // the list. Names longer than 31 characters are cut off.
        char name[32];
        std::snprintf(name, sizeof name, SRoadName, i);
        road->FriendlyName = name;
    }
}

// Makes sure the section has a carriageway and that carriageways have lanes. With 7 points and no
// carriageway, point 7 / 2 = 3 becomes one; the loop then gives it a lane if it has none, which is
// why the loop comes second.
void ProjectClass::FixSectionCarriageways(SectionClass& section) {
    const int32_t n = section.PointCount();
    if (section.CarriagewayCount() == 0) section.points[size_t(n / 2)].designation = 1;
    for (int32_t i = 1; i < n; ++i) {
        SectionBitType& p = section.points[size_t(i)];
        if (p.designation == 1 && p.numberOfLanes == 0) p.numberOfLanes = 1;
    }
}

// The result tells whether cutting was carried out; moved tells the caller to call again. When
// moved is true the result is false, and neither cutting nor relinking has taken place.
bool ProjectClass::GenerateRoads(IZvProgress* progress, uint8_t flags, bool& moved) {
    moved = false;
    if (GetRoadCount() == 0) return false;
    const bool panel = MakeRoadsOnce(progress, flags, moved);
    bool cut = false;
    // A ramp end that moved has the caller make the roads again; the rest waits for the last pass.
    if (!moved) {
        if ((flags & _gfGround) && terrain) {
            int32_t total = 0;
            for (int32_t i = 1; i <= GetRoadCount(); ++i)
                total += GetRoad(i)->GetTerrainCrossingPointCount();
            if (total > 0) {
                CutRoadsIntoTerrain(panel ? progress : nullptr, total);
                cut = true;
            }
        }
        RelinkRoadLanes();
    }
    if (panel) progress->SetPercent(100);
    return cut;
}

bool ProjectClass::MakeRoadsOnce(IZvProgress* progress, uint8_t flags, bool& moved) {
    moved = false;
    const int32_t count = GetRoadCount();
    const bool makeModels = (flags & _gfModels) != 0;
    // Ground work needs two progress sections, models alone need one. With neither flag the count
    // is 0 and no progress is started.
    const int32_t sections = (flags & _gfGround) ? 2 : makeModels ? 1 : 0;
    const bool panel = progress && sections > 0;
    if (panel) {
        progress->Start(SMakingRoads, sections);
        progress->NextSection(SGeneratingRoads);
    }
    // Ramps are made together with the parents they leave or join.
    std::vector<RoadClass*> toMake;
    // Skips null parents and roads already listed, since a parent can be reached through several
    // ramps.
    auto add = [&](RoadClass* road) {
        if (road && std::find(toMake.begin(), toMake.end(), road) == toMake.end()) toMake.push_back(road);
    };
    auto isBuilt = [](const RoadClass* road) { return road && road->built; };
    for (int32_t j = 1; j <= count; ++j) {
        RoadClass* road = GetRoad(j);
        // Every unbuilt road ends up in toMake through one of the three branches. A built road is
        // added when it is a ramp whose parent is unbuilt, or when it is the parent of an unbuilt
        // ramp. For example, a new on-ramp joining a built road takes the second branch and brings
        // that road in with it.
        if (road->offRamp && !isBuilt(road->offRampRoad)) {
            add(road);
        } else if (!road->onRamp || isBuilt(road->onRampRoad)) {
            if (road->built) continue;
            add(road);
            if (road->onRamp) add(road->onRampRoad);
            if (road->offRamp) add(road->offRampRoad);
        } else {
            add(road);
        }
    }
    for (int32_t j = 1; j <= count; ++j) {
        RoadClass* road = GetRoad(j);
        const bool make = makeModels && std::find(toMake.begin(), toMake.end(), road) != toMake.end();
        try {
            // Ramps are attached for all roads, including those not being made. Once one has
            // moved, moved stays true for the rest of the pass, so roads made after that are not
            // marked built and are made again in the next one.
            if (road->AttachRamps()) moved = true;
            if (make) {
                road->BuildModel(panel ? progress : nullptr, j, count);
                if (!moved) {
                    road->built = true;
                    roadsRebuildPending = true;
                }
            } else {
                road->BuildFootprint();
                road->RegisterOneRoadIntersections();
                // A fresh ground and vertex tree: the ground of its one-road intersections is made anew.
                if (flags & _gfGround) road->CutOneRoadIntersections(nullptr);
            }
        } catch (const std::exception& e) {
            // One faulty road must not keep the others from being built.
            road->LeaveOut(e);
        }
    }
    return panel;
}

std::vector<std::string> ProjectClass::RoadsLeftOut() const {
    std::vector<std::string> lines;
    for (int32_t i = 1; i <= GetRoadCount(); ++i) {
        const RoadClass* road = GetRoad(i);
        // A road with fewer than two models counts as left out. The reason kept by the road is
        // used, or a general one when it is empty.
        if (road->ModelCount() >= 2) continue;
        const std::string& why = road->LeftOutReason();
        lines.push_back("Road " + std::to_string(i) + " \"" + road->FriendlyName +
                        "\": " + (why.empty() ? "it was not built" : why));
    }
    return lines;
}

void ProjectClass::RelinkRoadLanes() {
    // All roads are detached in a full loop of their own before the first is relinked, so no road
    // is relinked while another still holds foreign pathfinders.
    DetachForeignPathfinders();
    for (int32_t i = 1; i <= GetRoadCount(); ++i)
        GetRoad(i)->RelinkLanes();
}

void ProjectClass::DetachForeignPathfinders() {
    for (int32_t i = 1; i <= GetRoadCount(); ++i)
        GetRoad(i)->DetachForeignPathfinders();
}

void ProjectClass::CutRoadsIntoTerrain(IZvProgress* progress, int32_t total) {
    if (progress) progress->NextSection(SCuttingRoadsIntoGround);
    int32_t done = 1;
    for (int32_t i = 1; i <= GetRoadCount(); ++i) {
        RoadClass* road = GetRoad(i);
        try {
            // If CutIntoTerrain throws, done keeps its old value and the next road counts on from
            // there. progress may be null here.
            done = road->CutIntoTerrain(progress, total, done);
        } catch (const std::exception& e) {
            DebugLog("Road " + std::to_string(i) + " \"" + road->FriendlyName +
                     "\" could not be cut into the ground: " + e.what());
        }
    }
}
