#pragma once
#include "foundation/objectmodel/DBObject.h"

// A closure of some lanes of a road. Only the span that its pathfinders
// cover is here yet; the rest comes with the traffic subsystem.
class RoadObstructionClass : public DBObjectClass {
    ZV_DECLARE_CLASS(RoadObstructionClass)
public:
    explicit RoadObstructionClass(TObject* owner);

    double StartObstruction = 0;
    double EndObstruction = 0;
    double LeadIn = 0;
    double LeadOut = 0;
};
