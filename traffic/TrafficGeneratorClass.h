#pragma once
#include <memory>

#include "foundation/objectmodel/DBObject.h"

// A vehicle source at one end of a road. Only what the road asks of it is here yet; its
// profile and spawning come with the traffic subsystem.
class TrafficGeneratorClass : public DBObjectClass {
    ZV_DECLARE_CLASS(TrafficGeneratorClass)
public:
    explicit TrafficGeneratorClass(TObject* owner);

    // A disabled generator spawns no cars.
    bool enabled = false;

    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
};
