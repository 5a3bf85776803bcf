#pragma once
#include <cstdint>

#include "models/instances/ObjectInstance.h"

// A road sign: a textured board on one or two square poles beside or across a road.
class SignInstanceClass : public ObjectInstanceClass {
    ZV_DECLARE_CLASS(SignInstanceClass)
public:
    explicit SignInstanceClass(TObject* owner);
    ~SignInstanceClass() override;

    uint8_t Placement = 0;
    bool KeepSquare = false;
    bool Alpha = false;
    bool GreyBack = true;
    double LeftX = 0;
    double RightX = 0;
    double PoleHeight = 2.0;
    double PoleWidth = 0.1;
    double BoardHeight = 2.0;
    double BoardWidth = 2.0;
    double Rotate = 0;
    double Offset = 0;
    double BoardOffset = 0;
    double LeftOffset = 0;
    double RightOffset = 0;
    bool RebuildBack = false;
    uint32_t BackColour = 8421504;
    uint32_t PoleColour = 0xFFFFFF;
    uint8_t PoleShape = 0;
    bool Left = false;

    // The board's drawn height.
    double BoardDrawHeight() const;
    // The board's lateral extent before the pole-shape move, and the shift along z.
    void LateralExtent(double& zmin, double& zmax, double& shift) const;

    void UpdateBounds() override;
    void Export(ExportClass&) override {}
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    std::string GetDescription() override;
    void Draw(TZvOpenGL* view, bool selected) override;
    int32_t GetAttachmentKind() const override { return akRoad; }

private:
    bool IsRoadside() const { return Placement == 0 || Placement == 3; }
    void BuildMaskTexture(TZvOpenGL& view);
    void DrawPole(double z, double top, int armDirection) const;
};
