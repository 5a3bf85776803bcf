#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "intersections/IntersectionDriveBase.h"

class RoadClass;
class TZvOpenGL;

// An intersection placed on a single road at a distance along it; the road creates, owns and draws it.
class OneRoadIntersectionClass : public IntersectionDriveBaseClass {
    ZV_DECLARE_CLASS(OneRoadIntersectionClass)
public:
    explicit OneRoadIntersectionClass(TObject* owner);

    float DistanceAlong = 0;

    void InitFromCrossing(IntersectionBaseClass* templ, const TPoint2D& centre,
                          const std::vector<IntersectionCrossingEntryType>& entries) override;
    // Set up at a distance along the road, with the road's point there as the crossing.
    void InitAt(IntersectionBaseClass* templ, RoadClass* road, double distance);
    // Set up again where the old one stood, the old one the template.
    void RecreateFrom(OneRoadIntersectionClass& old);
    void SetDistanceAlong(float value);
    // The road of road part 1; the owning road when a loaded one lacks that part.
    RoadClass* Road() const;
    // Road parts that a file left empty are taken out.
    void DropEmptyRoadParts();
    bool RoadHeightsMatch() override { return true; }
    // A signalled one-road intersection gets a controller without phases.
    void DefaultSignalPlan(TrafficControllerClass&) override {}
    // An ignored intersection gets pick name 0 and is not drawn.
    void DrawWithPickName(TZvOpenGL& view, int32_t& counter);

    void DrawPlanMarkers(TZvPaintBox& box, int32_t subTag) override;
    void DrawPlanExtent(TZvPaintBox& box, int32_t subTag) override;
    int32_t PlanClickKind() const override { return 45; }
    DBObjectClass* PlanClickOwner() override;

    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
};
