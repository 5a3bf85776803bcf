#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "models/instances/ObjectInstance.h"

class TZvPaintBox;

// A placed model as plug-ins see it. The order of the operations is part of the interface.
class IZvModelInstance : public IZvDBObject {
public:
    static constexpr TGUID IID{0x6B1E2A10, 0x4C3D, 0x4F71, {0x9A, 0x21, 0x3E, 0x55, 0x0C, 0x7D, 0x14, 0x01}};
    virtual void DrawFootprint(TZvPaintBox* paintBox, uint32_t colour, int32_t clickList) = 0;

protected:
    ~IZvModelInstance() = default;
};

// Where a power line hangs from a model instance.
struct AttachmentPointType {
    double Point[2] = {0, 0};
    uint8_t Size = 0;
    double Droop = 0;
};
// 1-based: place 0 stays empty.
using AttachmentPointArrayType = std::vector<AttachmentPointType>;

// One model of the model store placed in the scene.
class ModelInstanceClass : public ObjectInstanceClass, public IZvModelInstance {
    ZV_DECLARE_CLASS(ModelInstanceClass)
public:
    // Power-line attachment points a scene file may give one instance.
    static constexpr int32_t MaxAttachmentPoints = 10000;
    static constexpr int32_t DefaultClickList = 41;

    explicit ModelInstanceClass(TObject* owner);
    ~ModelInstanceClass() override;

    bool Oriented = false;
    std::atomic<uint16_t> LampMask{0};
    bool Loaded = false;
    bool PowerLines = false;
    AttachmentPointArrayType AttachmentPoints;

    void UpdateBounds() override;
    void TestOcclusion() override;
    void QueryOcclusion() override;
    void Export(ExportClass&) override {}
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    std::string GetDescription() override;
    void SetAngle(double angle) override;
    void Draw(TZvOpenGL* view, bool selected) override;
    void DrawPlan(TZvPaintBox* paintBox, bool selected, int32_t clickList) override;
    void SetSignalLight(SignalDirectionType head, SignalCommandType state) override;
    virtual void ApplyTransform();
    // The heading in radians: placed models keep degrees, road-bound ones radians.
    virtual double HeadingInRadians() const;

    void DrawFootprint(TZvPaintBox* paintBox, uint32_t colour, int32_t clickList) override;
    void DrawSelectionBox();

    // IZvObject and IZvDBObject, answered once for every base
    ZV_FORWARD_IZVDBOBJECT(DBObjectClass)

protected:
    void* GetInterface(const TGUID& iid) override;

private:
    AttachmentPointType& AttachmentAt(const ImportIndexList& indices);
};
