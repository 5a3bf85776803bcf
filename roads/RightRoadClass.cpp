/*
 * Supplies only the mirrored arguments, a true side flag and a reordered set of lane flags, while
 * the shared helpers do the marking.
 */
#include "roads/RightRoadClass.h"

ZV_DEFINE_CLASS(RightRoadClass, RoadClass)

void RightRoadClass::DrawPlanLaneEndMarkers(TZvPaintBox& box) {
    DrawLaneEndMarkersFor(box, true);
}

void RightRoadClass::MarkLaneChanges() {
    MarkLaneChangesWith(LaneChangeFlags{_rmRightLanesBegin, _rmLeftLanesEnd, _rmRightLanesEnd,
                                        _rmLeftLanesBegin, _rmLeftLanesEnd, _rmLeftLanesBegin,
                                        _rmRightLanesBegin, _rmRightLanesEnd});
}
