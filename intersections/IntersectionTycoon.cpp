/*
 * Keeps the list of intersections in step with the roads that cross. A rebuild runs in a fixed
 * order: TakeAllForRecycling empties the list into an array, FindIntersections fills it anew with
 * that array as templates, and RecycleIntersections puts matching old objects back in place of new
 * ones. LinkLanes then connects whatever the list holds, since the old intersections had their
 * lanes released when they were taken out. Ownership moves between list and array along the way,
 * so an intersection belongs to one of them at a time.
 */
#include "intersections/IntersectionTycoon.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "alignment/curves/Path.h"
#include "foundation/objectmodel/ObjectList.h"
#include "intersections/IntersectionMakeLog.h"
#include "platform/DebugLog.h"
#include "platform/ZvAssert.h"
// Deleting an intersection has the project's other roads built again.
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "view/controls/ZvProgressState.h"

ZV_DEFINE_CLASS(IntersectionTycoonClass, DBObjectArrayClass)

namespace intersection_tycoon {

constexpr const char* SFindingRoadIntersection = "Finding Road Intersection";
constexpr const char* SFindingIntersectionForRoad = "Finding Intersection For Road %d";

} // namespace intersection_tycoon

IntersectionTycoonClass::IntersectionTycoonClass(TObject* owner) : DBObjectArrayClass(owner) {}

// Numbers run from 1, and an element of another class fails the assertion rather than coming back
// as null.
IntersectionClass* IntersectionTycoonClass::Intersection(int32_t i) const {
    auto* intersection = ZvAs<IntersectionClass>(GetItem(i));
    ZV_ASSERT(intersection, "intersection of the wrong class");
    return intersection;
}

// The former element is held until the function ends, so it is freed only after the new one stands
// in its place. An index outside the present range has nothing to free.
void IntersectionTycoonClass::SetIntersection(int32_t i, IntersectionClass* intersection) {
    std::unique_ptr<DBObjectClass> previous(i >= 1 && i <= GetCount() ? GetItem(i) : nullptr);
    SetItem(i, intersection);
}

// Asks the intersections in list order and stops at the first that accepts the section; false
// means that none did.
bool IntersectionTycoonClass::SetFirstRoadSection(const RoadClass* road, int32_t section, double distance) {
    for (int32_t i = 1; i <= GetCount(); ++i)
        if (Intersection(i)->SetFirstRoadSection(road, section, distance)) return true;
    return false;
}

bool IntersectionTycoonClass::SetFinalRoadSection(const RoadClass* road, int32_t section, double distance) {
    for (int32_t i = 1; i <= GetCount(); ++i)
        if (Intersection(i)->SetFinalRoadSection(road, section, distance)) return true;
    return false;
}

bool IntersectionTycoonClass::IsRoadEndInIntersection(const RoadClass* road, bool atStart) const {
    for (int32_t i = 1; i <= GetCount(); ++i)
        if (Intersection(i)->RoadEndInIntersection(road, atStart)) return true;
    return false;
}

// Taking from the end reverses the order: of three intersections, the third lands in place 1 and
// the first in place 3. Lanes are released before extraction, while the intersection is still in
// the list.
void IntersectionTycoonClass::TakeAllForRecycling(TIntersectionArray& old) {
    const int32_t count = GetCount();
    old.clear();
    old.resize(size_t(count) + 1);
    for (int32_t i = 1; i <= count; ++i) {
        Intersection(GetCount())->UnlinkLanes();
        old[size_t(i)].reset(static_cast<IntersectionClass*>(Extract(GetCount())));
    }
}

// Finds the crossings of all roads first and only then creates intersections. With no roads it
// returns before the progress display is started; progress itself may be null.
void IntersectionTycoonClass::FindIntersections(const ObjectListClass& roads, const TIntersectionArray& old,
                                                IZvProgress* progress) {
    ZV_ASSERT(GetCount() == 0, "intersections are found into an empty list");
    const int32_t n = roads.Count();
    if (n == 0) return;
    std::vector<RoadClass*> list;
    for (int32_t k = 1; k <= n; ++k) {
        auto* road = ZvAs<RoadClass>(roads.GetItem(k));
        ZV_ASSERT(road, "a road list holds roads");
        list.push_back(road);
    }
    if (progress) progress->Start(intersection_tycoon::SFindingRoadIntersection, n);
    for (int32_t k = 1; k <= n; ++k) {
        if (progress) {
            char caption[64];
            std::snprintf(caption, sizeof caption, intersection_tycoon::SFindingIntersectionForRoad, k);
            progress->NextSection(caption);
        }
        list[size_t(k - 1)]->FindRoadCrossings(progress, k, n);
        list[size_t(k - 1)]->FindSelfCrossings();
    }
    for (RoadClass* road : list) {
        for (size_t e = 1; e < road->roadCrossings.size(); ++e) {
            const PathCrossingType& crossing = road->roadCrossings[e];
            bool known = false;
            // A crossing can turn up more than once, for instance on both of its roads, so it is
            // compared with every intersection made so far.
            for (int32_t i = 1; i <= GetCount() && !known; ++i)
                known = Intersection(i)->MatchesCrossing(crossing);
            if (known) continue;
            IntersectionClass* templ = nullptr;
            // The first old intersection containing the point serves as template; if there is
            // none, InitFromCrossing receives null. The old array keeps ownership.
            for (size_t j = 1; j < old.size() && !templ; ++j)
                if (old[j] && old[j]->ContainsCrossingPoint(crossing.point)) templ = old[j].get();
            auto* first = ZvAs<RoadClass>(crossing.thisPath);
            auto* second = ZvAs<RoadClass>(crossing.otherPath);
            ZV_ASSERT(first && second, "crossings of roads name roads");
            auto* x = new IntersectionClass(this);
            SetItem(GetCount() + 1, x);
            x->InitFromCrossing(
                templ, crossing.point,
                {IntersectionCrossingEntryType{first, crossing.thisDistance, crossing.thisElevation},
                 IntersectionCrossingEntryType{second, crossing.otherDistance, crossing.otherElevation}});
        }
    }
    MergeIntersections();
    if (progress) progress->SetPercent(100);
}

