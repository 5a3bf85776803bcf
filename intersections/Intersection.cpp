/*
 * Builds, merges, draws and copies an intersection of road parts, and gives it a default signal
 * plan. To its base class it adds the list of crossing centres and a flag telling whether the
 * roads' heights agree. A new crossing has one centre; MergeFrom appends those of the other
 * intersection and passes its road parts to MergeRoadParts, which widens parts that overlap and
 * adds the rest. Element 0 of the centres is a filler, so loops and merging start at element 1.
 */
#include "intersections/Intersection.h"

#include <algorithm>
#include <bitset>
#include <cmath>

#include "foundation/helpers/ZvHelpers.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "intersections/IntersectionDrivepath.h"
#include "intersections/IntersectionTerminal.h"
#include "intersections/TrafficController.h"
#include "intersections/TrafficPhase.h"
#include "intersections/TrafficPhaseSignalSetting.h"
#include "intersections/TrafficRules.h"
#include "platform/ZvAssert.h"
// The plan follows the rules of the project's country.
#include "project/ProjectClass.h"
#include "view/plan/Click.h"
#include "view/plan/ZvPaintBox.h"

ZV_DEFINE_CLASS(IntersectionClass, IntersectionDriveBaseClass)

IntersectionClass::IntersectionClass(TObject* owner) : IntersectionDriveBaseClass(owner) {}

void IntersectionClass::InitFromCrossing(IntersectionBaseClass* templ, const TPoint2D& centre,
                                         const std::vector<IntersectionCrossingEntryType>& entries) {
    ZV_ASSERT(entries.size() == 2, "a crossing of two roads needs two entries");
    IntersectionDriveBaseClass::InitFromCrossing(templ, centre, entries);
    // The order of the roads does not matter, and the limit itself fails: elevations 10.0 and 11.5
    // agree, 10.0 and 12.0 do not.
    RoadHeightsOK = std::fabs(entries[0].Elevation - entries[1].Elevation) < 2.0;
    centerOfIntersection.assign({TPoint2D{0, 0}, centre});
}

void IntersectionClass::FinishLoad() {
    IntersectionDriveBaseClass::FinishLoad();
    // Intersections of files up to 1.01.12 were made by other rules: they wait until the user rebuilds them.
    if (VersionToInt(ImportFileVersion) <= 10112) SetIgnored(true);
}

void IntersectionClass::DrawPlanMarkers(TZvPaintBox& box, int32_t subTag) {
    ZV_ASSERT(IsIgnored(), "plan markers are drawn for ignored intersections only");
    TCanvas& canvas = box.GetCanvas();
    // The crossings merged into one intersection are joined, so that the user sees they belong together.
    for (size_t k = 2; k < centerOfIntersection.size(); ++k) {
        const TPoint a = box.PointToPixel(FlipToPlan(centerOfIntersection[k - 1]));
        const TPoint b = box.PointToPixel(FlipToPlan(centerOfIntersection[k]));
        // The pen is shared with whatever is drawn next on this canvas, so its width is saved here
        // and put back below.
        const int32_t width = canvas.Pen.Width;
        canvas.Pen.Width = 4;
        canvas.MoveTo(a.x, a.y);
        canvas.LineTo(b.x, b.y);
        // Must come before the width is restored: the clickable band is the line's 4 plus 4, so 8
        // wide.
        box.AddClickRegion(
            PlanClickKind(),
            std::make_unique<ClickLineClass>(a.x, a.y, b.x, b.y, canvas.Pen.Width + 4, nullptr, 0, subTag));
        canvas.Pen.Width = width;
    }
    // Drawn after the joining lines, so that the markers lie over the line ends. A single centre
    // gets a marker and no line.
    for (size_t i = 1; i < centerOfIntersection.size(); ++i)
        DrawPlanMarker(box, subTag, centerOfIntersection[i]);
}

// Distances run along one road, so the caller must first check that both parts are on the same
// road. The parts overlap when the one starting later starts no further on than the other's end,
// and touching counts: 10 to 30 overlaps 30 to 50, but not 31 to 50.
bool IntersectionClass::PartsOverlap(const IntersectionRoadClass& a, const IntersectionRoadClass& b) {
    const bool aLater = a.BoundaryDistance(0) >= b.BoundaryDistance(0);
    const IntersectionRoadClass& later = aLater ? a : b;
    const IntersectionRoadClass& earlier = aLater ? b : a;
    return later.BoundaryDistance(0) <= earlier.BoundaryDistance(1);
}

// The first overlapping pair on a shared road triggers the merge of everything. Without such a
// pair false is returned and neither intersection has changed.
bool IntersectionClass::MergeFrom(IntersectionClass& other) {
    for (int32_t r = 1; r <= other.RoadCount(); ++r) {
        const IntersectionRoadClass& theirs = *other.intersectionRoads->Item(r);
        // One road may have several parts here, so the search goes on behind each hit until no
        // further index is found.
        for (int32_t k = intersectionRoads->FindRoad(theirs.Road, 1); k > 0;
             k = intersectionRoads->FindRoad(theirs.Road, k + 1)) {
            if (!PartsOverlap(theirs, *intersectionRoads->Item(k))) continue;
            // The other intersection must be a different object, as a vector cannot insert a range
            // of its own elements.
            centerOfIntersection.insert(centerOfIntersection.end(), other.centerOfIntersection.begin() + 1,
                                        other.centerOfIntersection.end());
            MergeRoadParts(*other.intersectionRoads);
            // One pair of roads at different heights marks the merged intersection for good.
            RoadHeightsOK = RoadHeightsOK && other.RoadHeightsOK;
            return true;
        }
    }
    return false;
}

