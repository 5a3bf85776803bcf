#pragma once
#include <vector>

#include "intersections/IntersectionDriveBase.h"

// An intersection where roads cross.
class IntersectionClass : public IntersectionDriveBaseClass {
    ZV_DECLARE_CLASS(IntersectionClass)
public:
    explicit IntersectionClass(TObject* owner);

    // The roads meet at similar heights.
    bool RoadHeightsOK = true;
    // One plan point per crossing merged into the intersection, 1-based.
    std::vector<TPoint2D> centerOfIntersection{TPoint2D{0, 0}};

    void InitFromCrossing(IntersectionBaseClass* templ, const TPoint2D& centre,
                          const std::vector<IntersectionCrossingEntryType>& entries) override;
    bool RoadHeightsMatch() override { return RoadHeightsOK; }
    void FinishLoad() override;
    void DrawPlanMarkers(TZvPaintBox& box, int32_t subTag) override;
    int32_t PlanClickKind() const override { return 43; }
    DBObjectClass* PlanClickOwner() override { return nullptr; }

    // Takes over the other's roads and centre points when a road part of each on the same road overlap.
    bool MergeFrom(IntersectionClass& other);
    // Widens this intersection's parts by the overlapping given parts and appends the rest; parts after
    // the 255th are dropped.
    void MergeRoadParts(const IntersectionRoadsClass& roads);
    static bool PartsOverlap(const IntersectionRoadClass& a, const IntersectionRoadClass& b);
    void AdoptFrom(IntersectionDriveBaseClass& rebuilt, const IntersectionRoadMapType& roadMap) override;
    // One phase per road part: its approaches green, the others red, its entering paths released.
    void DefaultSignalPlan(TrafficControllerClass& controller) override;

    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
};
