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

    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
};
