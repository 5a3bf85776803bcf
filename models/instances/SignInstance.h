#pragma once
#include <cstdint>

#include "models/instances/ObjectInstance.h"

class IZvRoad;

// A road sign as plug-ins see it. The order of the operations is part of the interface.
class IZvSignInstance : public IZvDBObject {
public:
    static constexpr TGUID IID{0x6B1E2A10, 0x4C3D, 0x4F71, {0x9A, 0x21, 0x3E, 0x55, 0x0C, 0x7D, 0x14, 0x02}};
    // Nil when the sign stands by no road.
    virtual IZvRoad* GetRoad() = 0;
    // Nil detaches the sign.
    virtual void SetRoad(IZvRoad* road) = 0;
    virtual double GetDistance() = 0;
    virtual void SetDistance(double distance) = 0;
    virtual uint8_t GetPlacement() = 0;
    virtual void SetPlacement(uint8_t placement) = 0;
    virtual uint8_t GetPoleShape() = 0;
    virtual void SetPoleShape(uint8_t shape) = 0;
    virtual double GetBoardHeight() = 0;
    virtual void SetBoardHeight(double height) = 0;
    virtual double GetBoardWidth() = 0;
    virtual void SetBoardWidth(double width) = 0;

protected:
    ~IZvSignInstance() = default;
};

// A road sign: a textured board on one or two square poles beside or across a road.
class SignInstanceClass : public ObjectInstanceClass, public IZvSignInstance {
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

    // IZvSignInstance; the class's own road accessors stay beside it.
    using ObjectInstanceClass::GetRoad;
    using ObjectInstanceClass::SetRoad;
    IZvRoad* GetRoad() override;
    void SetRoad(IZvRoad* road) override;
    double GetDistance() override { return Distance; }
    void SetDistance(double distance) override { Distance = distance; }
    uint8_t GetPlacement() override { return Placement; }
    void SetPlacement(uint8_t placement) override { Placement = placement; }
    uint8_t GetPoleShape() override { return PoleShape; }
    void SetPoleShape(uint8_t shape) override { PoleShape = shape; }
    double GetBoardHeight() override { return BoardHeight; }
    void SetBoardHeight(double height) override { BoardHeight = height; }
    double GetBoardWidth() override { return BoardWidth; }
    void SetBoardWidth(double width) override { BoardWidth = width; }

    // IZvObject and IZvDBObject, answered once for every base
    ZV_FORWARD_IZVDBOBJECT(DBObjectClass)

protected:
    void* GetInterface(const TGUID& iid) override;

private:
    bool IsRoadside() const { return Placement == 0 || Placement == 3; }
    void BuildMaskTexture(TZvOpenGL& view);
    void DrawPole(double z, double top, int armDirection) const;
};
