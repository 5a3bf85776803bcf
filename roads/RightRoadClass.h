#pragma once
#include "roads/RoadClass.h"

class TZvPaintBox;

// A road of right-hand traffic: its right carriageway runs with the road, so lane begins and ends and
// their plan markers are mirrored.
class RightRoadClass : public RoadClass {
    ZV_DECLARE_CLASS(RightRoadClass)
public:
    explicit RightRoadClass(TObject* owner) : RoadClass(owner) {}

    void DrawPlanLaneEndMarkers(TZvPaintBox& box) override;
    void MarkLaneChanges() override;
};