// Repeats until a full pass merges nothing. Each merge shortens the list by one, so the loop must
// end.
void IntersectionTycoonClass::MergeIntersections() {
    bool merged = true;
    while (merged) {
        merged = false;
        int32_t i = 1;
        while (i < GetCount()) {
            int32_t j = 1;
            while (j <= GetCount()) {
                if (j == i) {
                    ++j;
                    continue;
                }
                if (Intersection(i)->MergeFrom(*Intersection(j))) {
                    // The temporary pointer frees the absorbed intersection at once, and the later
                    // ones move down one place.
                    std::unique_ptr<DBObjectClass>(Extract(j));
                    merged = true;
                    // A grown intersection may now overlap one that was already passed, so the
                    // search starts over. If 2 absorbs 3, the pair 1 and 2 is tried again; j
                    // starts at 2 because 1 is i itself.
                    i = 1;
                    j = 2;
                } else {
                    ++j;
                }
            }
            ++i;
        }
    }
}

// Tries each old intersection against the new ones and keeps the first match, so an old one fills
// at most one place. Those not loaded from a file, or with a rebuild requested, are freed without
// a search.
void IntersectionTycoonClass::RecycleIntersections(TIntersectionArray& old) {
    // Places already taken by an old intersection hold no new one to match.
    std::vector<bool> taken(size_t(GetCount()) + 1, false);
    for (size_t i = 1; i < old.size(); ++i) {
        if (!old[i]) continue;
        ZV_ASSERT(old[i]->GetOwner() == this, "must already have Tycoon as parent in order to recycle");
        if (old[i]->Loaded && !old[i]->RebuildRequested) {
            IntersectionRoadMapType roadMap;
            for (int32_t j = 1; j <= GetCount(); ++j) {
                IntersectionClass* rebuilt = Intersection(j);
                if (taken[size_t(j)] || !old[i]->MatchForRecycling(*rebuilt, roadMap)) continue;
                // The road map filled by the match tells AdoptFrom which roads correspond. The new
                // intersection must live until this call is done, so it is deleted only after the
                // old one has taken its place.
                old[i]->AdoptFrom(*rebuilt, roadMap);
                IntersectionClass* kept = old[i].release();
                SetItem(j, kept);
                taken[size_t(j)] = true;
                delete rebuilt;
                break;
            }
        }
        // Does nothing for an intersection that was kept, as release has already emptied the
        // pointer; the others are freed here.
        old[i].reset();
    }
}

// Runs from the end so that removing an element does not shift those still to be visited.
void IntersectionTycoonClass::DeleteIntersectionsOfRoad(const RoadClass* road) {
    for (int32_t k = GetCount(); k >= 1; --k) {
        IntersectionClass* x = Intersection(k);
        if (!x->ContainsRoad(road)) continue;
        // The other roads are marked before the intersection is freed, because it is the one asked
        // which roads it contains. The road passed in is not marked, and without an owning project
        // no road is.
        if (auto* project = FindOwner<ProjectClass>())
            for (int32_t r = 1; r <= project->GetRoadCount(); ++r) {
                RoadClass* other = project->GetRoad(r);
                if (other != road && x->ContainsRoad(other)) other->built = false;
            }
        std::unique_ptr<DBObjectClass>(Extract(k));
    }
}

void IntersectionTycoonClass::LinkLanes() {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        IntersectionClass* x = Intersection(i);
        // Half linked, it would send cars onto paths it cannot give them: it is taken out of the traffic and
        // reported failed, and the others are linked all the same.
        const auto fail = [&](const std::string& why) {
            x->UnlinkLanes();
            x->MakeLog->AddFault(rcInvalidIntersection, nullptr, why);
            DebugLog("Intersection " + std::to_string(i) + " could not be linked to the lanes: " + why);
        };
        // Assertion failures are caught separately because their text comes from Message() rather
        // than what(). Either way the loop goes on with the next intersection.
        try {
            x->LinkLanes();
        } catch (const EAssertionFailed& e) {
            fail(e.Message());
        } catch (const std::exception& e) {
            fail(e.what());
        }
    }
}

void IntersectionTycoonClass::InvalidateDisplayLists() {
    for (int32_t i = 1; i <= GetCount(); ++i)
        Intersection(i)->Invalidate(true);
}
