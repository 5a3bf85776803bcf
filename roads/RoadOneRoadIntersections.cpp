// The road's own one-road intersections: set up again when the model is rebuilt, told where the
// road's intersection stretches begin and end, made, recycled and cut into the ground.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// The road creates, owns and makes its one-road intersections.
#include "intersections/OneRoadIntersection.h"
// Stretches no intersection of the road accepts go to the project's intersections.
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"

void RoadClass::RecreateOneRoadIntersections(OneRoadIntersectionArray& previous) {
    previous = std::move(oneRoadIntersections);
    oneRoadIntersections.clear();
    oneRoadIntersections.resize(previous.size());
    for (size_t i = 1; i < previous.size(); ++i) {
        if (!previous[i]) continue;
        auto fresh = std::make_unique<OneRoadIntersectionClass>(this);
        fresh->RecreateFrom(*previous[i]);
        oneRoadIntersections[i] = std::move(fresh);
    }
}

void RoadClass::OfferOneRoadSectionStart(int32_t station, double distance) {
    for (size_t i = 1; i < oneRoadIntersections.size(); ++i)
        if (oneRoadIntersections[i] && oneRoadIntersections[i]->SetFirstRoadSection(this, station, distance))
            return;
    if (ProjectClass* project = OwningProject()) project->SetFirstRoadSection(this, station, distance);
}

void RoadClass::OfferOneRoadSectionEnd(int32_t station, double distance) {
    for (size_t i = 1; i < oneRoadIntersections.size(); ++i)
        if (oneRoadIntersections[i] && oneRoadIntersections[i]->SetFinalRoadSection(this, station, distance))
            return;
    if (ProjectClass* project = OwningProject()) project->SetFinalRoadSection(this, station, distance);
}

void RoadClass::RegisterOneRoadIntersections() {
    bool inRun = false;
    for (int32_t i = 1; i <= ModelCount(); ++i) {
        const bool flagged = (models[size_t(i)].flags & _rmIntersection) != 0;
        if (flagged && !inRun)
            OfferOneRoadSectionStart(i, models[size_t(i)].distance);
        else if (!flagged && inRun)
            OfferOneRoadSectionEnd(i, models[size_t(i)].distance);
        inRun = flagged;
    }
}

void RoadClass::MakeOneRoadIntersections(IZvProgress* progress, OneRoadIntersectionArray& previous) {
    const int32_t n = OneRoadIntersectionCount();
    for (int32_t i = 1; i <= n; ++i) {
        std::unique_ptr<OneRoadIntersectionClass>& fresh = oneRoadIntersections[size_t(i)];
        if (!fresh) continue;
        if (!fresh->IsIgnored()) fresh->Make(progress, i, n);
        if (size_t(i) >= previous.size() || !previous[size_t(i)]) continue;
        OneRoadIntersectionClass& old = *previous[size_t(i)];
        IntersectionRoadMapType roadMap;
        // One read from the file keeps its drive paths and signals when it is still the same intersection.
        if (old.Loaded && !old.RebuildRequested && old.MatchForRecycling(*fresh, roadMap)) {
            old.AdoptFrom(*fresh, roadMap);
            fresh = std::move(previous[size_t(i)]);
        }
    }
    CutOneRoadIntersections(progress);
    previous.clear();
}

void RoadClass::CutOneRoadIntersections(IZvProgress* progress) {
    const int32_t n = OneRoadIntersectionCount();
    for (int32_t j = 1; j <= n; ++j) {
        OneRoadIntersectionClass* intersection = oneRoadIntersections[size_t(j)].get();
        if (!intersection) continue;
        intersection->CutIntoTerrain(progress, n, j);
        intersection->TessellateGround();
    }
}