void IntersectionClass::MergeRoadParts(const IntersectionRoadsClass& roads) {
    // A set of bytes in the original: parts beyond 255 never get in.
    std::bitset<256> pending;
    for (int32_t j = 1; j <= std::min(roads.GetCount(), 255); ++j)
        pending.set(size_t(j));
    // Each widening restarts the scan, because the wider part may now reach a given part that was
    // passed over before. With 10 to 30 here and 45 to 60, then 25 to 50 given, the first is
    // skipped, the second widens ours to 10 to 50, and the new scan takes the first, ending at 10
    // to 60. Every round but the last clears one pending part, so the loop ends.
    bool widened = true;
    while (widened) {
        widened = false;
        for (int32_t j = 1; j <= 255 && !widened; ++j) {
            if (!pending.test(size_t(j))) continue;
            const IntersectionRoadClass& given = *roads.Item(j);
            for (int32_t k = 1; k <= RoadCount(); ++k) {
                IntersectionRoadClass& mine = *intersectionRoads->Item(k);
                if (mine.Road != given.Road || !PartsOverlap(mine, given)) continue;
                mine.SetBoundaryDistance(0, std::min(mine.BoundaryDistance(0), given.BoundaryDistance(0)));
                mine.SetBoundaryDistance(1, std::max(mine.BoundaryDistance(1), given.BoundaryDistance(1)));
                pending.reset(size_t(j));
                widened = true;
                break;
            }
        }
    }
    // What is still pending overlaps none of our parts, even at their final width, and becomes a
    // part of its own.
    for (int32_t j = 1; j <= 255; ++j)
        if (pending.test(size_t(j))) AddRoadPartFrom(*roads.Item(j));
}

void IntersectionClass::AdoptFrom(IntersectionDriveBaseClass& rebuilt,
                                  const IntersectionRoadMapType& roadMap) {
    IntersectionDriveBaseClass::AdoptFrom(rebuilt, roadMap);
    // A rebuilt intersection of another class has no centres to give, so the present ones stay.
    if (auto* twin = ZvAs<IntersectionClass>(&rebuilt)) centerOfIntersection = twin->centerOfIntersection;
}

std::unique_ptr<DBObjectClass> IntersectionClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                        ClassRef classRef) {
    auto copy = IntersectionDriveBaseClass::Clone(newOwner, referencesAsIndices, classRef);
    // The class asked for may be another one, and only an IntersectionClass has these two fields
    // to fill.
    if (auto* c = ZvAs<IntersectionClass>(copy.get())) {
        c->RoadHeightsOK = RoadHeightsOK;
        c->centerOfIntersection = centerOfIntersection;
    }
    return copy;
}

bool IntersectionClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                    ImportVariantClass& value) {
    if (name == "centerOfIntersection") {
        // The test for an empty list has to come first, as the others read its first index.
        if (indices.empty() || indices[0] < 1 || indices[0] > 4) throw ERangeError();
        value.AsDouble();
        return true;
    }
    return IntersectionDriveBaseClass::ImportField(name, indices, value);
}

void IntersectionClass::DefaultSignalPlan(TrafficControllerClass& controller) {
    // The owning project comes before the current one. With neither, or without traffic rules, no
    // path is made to give way.
    ProjectClass* project = FindOwner<ProjectClass>();
    if (!project) project = CurrentProject;
    const bool giveWay =
        project && project->TrafficRules() && project->TrafficRules()->PlanTurnsAwayFromMedianGiveWay();
    // Each road part gets a phase of its own in which only its two boundaries show green, so four
    // parts make four phases.
    for (int32_t i = 1; i <= RoadCount(); ++i) {
        const IntersectionRoadClass* part = intersectionRoads->Item(i);
        TrafficPhaseClass* phase = controller.AddPhase();
        for (int32_t k = 1; k <= phase->SettingCount(); ++k) {
            TrafficPhaseSignalSettingClass& setting = *phase->Setting(k);
            for (SignalDirectionType arrow :
                 {SignalDirectionType::_sdStraight, SignalDirectionType::_sdLeftTurn,
                  SignalDirectionType::_sdRightTurn})
                setting.SetCommand(arrow, SignalCommandType::_scOff);
            // A setting without a boundary is never the part's own and gets red.
            const bool own = setting.Boundary && (setting.Boundary == &part->Boundary(0) ||
                                                  setting.Boundary == &part->Boundary(1));
            setting.SetCommand(SignalDirectionType::_sdMainLight,
                               own ? SignalCommandType::_scGreenOn : SignalCommandType::_scRedOn);
        }
        // The flag is off only while the paths are added by hand, and the phase gets its earlier
        // value back afterwards.
        const bool byLights = phase->DrivepathsControlledByLights();
        phase->SetDrivepathsControlledByLights(false);
        for (int32_t p = 1; p <= DrivepathCount(); ++p) {
            IntersectionDrivepathClass* path = intersectionDrivepaths->Item(p);
            // A path joins the phase of the part it enters from; one without an entry point joins
            // none.
            if (!path->Entrypoint || path->Entrypoint->RoadPart != part) continue;
            if (giveWay && path->direction == IntersectionDrivePathDirectionType::_awayFromMedian) {
                // This is written to the path itself, not to the phase, so it holds outside this
                // phase too.
                path->overridePriority = true;
                path->userPriority = IntersectionDrivePathPriorityType::_ippGiveway;
            }
            phase->AddDrivepath(path);
        }
        phase->SetDrivepathsControlledByLights(byLights);
    }
}
