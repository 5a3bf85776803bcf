#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "models/instances/ObjectInstance.h"

// A textured marking painted on a road at a distance along it, in a lane or at a lateral offset.
// The road's chunk builder lays it onto the road surface as decals.
class MarkClass : public ObjectInstanceClass {
    ZV_DECLARE_CLASS(MarkClass)
public:
    explicit MarkClass(TObject* owner);
    ~MarkClass() override;

    // 0 on the left carriageway, 1 on the right one; any other value lays no decal.
    uint8_t placement = 0;
    double offset = 0;
    bool inLane = true;
    int32_t lane = 1;
    bool isSquare = true;
    double length = 2.0;

    std::string GetDescription() override { return Description; }
    int32_t GetAttachmentKind() const override { return akRoad; }
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
};
